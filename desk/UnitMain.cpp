#include "UnitMain.h"

#include "ClickLabel.h"
#include "LauncherLayout.h"
#include "Prompter.h"
#include "UnitBaseSet.h"
#include "UnitDispatch.h"
#include "UnitEmployeeReg.h"
#include "UnitLogin.h"
#include "UnitPassRec.h"
#include "UnitQueueNew.h"
#include "UnitSearchInfo.h"
#include "UnitStuImport.h"
#include "UnitUserMgr.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace desk {
namespace {
// The form's colour 6304010 = 0x0060310A, given as 0x00BBGGRR.
const QColor kBackground(0x0A, 0x31, 0x60);
}

TFormMain::TFormMain(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("琰拓考场排号系统"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // Never smaller than the screen.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());

    auto *title = new QLabel(QStringLiteral("琰拓考场排号系统"), this);
    QFont tf = title->font();
    tf.setPointSize(24);
    tf.setBold(true);
    title->setFont(tf);
    title->move(40, 40);
    title->adjustSize();
    // Fixed just under the title, which sits at (40, 40); placeLabels never moves it.
    LabelTopLeft = new QLabel(QStringLiteral("V2.0.1"), this);
    LabelTopLeft->move(40, 100);
    LabelUser = new QLabel(this);
    // Filled with the date on every FormActivate, but hidden right away and never shown in this
    // file.
    LabelDate = new QLabel(this);
    LabelDate->hide();
    LabelExit = new ClickLabel(QStringLiteral("退 出"), this);
    LabelVer = new QLabel(this);
    // NQuitClick calls close(), so the exit label goes through the same confirmation in closeEvent
    // as the window's close button.
    connect(LabelExit, &ClickLabel::clicked, this, &TFormMain::NQuitClick);

    // The i-th button created here gets the i-th position from LayoutButtons in FormActivate, so
    // the entry order decides where each screen's button lands.
    for (const LauncherEntry &e : launcherEntries()) {
        auto *b = new QToolButton(this);
        b->setText(e.menuText);
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("Tag", e.tag);
        QFont f = b->font();
        f.setPointSize(14);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: 1px solid #6f9fcf; }"));
        // The tag is copied into the lambda so that each button reports its own entry, not the
        // loop's last one.
        const int tag = e.tag;
        connect(b, &QToolButton::clicked, this, [this, tag] { ToolButtonClick(tag); });
        // Placed and shown once an operator has logged in; until then they would
        // pile up in the corner behind the login dialog.
        b->hide();
        buttons.append(b);
    }

    // The default login: a modal dialog whose OKFlag is read after exec returns and before the
    // dialog is destroyed at the end of the lambda.
    runLogin = [this] {
        TFormLogin login(m_ctx, this);
        login.exec();
        return login.OKFlag;
    };
}

void TFormMain::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only the first show starts the login; later shows, such as a restore, would otherwise ask
    // for it again.
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, outside the show handler.
    QTimer::singleShot(0, this, &TFormMain::FormShow);
}

void TFormMain::FormShow()
{
    // An empty runLogin counts as a failed login. m_loginFailed is what loginFailed() reports, and
    // exit(0) asks the event loop to end with code 0.
    if (!runLogin || !runLogin()) {
        m_loginFailed = true;
        hide();
        QCoreApplication::exit(0);
        return;
    }
    FormActivate();
}

void TFormMain::changeEvent(QEvent *e)
{
    vm::TFormBaseForm::changeEvent(e);
    // Refreshes the labels and the button layout whenever the window becomes active, but only once
    // CurUserID is non-empty, so nothing is laid out behind the login dialog.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_ctx.op.CurUserID.isEmpty())
        FormActivate();
}

void TFormMain::FormActivate()
{
    LabelUser->setText(m_ctx.op.CurTrueName);
    LabelUser->adjustSize();
    // Chinese locale, so the weekday in "dddd" is written in Chinese.
    LabelDate->setText(QLocale(QLocale::Chinese).toString(QDate::currentDate(), QStringLiteral("yyyy年MM月dd日 dddd")));
    LabelVer->setText(QStringLiteral("版权所有 © 2012-%1 琰拓科技").arg(QDate::currentDate().year()));
    LabelVer->adjustSize();
    placeLabels();

    // Positions come from the frame size, which includes the window frame. The loop stops at the
    // shorter list, so buttons without a position stay hidden.
    const QList<QPoint> pos = LayoutButtons(frameGeometry().width(), frameGeometry().height());
    for (int i = 0; i < buttons.size() && i < pos.size(); ++i) {
        buttons[i]->move(pos[i]);
        buttons[i]->show();
    }
}

void TFormMain::placeLabels()
{
    // Skips placement while LabelExit has not been created yet.
    if (!LabelExit)
        return;
    LabelExit->adjustSize();
    LabelExit->move(width() - LabelExit->width() - 30, 20);
    LabelUser->move(LabelExit->x() - LabelUser->width() - 30, 20);
    LabelVer->move((width() - LabelVer->width()) / 2, height() - LabelVer->height() - 10);
}

void TFormMain::resizeEvent(QResizeEvent *e)
{
    vm::TFormBaseForm::resizeEvent(e);
    // The labels stand at their places already behind the login dialog.
    placeLabels();
}

void TFormMain::ToolButtonClick(int tag)
{
    // Tags 0 to 7 map to N0Click to N7Click; any other tag does nothing.
    switch (tag) {
    case 0: N0Click(); break;
    case 1: N1Click(); break;
    case 2: N2Click(); break;
    case 3: N3Click(); break;
    case 4: N4Click(); break;
    case 5: N5Click(); break;
    case 6: N6Click(); break;
    case 7: N7Click(); break;
    default: break;
    }
}

// Form must take (DeskContext &, QWidget *) and offer exec(). The inner scope destroys the dialog
// before FormActivate, so the launcher is refreshed only after the screen is gone.
template <typename Form>
void TFormMain::openScreen()
{
    {
        Form screen(m_ctx, this);
        screen.exec();
    }
    FormActivate();
}

void TFormMain::N0Click() { openScreen<TFormStuImport>(); }
void TFormMain::N1Click() { openScreen<TFormQueueNew>(); }
void TFormMain::N2Click() { openScreen<TFormDispatch>(); }
void TFormMain::N3Click() { openScreen<TFormSearchInfo>(); }
void TFormMain::N4Click() { openScreen<TFormBaseSet>(); }
void TFormMain::N5Click() { openScreen<TFormUserMgr>(); }
void TFormMain::N6Click() { openScreen<TFormEmployeeReg>(); }
void TFormMain::N7Click() { openScreen<TFormPassRec>(); }

void TFormMain::closeEvent(QCloseEvent *e)
{
    // If the operator declines, the event is ignored and the window stays open.
    if (!m_ctx.prompter.ask(this, QStringLiteral("退出"), QStringLiteral("你确定退出程序吗？"), Prompter::Icon::Warning)) {
        e->ignore();
        return;
    }
    e->accept();
}

void TFormMain::keyPressEvent(QKeyEvent *e)
{
    // Esc does not end the desk; only "退 出" and the window's close do.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    // Every key other than Esc keeps the base form's handling.
    vm::TFormBaseForm::keyPressEvent(e);
}

} // namespace desk
