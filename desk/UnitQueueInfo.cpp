/*
 * Shows the queue slip for one student. The constructor builds the labels and starts a one-second
 * timer at once, and each tick counts SecondsLeft down and closes the dialog when it reaches zero.
 * The caller must set StudentID and AlreadyNumbered before showing the dialog, because on a
 * programmatic show FormShow loads the slip content for them from QueueInfoFlow. FormShow fills
 * the labels, speaks the spoken text and decodes the photo. done stops the timer and releases the
 * voice, however the dialog ends.
 */
#include "UnitQueueInfo.h"

#include "Speech.h"
#include "TDMDesk.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {

TFormQueueInfo::TFormQueueInfo(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("排号信息"));
    // Customize hint plus title hint gives a title bar with no close, minimize or maximize
    // buttons, so the slip ends through its countdown or ButtonQuit.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setMinimumSize(640, 440);

    LabelStr1 = new QLabel(QStringLiteral("排  号  成  功！"), this);
    QFont headFont = LabelStr1->font();
    headFont.setPointSize(18);
    headFont.setBold(true);
    LabelStr1->setFont(headFont);
    auto *fixed = new QLabel(QStringLiteral("您的考试序号为："), this);
    LabelSequence = new QLabel(this);
    QFont big = LabelSequence->font();
    big.setPointSize(72);
    big.setBold(true);
    LabelSequence->setFont(big);
    LabelSequence->setStyleSheet(QStringLiteral("color: red"));
    LabelSequence->setAlignment(Qt::AlignCenter);
    LabelInfo = new QLabel(this);
    QFont infoFont = LabelInfo->font();
    infoFont.setPointSize(12);
    LabelInfo->setFont(infoFont);
    ImagePhoto = new QLabel(this);
    ImagePhoto->setFixedSize(102, 126);
    ImagePhoto->setScaledContents(true);
    LabelSeconds = new QLabel(QStringLiteral("10"), this);
    LabelSeconds->setStyleSheet(QStringLiteral("color: red"));
    LabelStr = new QLabel(this);
    LabelStr->setStyleSheet(QStringLiteral("color: red"));
    auto *contact = new QLabel(QStringLiteral("如有疑问，请联系考场工作人员"), this);
    ButtonQuit = new QPushButton(QStringLiteral("返回"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(LabelStr1);
    top->addStretch();
    top->addWidget(LabelSeconds);
    auto *middle = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(fixed);
    texts->addWidget(LabelSequence);
    texts->addWidget(LabelInfo);
    middle->addLayout(texts);
    middle->addWidget(ImagePhoto);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(middle);
    main->addWidget(LabelStr);
    main->addWidget(contact);
    main->addWidget(ButtonQuit, 0, Qt::AlignRight);

    LabelStr->clear();
    // A caller may overwrite this before showing the slip. TFormQueueNew sets 30, so the label
    // then reads 29 after the first tick and the slip closes after 30 ticks.
    SecondsLeft = 5;
    // FormShow checks m_voice before speaking, so a missing voice only leaves the slip silent.
    m_voice = vm::createVoice();
    // The countdown runs from the slip's creation, not from its showing.
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormQueueInfo::TimerTimer);
    Timer->start();
    connect(ButtonQuit, &QPushButton::clicked, this, &QDialog::accept);
}

TFormQueueInfo::~TFormQueueInfo() = default;

void TFormQueueInfo::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFormQueueInfo::FormShow()
{
    const SlipContent c = m_flow.load(StudentID, AlreadyNumbered);
    LabelStr1->setText(c.headline);
    LabelSequence->setText(c.sequence);
    LabelInfo->setText(c.info);
    if (!c.spoken.isEmpty() && m_voice)
        m_voice->speak(c.spoken, true);
    if (!c.photo.isEmpty()) {
        QPixmap pm;
        // The photo bytes are decoded as BMP only. If decoding fails, the image label is left as
        // it was.
        if (pm.loadFromData(c.photo, "BMP"))
            ImagePhoto->setPixmap(pm);
    }
    LabelStr->setText(c.status);
}

void TFormQueueInfo::TimerTimer()
{
    // Starting from 5, the ticks show 4, 3, 2, 1 and 0, and the dialog closes on the fifth tick,
    // about five seconds after construction.
    --SecondsLeft;
    LabelSeconds->setText(QString::number(SecondsLeft));
    if (SecondsLeft < 1)
        close();
}

void TFormQueueInfo::done(int r)
{
    // The timer is stopped and the voice released before the base done, so no tick or voice object
    // outlives the dialog's end.
    Timer->stop();
    m_voice.reset();
    vm::TFormBaseForm::done(r);
}

} // namespace desk
