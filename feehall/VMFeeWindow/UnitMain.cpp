#include "UnitMain.h"

#include "ElidedLabel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace feewindow {

TFormMain::TFormMain(vm::DbConnection &dm, WindowConfig &cfg, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_flow(dm, cfg)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("业务办理"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    QFont f = font();
    f.setPointSize(11);
    setFont(f);

    LabelWindow = new QLabel(QStringLiteral("当前窗口号："), this);
    QFont wf = LabelWindow->font();
    wf.setBold(true);
    wf.setPointSize(13);
    LabelWindow->setFont(wf);
    auto *caption = new QLabel(QStringLiteral("缴费人信息："), this);
    // The window keeps its small fixed size: a payer's name too long for it
    // ends in "…" rather than running past the edge.
    LabelName = new vm::ElidedLabel(this);
    LabelIDNo = new vm::ElidedLabel(this);
    btnCall = new QPushButton(QStringLiteral("叫号"), this);
    btnEnd = new QPushButton(QStringLiteral("办理业务"), this);
    btnEnd->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelWindow);
    layout->addWidget(caption);
    layout->addWidget(LabelName);
    layout->addWidget(LabelIDNo);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCall);
    buttons->addWidget(btnEnd);
    layout->addLayout(buttons);
    setFixedSize(303, 177);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }

    connect(btnCall, &QPushButton::clicked, this, &TFormMain::btnCallClick);
    connect(btnEnd, &QPushButton::clicked, this, &TFormMain::btnEndClick);
}

void TFormMain::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::report(const vm::DbError &e)
{
    m_prompter.show(this, QString::fromLatin1(kProgram), e.message(), vm::MessagePrompter::Icon::Critical);
}

void TFormMain::FormShow()
{
    try {
        LabelWindow->setText(m_flow.FormShow());
        m_flow.endLeftTicket();
    } catch (const vm::DbError &e) {
        report(e);
    }
    render();
}

void TFormMain::render()
{
    const WindowView v = m_flow.view();
    LabelName->setText(v.labelName);
    LabelIDNo->setText(v.labelIDNo);
    btnEnd->setEnabled(v.endEnabled);
    btnEnd->setText(v.endCaption);
}

void TFormMain::btnCallClick()
{
    btnCall->setEnabled(false);
    btnEnd->setEnabled(false);
    QString message;
    try {
        message = m_flow.btnCall();
    } catch (const vm::DbError &) {
        // The held ticket could not be closed: the payer stays held. The
        // driver's own text (English, after a server restart) tells the
        // operator nothing; the call's failure text says what to do.
        m_prompter.warn(this, kCallFailed);
        btnCall->setEnabled(true);
        btnEnd->setEnabled(true);
        return;
    }
    render();
    if (!message.isEmpty())
        m_prompter.warn(this, message);
    btnCall->setEnabled(true);
}

void TFormMain::btnEndClick()
{
    try {
        m_flow.btnEnd();
    } catch (const vm::DbError &e) {
        report(e);
        return;
    }
    render();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // The window goes even when its ticket cannot be ended: the ticket is
    // then ended at the window's next start.
    try {
        m_flow.FormClose();
    } catch (const vm::DbError &e) {
        report(e);
    }
    vm::TFormBaseForm::closeEvent(event);
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    // An ordinary window: Escape does not close it.
    if (event->key() != Qt::Key_Escape)
        vm::TFormBaseForm::keyPressEvent(event);
}

} // namespace feewindow
