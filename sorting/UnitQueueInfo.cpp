/*
 * Slip dialog shown after numbering. Its content is computed once, on the first show, by
 * SlipFlow::FormShow from RowId, Result, AllowRL and Root. The caller must set these between
 * construction and exec. A one-second timer counts Seconds down and accepts at zero, and the
 * return button rejects.
 */
#include "UnitQueueInfo.h"

#include "SortConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sorting {

TFormQueueInfo::TFormQueueInfo(SlipFlow &flow, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_flow(flow)
{
    setWindowTitle(QStringLiteral("参数配置-") + GetFileVersionText());
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // A dialog with a title bar but no close, minimise or maximise buttons, so it ends by its
    // countdown or its button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(640, 440);
    LabelTitle = new QLabel(QStringLiteral("排号信息"), this);
    LabelStr1 = new QLabel(QStringLiteral("排  号  成  功！"), this);
    QFont head = LabelStr1->font();
    head.setPointSize(18);
    head.setBold(true);
    LabelStr1->setFont(head);
    auto *label2 = new QLabel(QStringLiteral("您的考试序号为："), this);
    LabelSequence = new QLabel(this);
    QFont big = LabelSequence->font();
    big.setPixelSize(90);
    big.setBold(true);
    LabelSequence->setFont(big);
    LabelSequence->setStyleSheet(QStringLiteral("color: red"));
    LabelSequence->setAlignment(Qt::AlignCenter);
    LabelInfo = new QLabel(this);
    ImagePhoto = new QLabel(this);
    ImagePhoto->setFixedSize(102, 126);
    ImagePhoto->setScaledContents(true);
    // The label's starting text is replaced by the caller's Seconds at the first tick.
    LabelSeconds = new QLabel(QStringLiteral("10"), this);
    LabelSeconds->setStyleSheet(QStringLiteral("color: red"));
    auto *label8 = new QLabel(QStringLiteral("如有疑问，请联系考场工作人员"), this);
    LabelStr = new QLabel(this);
    LabelStr->setStyleSheet(QStringLiteral("color: red"));
    ButtonQuit = new QPushButton(QStringLiteral("返回主界面"), this);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(LabelTitle);
    top->addStretch();
    top->addWidget(LabelSeconds);
    layout->addLayout(top);
    layout->addWidget(LabelStr1);
    auto *middle = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(label2);
    texts->addWidget(LabelSequence);
    texts->addWidget(LabelInfo);
    middle->addLayout(texts);
    middle->addWidget(ImagePhoto, 0, Qt::AlignTop);
    layout->addLayout(middle);
    layout->addWidget(label8);
    layout->addWidget(LabelStr);
    layout->addWidget(ButtonQuit, 0, Qt::AlignRight);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormQueueInfo::TimerTimer);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormQueueInfo::reject);
    // Ticks are delivered only once exec runs the event loop, by which time showSlip has set
    // Seconds.
    Timer->start();
}

void TFormQueueInfo::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormQueueInfo::FormShow()
{
    // Everything shown comes from the returned SlipContent; the machine code is passed along to
    // the flow.
    const SlipContent c = m_flow.FormShow(RowId, Result, AllowRL, Root, GetMachineCode());
    LabelStr1->setText(c.headline);
    LabelSequence->setText(c.sequence);
    // CRLF line ends in the info become plain newlines for the label.
    LabelInfo->setText(QString(c.info).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A null photo leaves the photo label empty.
    if (!c.photo.isNull())
        ImagePhoto->setPixmap(QPixmap::fromImage(c.photo));
    LabelStr->setText(c.status);
}

void TFormQueueInfo::TimerTimer()
{
    --Seconds;
    LabelSeconds->setText(QString::number(Seconds));
    // With Seconds 10, the tenth tick shows 0 and accepts. A Seconds of 1 or less accepts on the
    // first tick.
    if (Seconds < 1)
        accept();
}

} // namespace sorting
