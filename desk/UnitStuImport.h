#pragma once
#include "BookingImportFlow.h"
#include "BookingImportRun.h"
#include "DeskContext.h"
#include "UnitBaseForm.h"

#include <functional>
#include <memory>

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
    QPushButton *btnStop = nullptr;   // on Panel: ends a running import after its current record
    QPushButton *btnQueue = nullptr;
    QPushButton *btnMock = nullptr;

    void rb1Click();
    void EditDocumentButtonClick();
    void btnImportClick();
    void btnQueueClick();
    void btnMockClick();
    void btnStopClick();

    // An import is running; it ends with its message.
    bool importing() const { return m_run != nullptr; }

    ImportKind kind() const { return m_kind; }
    // The file dialog; a test replaces it.
    std::function<QString()> chooseFile;

    // While an import runs, closing the dialog stops the import instead.
    void reject() override;

    // How long a stopped import may finish its record before its connection
    // is cut (a server that froze would hold it for the read time-out).
    int cutAfterMs = 3000;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void startImport(QList<BookingRecord> records, QStringList missing, const QDate &chosen);
    void importFinished();
    void setInputsEnabled(bool enabled);

    DeskContext &m_ctx;
    ImportKind m_kind = ImportKind::OfficeSheet;
    std::unique_ptr<BookingImportRun> m_run;
};

} // namespace desk
