#pragma once
#include "BookingImportFlow.h"
#include "DeskContext.h"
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
class QRadioButton;

namespace desk {

// The day's bookings into student_info, from a data file or a booking sheet.
class TFormStuImport : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormStuImport(DeskContext &ctx, QWidget *parent = nullptr);

    QLineEdit *EditDocument = nullptr;
    QPushButton *EditDocumentButton = nullptr;
    QRadioButton *rb1 = nullptr;
    QRadioButton *rb2 = nullptr;
    QRadioButton *rb3 = nullptr;
    QLabel *LabelPrompt = nullptr;
    QDateEdit *edtDate = nullptr;
    QComboBox *cbSub = nullptr;
    QPushButton *btnImport = nullptr;
    QPlainTextEdit *MemoMsg = nullptr;
    QLabel *LabelCount = nullptr;
    QFrame *Panel = nullptr;
    QProgressBar *Gauge = nullptr;
    QPushButton *btnQueue = nullptr;
    QPushButton *btnMock = nullptr;

    void rb1Click();
    void EditDocumentButtonClick();
    void btnImportClick();
    void btnQueueClick();
    void btnMockClick();

    ImportKind kind() const { return m_kind; }
    // The file dialog; a test replaces it.
    std::function<QString()> chooseFile;

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    BookingImportFlow m_flow;
    ImportKind m_kind = ImportKind::OfficeSheet;
};

} // namespace desk
