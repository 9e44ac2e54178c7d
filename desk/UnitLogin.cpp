/*
 * The operator login dialog, with a hidden password-change panel inside it, both working through
 * LoginFlow. The constructor builds everything in FormCreate and pre-fills the server and user
 * from what the flow remembers. Login and password change each return an outcome with a success
 * flag, a caption and message for the prompt, and the field to focus. focusField maps that field
 * to a line edit. A successful login stores the operator in the shared context, sets OKFlag and
 * accepts. Inside the panel, Enter, Down and Up move focus through eventFilter.
 */
#include "UnitLogin.h"

#include "ClickLabel.h"
#include "Prompter.h"
#include "SitePaths.h"
#include "TDMDesk.h"

#include <QDate>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace desk {
namespace {
QString legalNotice()
{
    // The upper year is the current date's year, read on each call.
    return QStringLiteral("版权所有 © 2012-%1 琰拓科技").arg(QDate::currentDate().year());
}
} // namespace

TFormLogin::TFormLogin(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, vm::sharedConfigPath(ctx.exeDir))
{
    FormCreate();
}

void TFormLogin::FormCreate()
{
    setWindowTitle(QStringLiteral("用户登录"));
    // The window is frameless, so it has no title bar. Button2 rejects the dialog.
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowState(windowState() & ~Qt::WindowMaximized);

    EditIP = new QLineEdit(this);
    EditUser = new QLineEdit(this);
    EditPass = new QLineEdit(this);
    EditPass->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("登录"), this);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    LabelModPW = new ClickLabel(QStringLiteral("修改密码"), this);
    LabelVer = new QLabel(legalNotice(), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器："), EditIP);
    form->addRow(QStringLiteral("用户名："), EditUser);
    form->addRow(QStringLiteral("密  码："), EditPass);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelModPW);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::StyledPanel);
    // The panel fields are children of Panel, so hiding Panel hides all of them.
    RzEdit1 = new QLineEdit(Panel);
    RzEdit2 = new QLineEdit(Panel);
    RzEdit3 = new QLineEdit(Panel);
    RzEdit4 = new QLineEdit(Panel);
    // Only letters and digits can be typed into the password fields.
    const QRegularExpression plain(QStringLiteral("[A-Za-z0-9]*"));
    // RzEdit1, the user name, gets no validator and keeps normal echo.
    for (QLineEdit *e : {RzEdit2, RzEdit3, RzEdit4}) {
        e->setEchoMode(QLineEdit::Password);
        e->setValidator(new QRegularExpressionValidator(plain, e));
    }
    // Only the upper length limit is set on the widgets: the new and confirm fields stop at 12
    // characters.
    RzEdit3->setMaxLength(12);
    RzEdit4->setMaxLength(12);
    RzBitBtn1 = new QPushButton(QStringLiteral("确定"), Panel);
    RzBitBtn2 = new QPushButton(QStringLiteral("取消"), Panel);
    auto *panelForm = new QFormLayout(Panel);
    panelForm->addRow(new QLabel(QStringLiteral("用户密码修改"), Panel));
    panelForm->addRow(QStringLiteral("用 户 名："), RzEdit1);
    panelForm->addRow(QStringLiteral("原 密 码："), RzEdit2);
    panelForm->addRow(QStringLiteral("新 密 码："), RzEdit3);
    panelForm->addRow(QStringLiteral("确认密码："), RzEdit4);
    panelForm->addRow(new QLabel(QStringLiteral("提示：密码由字母、数字组成，长度为6至12位。"), Panel));
    auto *panelButtons = new QHBoxLayout;
    panelButtons->addStretch();
    panelButtons->addWidget(RzBitBtn1);
    panelButtons->addWidget(RzBitBtn2);
    panelForm->addRow(panelButtons);
    Panel->hide();

    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    main->addWidget(Panel);
    main->addWidget(LabelVer);

    // No button is default or auto-default, so Enter in a field is handled by returnPressed or the
    // event filter, not by a button press.
    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    RzBitBtn1->setAutoDefault(false);
    RzBitBtn2->setAutoDefault(false);
    EditIP->setFocusPolicy(Qt::ClickFocus);   // skipped by Tab
    for (QLineEdit *e : {RzEdit1, RzEdit2, RzEdit3, RzEdit4})
        e->installEventFilter(this);

    connect(EditIP, &QLineEdit::returnPressed, this, [this] { EditUser->setFocus(); });
    connect(EditUser, &QLineEdit::returnPressed, this, [this] { EditPass->setFocus(); });
    // Enter in the password field submits the login.
    connect(EditPass, &QLineEdit::returnPressed, this, &TFormLogin::Button1Click);
    connect(Button1, &QPushButton::clicked, this, &TFormLogin::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(LabelModPW, &ClickLabel::clicked, this, &TFormLogin::LabelModPWClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFormLogin::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFormLogin::RzBitBtn2Click);

    OKFlag = false;
    // Only the server and user are pre-filled; the password field is left empty.
    const LoginFlow::Remembered r = m_flow.remembered();
    EditIP->setText(r.server);
    EditUser->setText(r.user);
}

void TFormLogin::focusField(LoginField f)
{
    switch (f) {
    case LoginField::Server: EditIP->setFocus(); break;
    case LoginField::User: EditUser->setFocus(); break;
    case LoginField::Password: EditPass->setFocus(); break;
    case LoginField::PanelUser: RzEdit1->setFocus(); break;
    case LoginField::PanelOldPassword: RzEdit2->setFocus(); break;
    case LoginField::PanelNewPassword: RzEdit3->setFocus(); break;
    case LoginField::None: break;
    }
}

void TFormLogin::Button1Click()
{
    LoginOutcome o;
    {
        // The wait cursor covers only the flow call and ends before any prompt.
        const WaitCursor wait;
        o = m_flow.login(EditIP->text(), EditUser->text(), EditPass->text());
    }
    if (o.ok) {
        // The operator is stored in the shared context before accept, so the caller finds it set
        // when exec returns.
        m_ctx.op = o.op;
        OKFlag = true;
        accept();
        return;
    }
    m_ctx.prompter.warn(this, o.caption, o.message);
    // On failure the dialog stays open and focus goes to the field the flow named.
    // LoginField::None leaves focus where it is.
    focusField(o.focus);
}

void TFormLogin::LabelModPWClick()
{
    // The panel opens only when the server field is non-empty; its text is not otherwise checked
    // here.
    if (EditIP->text().isEmpty()) {
        m_ctx.prompter.warn(this, QStringLiteral("用户登录"), QStringLiteral("请输入正确的服务器IP地址！"));
        EditIP->setFocus();
        return;
    }
    Panel->show();
    // A blank or whitespace-only user name is not copied, and RzEdit1 keeps whatever it held.
    if (!EditUser->text().trimmed().isEmpty())
        RzEdit1->setText(EditUser->text());
    RzEdit1->setFocus();
}

void TFormLogin::RzBitBtn1Click()
{
    const PasswordOutcome o = m_flow.changePassword(RzEdit1->text(), RzEdit2->text(), RzEdit3->text(), RzEdit4->text());
    // The message is shown whether or not the change succeeded. On success the panel hides, but
    // its fields keep their text.
    m_ctx.prompter.warn(this, o.caption, o.message);
    if (o.ok)
        Panel->hide();
    focusField(o.focus);
}

void TFormLogin::RzBitBtn2Click()
{
    // Cancel clears all four panel fields before hiding the panel.
    for (QLineEdit *e : {RzEdit1, RzEdit2, RzEdit3, RzEdit4})
        e->clear();
    Panel->hide();
}

bool TFormLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter, Down and Up are consumed and turned into focus moves. All other keys and events
        // go to the base class.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            focusNextChild();
            return true;
        }
        if (key == Qt::Key_Up) {
            focusPreviousChild();
            return true;
        }
    }
    return vm::TFormBaseForm::eventFilter(watched, event);
}

} // namespace desk
