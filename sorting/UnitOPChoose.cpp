/*
 * Offer dialog for a candidate with no booking. OK sets Result to 1 and accepts, and quit rejects.
 * A one-second timer counts the label down from 30 and rejects at zero. Result stays -1 on any
 * reject.
 */
#include "UnitOPChoose.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sorting {

TFormOPChoose::TFormOPChoose(QWidget *parent)
    : vm::TFormBaseForm(parent)
{
    setWindowTitle(QStringLiteral("提示"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *title = new QLabel(QStringLiteral("温馨提示"), this);
    auto *text = new QLabel(
        QStringLiteral("您好！未查到您的约考信息，如需进行安全文明考试排号，请点击“安全文明考试排号”，否则请退出！"), this);
    text->setWordWrap(true);
    // Must match m_seconds' starting value, since the timer first rewrites this label after one
    // second.
    LabelSeconds = new QLabel(QStringLiteral("30"), this);
    ButtonOK = new QPushButton(QStringLiteral("安全文明考试排号"), this);
    ButtonQuit = new QPushButton(QStringLiteral("退出"), this);
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch();
    head->addWidget(LabelSeconds);
    layout->addLayout(head);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonQuit);
    layout->addLayout(buttons);
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormOPChoose::TimerTimer);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        Result = 1;
        accept();
    });
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormOPChoose::reject);
    Timer->start();
}

void TFormOPChoose::TimerTimer()
{
    // Starting from 30, the 30th tick shows 0 and rejects, so the offer lasts about 30 seconds.
    --m_seconds;
    LabelSeconds->setText(QString::number(m_seconds));
    if (m_seconds <= 0)
        reject();
}

} // namespace sorting
