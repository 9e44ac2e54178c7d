/*
 * Declares the fixed-number import dialog. Its widgets are public fields, and the handlers drive
 * QueueFixedFlow through the shared DeskContext. block() keeps the conversion from widgets to a
 * FixedBlock in one place for every flow call.
 */
#pragma once
#include "DeskContext.h"
#include "QueueFixedFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace desk {

// A reserved block of queue numbers handed to the candidates of a sheet.
class TFormQueueFixed : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormQueueFixed(DeskContext &ctx, QWidget *parent = nullptr);

    QLineEdit *EditDocument = nullptr;
    QPushButton *EditDocumentButton = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QDateEdit *edtDate = nullptr;
    QLineEdit *EditMin = nullptr;
    QLineEdit *EditMax = nullptr;
    QPushButton *btnImport = nullptr;
    QPlainTextEdit *MemoMsg = nullptr;
    QLabel *LabelCount = nullptr;
    QFrame *Panel = nullptr;
    QProgressBar *Gauge = nullptr;

    void cbSubChange();
    void EditDocumentButtonClick();
    void btnImportClick();

    // Returns the workbook path the user chose, or an empty string to keep the current one. The
    // constructor installs a file dialog, and a caller may replace it.
    std::function<QString()> chooseFile;

protected:
    void showEvent(QShowEvent *e) override;

private:
    FixedBlock block() const;

    DeskContext &m_ctx;
    QueueFixedFlow m_flow;
};

} // namespace desk
