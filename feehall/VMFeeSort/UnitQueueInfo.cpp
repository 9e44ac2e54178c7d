/*
 * Modal ticket window that shows the ticket, speaks it and closes itself. The constructor builds a
 * fixed 640×480 layout and starts a one-second countdown from 6. The caller must set TicketID and
 * AlreadyNumbered before exec. The first program-driven show centres the window over its parent,
 * and FormShow then passes both values to FeeQueueFlow::loadTicket. The result fills the labels
 * and is spoken if it has text. ButtonReturn accepts early, and TimerTimer closes the window when
 * the count reaches zero.
 */
#include "UnitQueueInfo.h"

#include "FeeQueueFlow.h"

#include "ElidedLabel.h"
#include "Speech.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace feesort {

namespace {
// Takes the font by value and returns the changed copy, so each label gets its own size and weight
// while the dialog's font stays as it is.
QFont sized(QFont f, int points, bool bold)
{
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}
} // namespace

TFormQueueInfo::TFormQueueInfo(FeeQueueFlow &flow, vm::Voice &voice, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_flow(flow)
    , m_voice(voice)
{
    setWindowTitle(QStringLiteral("排号信息"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowState(windowState() & ~Qt::WindowMaximized);

    auto *title = new QLabel(QStringLiteral("排号信息"), this);
    title->setFont(sized(font(), 14, true));
    LabelHead = new QLabel(QStringLiteral("排  号  成  功！"), this);
    LabelHead->setFont(sized(font(), 24, true));
    auto *fixed = new QLabel(QStringLiteral("您的缴费序号为："), this);
    fixed->setFont(sized(font(), 16, false));
    LabelSequence = new QLabel(this);
    LabelSequence->setFont(sized(font(), 72, true));
    LabelSequence->setStyleSheet(QStringLiteral("color: red"));
    LabelSequence->setAlignment(Qt::AlignCenter);
    // The ticket keeps its fixed size: a name typed or stored longer than its
    // line ends in "…" rather than running past the edge.
    LabelName = new vm::ElidedLabel(this);
    LabelIDCardNum = new vm::ElidedLabel(this);
    LabelName->setFont(sized(font(), 16, false));
    LabelIDCardNum->setFont(sized(font(), 16, false));
    LabelSeconds = new QLabel(QStringLiteral("6"), this);
    LabelSeconds->setFont(sized(font(), 16, true));
    LabelSeconds->setStyleSheet(QStringLiteral("color: red"));
    LabelStr = new QLabel(this);
    LabelStr->setStyleSheet(QStringLiteral("color: red"));
    auto *contact = new QLabel(QStringLiteral("如有疑问，请联系考场工作人员"), this);
    ButtonReturn = new QPushButton(QStringLiteral("返回主界面"), this);
    ButtonReturn->setFont(sized(font(), 14, false));

    auto *top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(LabelSeconds);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LabelHead, 0, Qt::AlignHCenter);
    layout->addWidget(fixed);
    layout->addWidget(LabelSequence);
    layout->addWidget(LabelName);
    layout->addWidget(LabelIDCardNum);
    layout->addWidget(LabelStr);
    layout->addWidget(contact);
    layout->addWidget(ButtonReturn, 0, Qt::AlignHCenter);
    setFixedSize(640, 480);

    LabelStr->clear();
    // This start value matches LabelSeconds' initial text "6", so the two have to change together.
    SecondsLeft = 6;
    // The countdown runs from creation, not from showing.
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormQueueInfo::TimerTimer);
    Timer->start();
    connect(ButtonReturn, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormQueueInfo::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // Window-system shows skip the centring and the reload, so a ticket is loaded and spoken only
    // on a show the program makes.
    if (event->spontaneous())
        return;
    if (parentWidget()) {
        const QRect p = parentWidget()->geometry();
        // Centres over the parent's geometry: for a parent at x=0 that is 1920 wide, the 640-wide
        // dialog goes to x = 0 + (1920 − 640) / 2 = 640.
        move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
    }
    FormShow();
}

void TFormQueueInfo::FormShow()
{
    const TicketView v = m_flow.loadTicket(TicketID, AlreadyNumbered);
    LabelHead->setText(v.headline);
    LabelSequence->setText(v.number);
    LabelName->setText(v.name);
    LabelIDCardNum->setText(v.idCard);
    LabelStr->setText(v.error);
    if (!v.spoken.isEmpty())
        m_voice.speak(v.spoken, true);
}

void TFormQueueInfo::TimerTimer()
{
    // Counting from 6, the ticks at 1 to 6 seconds show 5, 4, 3, 2, 1, 0, so the window closes
    // about six seconds after it was created.
    --SecondsLeft;
    LabelSeconds->setText(QString::number(SecondsLeft));
    if (SecondsLeft < 1) {
        // Stopping the timer first keeps any further tick from counting below zero.
        Timer->stop();
        close();
    }
}

} // namespace feesort
