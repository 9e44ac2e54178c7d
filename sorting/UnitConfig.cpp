/*
 * Builds the kiosk's settings dialog and the start-up steps around it. The constructor lays out
 * widgets with fixed defaults, then FormShow overwrites them from the SortConfig being edited.
 * BtnLogInClick reads them back, validates them, connects to the entered host and writes the file
 * before calling succeed. LoadConfig shows the dialog through startFromConfig, and
 * CheckReaderLibrary stops start-up when the reader library is missing.
 */
#include "UnitConfig.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sorting {

TFormConfig::TFormConfig(SortConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    // The widget defaults set here hold only until FormShow, called at the end of the constructor,
    // loads the configuration.
    RzEditHost = new QLineEdit(this);
    CheckBox1 = new QCheckBox(QStringLiteral("理论考试（科目一）"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("科目二  车型："), this);
    CheckBox3 = new QCheckBox(QStringLiteral("科目三  车型："), this);
    CheckBox4 = new QCheckBox(QStringLiteral("安全文明考试（科目四）"), this);
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        c->setChecked(true);
    auto *sub2 = new QWidget(this);
    rb1 = new QRadioButton(QStringLiteral("全部"), sub2);
    rb2 = new QRadioButton(QStringLiteral("老捷达"), sub2);
    rb3 = new QRadioButton(QStringLiteral("新捷达"), sub2);
    rb2->setChecked(true);
    auto *sub3 = new QWidget(this);
    rb31 = new QRadioButton(QStringLiteral("全部"), sub3);
    rb32 = new QRadioButton(QStringLiteral("老车型"), sub3);
    rb33 = new QRadioButton(QStringLiteral("新车型"), sub3);
    rb32->setChecked(true);
    cbCheckJFBJ = new QCheckBox(QStringLiteral("在线验证考生缴费状态"), this);
    cbCheckJFBJ->setChecked(true);
    edtSeconds = new QSpinBox(this);
    edtSeconds->setRange(0, kMaxShowTimes);
    edtSeconds->setValue(10);
    auto *readers = new QGroupBox(QStringLiteral("身份证读卡器"), this);
    rbID1 = new QRadioButton(QStringLiteral("新中星"), readers);
    rbID2 = new QRadioButton(QStringLiteral("精伦"), readers);
    rbID1->setChecked(true);
    cbJFBJ1 = new QCheckBox(QStringLiteral("验证缴费信息时允许缴费标记为1的学员排号"), this);
    cbRL = new QCheckBox(QStringLiteral("开启人脸识别信息推送"), this);
    editServer = new QLineEdit(this);
    // The push address can be edited only while cbRL is checked; cbRLClick keeps the two in step.
    editServer->setEnabled(false);
    Label1 = new QLabel(QStringLiteral("机器编码："), this);
    Label1->hide();
    booking = new vm::BookingCheckGroup(this);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(top);
    layout->addWidget(CheckBox1);
    auto *row2 = new QHBoxLayout(sub2);
    row2->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton *r : {rb1, rb2, rb3})
        row2->addWidget(r);
    auto *line2 = new QHBoxLayout;
    line2->addWidget(CheckBox2);
    line2->addWidget(sub2);
    layout->addLayout(line2);
    auto *row3 = new QHBoxLayout(sub3);
    row3->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton *r : {rb31, rb32, rb33})
        row3->addWidget(r);
    auto *line3 = new QHBoxLayout;
    line3->addWidget(CheckBox3);
    line3->addWidget(sub3);
    layout->addLayout(line3);
    layout->addWidget(CheckBox4);
    layout->addWidget(cbCheckJFBJ);
    auto *seconds = new QHBoxLayout;
    seconds->addWidget(new QLabel(QStringLiteral("排号信息显示："), this));
    seconds->addWidget(edtSeconds);
    seconds->addWidget(new QLabel(QStringLiteral("秒"), this));
    seconds->addStretch();
    layout->addLayout(seconds);
    auto *readerRow = new QHBoxLayout(readers);
    readerRow->addWidget(rbID1);
    readerRow->addWidget(rbID2);
    layout->addWidget(readers);
    layout->addWidget(cbJFBJ1);
    layout->addWidget(cbRL);
    auto *push = new QFormLayout;
    push->addRow(QStringLiteral("推送地址："), editServer);
    layout->addLayout(push);
    layout->addWidget(Label1);
    layout->addWidget(booking);
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));

    // Connected to clicked, so only a click refills the push address, not a programmatic
    // setChecked.
    connect(cbRL, &QCheckBox::clicked, this, &TFormConfig::cbRLClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
    FormShow();
}

// Copies the stored configuration into the widgets; each subject flag counts as checked only when
// it is the text "1".
void TFormConfig::FormShow()
{
    const QString one = QStringLiteral("1");
    CheckBox1->setChecked(m_cfg.Sub1 == one);
    CheckBox2->setChecked(m_cfg.Sub2 == one);
    CheckBox3->setChecked(m_cfg.Sub3 == one);
    CheckBox4->setChecked(m_cfg.Sub4 == one);
    (m_cfg.CarModel == 1 ? rb3 : m_cfg.CarModel == 2 ? rb1 : rb2)->setChecked(true);
    (m_cfg.CarModelEX == 1 ? rb33 : m_cfg.CarModelEX == 2 ? rb31 : rb32)->setChecked(true);
    cbCheckJFBJ->setChecked(m_cfg.OnlineCheckJFBJ == 1);
    (m_cfg.IDReaderType == 1 ? rbID2 : rbID1)->setChecked(true);
    edtSeconds->setValue(m_cfg.ShowTimes);
    cbJFBJ1->setChecked(m_cfg.AllowJFBJ1 == 1);
    Label1->setText(QStringLiteral("机器编码：") + GetMachineCode());
    booking->load(m_cfg);
}

void TFormConfig::cbRLClick()
{
    // Checking fills the default push address and shows the machine code; unchecking empties the
    // address and hides the code.
    const bool on = cbRL->isChecked();
    editServer->setEnabled(on);
    Label1->setVisible(on);
    editServer->setText(on ? kDefaultPushAddress : QString());
}

// Maps the field a failed check names to its widget; booking fields come from the booking group,
// and any other field gives nullptr.
QWidget *TFormConfig::fieldOf(ConfigField f) const
{
    switch (f) {
    case ConfigField::PushAddress: return editServer;
    case ConfigField::Jkxlh: return booking->field(vm::BookingCheckField::Jkxlh);
    case ConfigField::Qqlx: return booking->field(vm::BookingCheckField::Qqlx);
    case ConfigField::Kcdm1: return booking->field(vm::BookingCheckField::Kcdm1);
    case ConfigField::Kcdm2: return booking->field(vm::BookingCheckField::Kcdm2);
    case ConfigField::Kcdm3: return booking->field(vm::BookingCheckField::Kcdm3);
    case ConfigField::Kcdm4: return booking->field(vm::BookingCheckField::Kcdm4);
    default: return nullptr;
    }
}

void TFormConfig::BtnLogInClick()
{
    // Cleared first, so every early return leaves the dialog reporting no success.
    OKFlag = false;
    SortConfigInput in;
    in.host = RzEditHost->text().trimmed();
    in.sub1 = CheckBox1->isChecked();
    in.sub2 = CheckBox2->isChecked();
    in.sub3 = CheckBox3->isChecked();
    in.sub4 = CheckBox4->isChecked();
    // This reverses FormShow's mapping: all models 2, new 1, old 0.
    in.carModel = rb1->isChecked() ? 2 : rb3->isChecked() ? 1 : 0;
    in.carModelEX = rb31->isChecked() ? 2 : rb33->isChecked() ? 1 : 0;
    in.seconds = edtSeconds->value();
    in.onlineFee = cbCheckJFBJ->isChecked();
    in.secondReader = rbID2->isChecked();
    in.allowJfbj1 = cbJFBJ1->isChecked();
    in.pushOn = cbRL->isChecked();
    in.pushAddress = editServer->text();
    in.booking = booking->input();
    // Validation comes before any connection attempt; a non-empty message is refused, along with
    // the field it names.
    const ConfigCheck check = checkConfigDialog(in, m_cfg);
    if (!check.message.isEmpty()) {
        refuse(check.message, fieldOf(check.focus));
        return;
    }
    // The host is tried before anything is written, so this click never saves a host that cannot
    // be reached.
    if (!connectOrTell(in.host))
        return;
    // The configuration and push address are written to the path given at construction; a failed
    // write is refused with the not-saved text.
    if (!writeSortConfig(m_path, m_cfg, in.pushAddress)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    succeed();
}

bool LoadConfig(SortConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    // The dialog gets the path the configuration was read from, so it saves over that file.
    const QString path = sortConfigPath(exeDir);
    const vm::ConfigRead read = readSortConfig(path, cfg);
    const bool noServerEnds = true;
    return vm::startFromConfig(
        read, cfg.Server, dm,
        [&] {
            TFormConfig dialog(cfg, dm, path, prompter);
            // When the file could not be read, the host field starts with whatever server cfg
            // holds.
            if (read == vm::ConfigRead::Unreadable)
                dialog.RzEditHost->setText(cfg.Server);
            dialog.exec();
            // The callback answers with the dialog's OKFlag, which BtnLogInClick clears on every
            // refusal.
            return dialog.OKFlag;
        },
        noServerEnds);
}

bool CheckReaderLibrary(const SortConfig &cfg, vm::MessagePrompter &prompter, bool (*load)())
{
    // An empty text passes; any other text is shown in a critical box and stops start-up.
    const QString missing = missingReaderLibrary(cfg, load);
    if (missing.isEmpty())
        return true;
    prompter.show(nullptr, kMissingLibraryCaption, missing, vm::MessagePrompter::Icon::Critical);
    return false;
}

} // namespace sorting
