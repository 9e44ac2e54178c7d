/*
 * The login dialog. After exec, OKFlag tells the caller whether a login succeeded; on success the
 * operator is already stored in the DeskContext that was passed in. The widgets and handlers are
 * public so they can be driven directly. FormCreate runs once, from the constructor.
 */
#pragma once
#include "DeskContext.h"
#include "LoginFlow.h"
#include "UnitBaseForm.h"

class QLineEdit;
class QPushButton;
class QFrame;
class QLabel;

namespace desk {

class ClickLabel;

// The operator login, with the self-service password change on its hidden panel.
class TFormLogin : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormLogin(DeskContext &ctx, QWidget *parent = nullptr);

    bool OKFlag = false;

    QLineEdit *EditIP = nullptr;
    QLineEdit *EditUser = nullptr;
    QLineEdit *EditPass = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    ClickLabel *LabelModPW = nullptr;
    QLabel *LabelVer = nullptr;
    // Holds RzEdit1 to RzEdit4 and the panel buttons. It stays hidden until LabelModPWClick shows
    // it, and the panel's cancel button or a successful change hides it again.
    QFrame *Panel = nullptr;
    QLineEdit *RzEdit1 = nullptr;
    QLineEdit *RzEdit2 = nullptr;
    QLineEdit *RzEdit3 = nullptr;
    QLineEdit *RzEdit4 = nullptr;
    QPushButton *RzBitBtn1 = nullptr;
    QPushButton *RzBitBtn2 = nullptr;

    void Button1Click();
    void LabelModPWClick();
    void RzBitBtn1Click();
    void RzBitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void focusField(LoginField f);

    DeskContext &m_ctx;
    LoginFlow m_flow;
};

} // namespace desk
