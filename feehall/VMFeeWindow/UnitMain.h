#pragma once
#include "FeeWindowFlow.h"

#include "MessagePrompter.h"
#include "UnitBaseForm.h"

class QLabel;
class QPushButton;

namespace feewindow {

// The payment window "业务办理": calls, serves and finishes one payer at a time.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    // `dm` is the data module's connection as LoadConfig left it (connected).
    TFormMain(vm::DbConnection &dm, WindowConfig &cfg, vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QLabel *LabelWindow;
    QLabel *LabelName;
    QLabel *LabelIDNo;
    QPushButton *btnCall;
    QPushButton *btnEnd;

    void btnCallClick();
    void btnEndClick();

    FeeWindowFlow &flow() { return m_flow; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void render();
    // An error the window does not handle itself, reported as the application would.
    void report(const vm::DbError &e);

    FeeWindowFlow m_flow;
    vm::MessagePrompter &m_prompter;
    bool m_shown = false;
};

} // namespace feewindow
