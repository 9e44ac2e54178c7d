/*
 * Subject and car type dialog for a candidate with no booking. Four subject radios set Subject to
 * 1 to 4 by their order. Seventeen car type radios in a six-column grid set CarType to their text,
 * and C1 is preselected. OK checks the choice and accepts with Result 1, while quit or the
 * 30-second countdown rejects with Result -1. Validation messages are shown in red and also
 * spoken.
 */
#include "UnitOPChooseEX.h"

#include "Speech.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sorting {

TFormOPChooseEX::TFormOPChooseEX(vm::Voice &voice, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_voice(voice)
{
    setWindowTitle(QStringLiteral("提示"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *title = new QLabel(QStringLiteral("温馨提示"), this);
    auto *text = new QLabel(QStringLiteral("请选择考试科目和考试车型后点“确定”进行排号。"), this);
    LabelSeconds = new QLabel(QStringLiteral("30"), this);
    LabelStr = new QLabel(this);
    LabelStr->setStyleSheet(QStringLiteral("color: red"));
    LabelStr->hide();
    auto *subjects = new QGroupBox(QStringLiteral("考试科目"), this);
    btn1 = new QRadioButton(QStringLiteral("理论考试"), subjects);
    btn2 = new QRadioButton(QStringLiteral("科目二"), subjects);
    btn3 = new QRadioButton(QStringLiteral("科目三"), subjects);
    btn4 = new QRadioButton(QStringLiteral("安全文明考试"), subjects);
    auto *subjectRow = new QHBoxLayout(subjects);
    const QList<QRadioButton *> subjectButtons{btn1, btn2, btn3, btn4};
    for (int i = 0; i < subjectButtons.size(); ++i) {
        subjectRow->addWidget(subjectButtons[i]);
        connect(subjectButtons[i], &QRadioButton::clicked, this, [this, i] {
            LabelStr->hide();
            // Subject is the button's position plus one: the first button gives 1, the fourth
            // gives 4.
            Subject = i + 1;
        });
    }
    auto *types = new QGroupBox(QStringLiteral("考试车型"), this);
    auto *grid = new QGridLayout(types);
    const char *names[] = {"A1", "A2", "A3", "B1", "B2", "C1", "C2", "C3", "C4", "C5", "C6", "D", "E", "F", "M", "N", "P"};
    int n = 0;
    for (const char *name : names) {
        auto *b = new QRadioButton(QString::fromLatin1(name), types);
        // Six per row: index 5 (C1) lands at row 0, column 5; index 6 (C2) starts row 1; the last,
        // index 16, is row 2, column 4.
        grid->addWidget(b, n / 6, n % 6);
        ++n;
        carTypes << b;
        // CarType follows the clicked radio only while it is checked.
        connect(b, &QRadioButton::clicked, this, [this, b] {
            if (b->isChecked())
                CarType = b->text();
        });
    }
    // FormShow: "C1" is checked and taken.
    carTypes[5]->setChecked(true);
    CarType = QStringLiteral("C1");
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonQuit = new QPushButton(QStringLiteral("退出"), this);
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch();
    head->addWidget(LabelSeconds);
    layout->addLayout(head);
    layout->addWidget(text);
    layout->addWidget(subjects);
    layout->addWidget(types);
    layout->addWidget(LabelStr);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonQuit);
    layout->addLayout(buttons);
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFormOPChooseEX::TimerTimer);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormOPChooseEX::ButtonOKClick);
    connect(ButtonQuit, &QPushButton::clicked, this, &TFormOPChooseEX::reject);
    Timer->start();
}

void TFormOPChooseEX::say(const QString &text)
{
    LabelStr->setText(text);
    LabelStr->show();
    m_voice.speak(text, true);
}

void TFormOPChooseEX::ButtonOKClick()
{
    // The red message is hidden first, so only the current check's message shows.
    LabelStr->hide();
    // Subject stays 0 until a subject radio is clicked, so OK without one is refused. The car type
    // test applies only to subjects 2 and 3.
    if (Subject < 1) {
        say(QStringLiteral("请选择考试科目！"));
        return;
    }
    if ((Subject == 2 || Subject == 3) && CarType.isEmpty()) {
        say(QStringLiteral("请选择考试车型！"));
        return;
    }
    Result = 1;
    accept();
}

void TFormOPChooseEX::TimerTimer()
{
    // The same countdown as the offer dialog: 30 ticks from 30 reach 0 and reject.
    --m_seconds;
    LabelSeconds->setText(QString::number(m_seconds));
    if (m_seconds <= 0)
        reject();
}

} // namespace sorting
