/*
 * Declares the batch-import dialog: public widget pointers, three slots and chooseFile, the
 * replaceable file picker. MockFlow does the import, and m_kind holds the chosen source kind.
 */
#pragma once
#include "DeskContext.h"
#include "MockFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace desk {

// A batch of mock-exam candidates from a sheet or a data file.
class TFormMockStuImport : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormMockStuImport(DeskContext &ctx, QWidget *parent = nullptr);

    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *EditDocument = nullptr;
    QPushButton *EditDocumentButton = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QCheckBox *cbNew = nullptr;
    QDateEdit *edtDate = nullptr;
    QPushButton *btnImport = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QFrame *Panel = nullptr;
    QProgressBar *Gauge = nullptr;

    void RadioButton1Click();
    void EditDocumentButtonClick();
    void btnImportClick();

    // Returns the chosen path, or an empty string. The constructor installs a file dialog here,
    // and a test may swap it.
    std::function<QString()> chooseFile;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Rebuilt from the widgets on every call, so it always reflects their current state.
    MockEntry choices() const;
    void ImportMockFromExcel(const QString &file);

    DeskContext &m_ctx;
    MockFlow m_flow;
    // Starts in step with RadioButton1 being checked.
    MockSource m_kind = MockSource::TrainingGround;
};

} // namespace desk
