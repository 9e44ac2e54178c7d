/*
 * Builds the verification station's settings dialog, fills it from the configuration when it is
 * first shown, and writes the configuration back when the user confirms. The dialog holds subject
 * check boxes with car-model choices, a gate section, an ID-card reader choice and the
 * booking-check group. The gate kind is kept in m_kind: -1 for no gate, otherwise 0 to 2 taken
 * from the radios' tags. That value picks which of the three gate groups is shown and enabled, and
 * it is passed on in input(). Confirming gathers every widget into a ConfigDialogInput, checks it,
 * connects to the server, writes the file and only then updates the settings in force. Any failure
 * refuses and returns before m_cfg is touched. LoadConfig reads the file and hands startFromConfig
 * a callback that runs this dialog.
 */
#include "UnitConfig.h"

#include "SubjectName.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace verify {

namespace {
// Subject flags are held as text, and a box is checked only when the text is exactly "1", so "",
// "0" or " 1" all leave it unchecked.
const QString kOne = QStringLiteral("1");

// The "tag" property is the number the radio stands for in the configuration (a car model or a
// gate kind), and tagOf reads it back. Every radio here is made through this helper, so the
// property is always set.
QRadioButton *radio(const QString &text, int tag, QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    r->setProperty("tag", tag);
    return r;
}

int tagOf(const QRadioButton *r) { return r->property("tag").toInt(); }

// A QButtonGroup is exclusive, so the radios of one call exclude each other but not those of
// another call. The group is parented to owner and is deleted with it.
void group(QObject *owner, std::initializer_list<QRadioButton *> radios)
{
    auto *g = new QButtonGroup(owner);
    for (QRadioButton *r : radios)
        g->addButton(r);
}
} // namespace

TFormConfig::TFormConfig(VerifyConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);

    CheckBox1 = new QCheckBox(vm::subjectName(1), this);
    CheckBox2 = new QCheckBox(vm::subjectName(2) + QStringLiteral("  车型："), this);
    // The tags match input(): the "全部" radio stands for 2, the value input() gives when neither of
    // the other two is checked.
    rb1 = radio(QStringLiteral("全部"), 2, this);
    rb2 = radio(QStringLiteral("老捷达"), 0, this);
    rb3 = radio(QStringLiteral("新捷达"), 1, this);
    group(this, {rb1, rb2, rb3});
    CheckBox3 = new QCheckBox(vm::subjectName(3) + QStringLiteral("  车型："), this);
    rb31 = radio(QStringLiteral("全部"), 2, this);
    rb32 = radio(QStringLiteral("老车型"), 0, this);
    rb33 = radio(QStringLiteral("新车型"), 1, this);
    group(this, {rb31, rb32, rb33});
    CheckBox4 = new QCheckBox(vm::subjectName(4), this);
    cbCheckJFBJ = new QCheckBox(QStringLiteral("在线验证考生缴费状态"), this);

    CheckBox = new QCheckBox(QStringLiteral("闸机配置"), this);
    rbZJ1 = radio(QStringLiteral("旧型号"), 0, this);
    rbZJ2 = radio(QStringLiteral("新型号"), 1, this);
    rbZJ3 = radio(QStringLiteral("型号3"), 2, this);
    group(this, {rbZJ1, rbZJ2, rbZJ3});
    // This default makes CheckBoxClick pick kind 0 when the gate is switched on and no other kind
    // radio was checked.
    rbZJ1->setChecked(true);

    // Typing stops at the port's one digit and the bytes' two; a longer text
    // held by the file is shown whole (a cut one would name another device)
    // and refused on "确定".
    const auto portDigit = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-6]")), this);
    const auto twoDigits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this);
    // Both validators accept empty text, so a field can be cleared while typing; lowercase and
    // uppercase hex digits are both accepted.
    const auto hexByte = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), this);

    GroupBox = new QGroupBox(this);
    EditComPort = new QLineEdit(GroupBox);
    EditComPort->setValidator(portDigit);
    EditAddrCode = new QLineEdit(GroupBox);
    EditAddrCode->setValidator(hexByte);
    cbbDirection = new QComboBox(GroupBox);
    cbbDirection->addItems({QStringLiteral("左开闸"), QStringLiteral("右开闸")});
    // No direction is chosen until FormShow sets one; while none is chosen, input() passes -1.
    cbbDirection->setCurrentIndex(-1);
    EditCheckCode = new QLineEdit(GroupBox);
    EditCheckCode->setValidator(hexByte);
    auto *f0 = new QFormLayout(GroupBox);
    f0->addRow(QStringLiteral("电脑串口号："), EditComPort);
    f0->addRow(QStringLiteral("闸机地址码："), EditAddrCode);
    f0->addRow(QStringLiteral("闸机开闸方向："), cbbDirection);
    f0->addRow(QStringLiteral("闸机校验码："), EditCheckCode);

    GroupBox1 = new QGroupBox(this);
    edtPort = new QLineEdit(GroupBox1);
    edtJQH = new QLineEdit(GroupBox1);
    edtNo = new QLineEdit(GroupBox1);
    // "10" is the delay put back each time the controller fields are cleared, in CheckBoxClick and
    // in rbZJ1Click for kind 0.
    edtDelay = new QLineEdit(QStringLiteral("10"), GroupBox1);
    for (QLineEdit *e : {edtPort, edtJQH, edtNo, edtDelay})
        e->setValidator(twoDigits);
    auto *f1 = new QFormLayout(GroupBox1);
    f1->addRow(QStringLiteral("电脑串口号："), edtPort);
    f1->addRow(QStringLiteral("地址编号："), edtJQH);
    f1->addRow(QStringLiteral("继电器编号："), edtNo);
    f1->addRow(QStringLiteral("继电器延时："), edtDelay);

    GroupBox2 = new QGroupBox(this);
    cbCOM = new QComboBox(GroupBox2);
    // Items COM1 to COM6. FormShow selects the stored port by exact text, so a name outside this
    // list selects nothing.
    for (int i = 1; i <= 6; ++i)
        cbCOM->addItem(QStringLiteral("COM%1").arg(i));
    cbCOM->setCurrentIndex(-1);
    edtJiHao = new QLineEdit(GroupBox2);
    edtJiHao->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    cbFX = new QComboBox(GroupBox2);
    cbFX->addItems({QStringLiteral("左转"), QStringLiteral("右转")});
    cbFX->setCurrentIndex(-1);
    auto *f2 = new QFormLayout(GroupBox2);
    f2->addRow(QStringLiteral("电脑串口号："), cbCOM);
    f2->addRow(QStringLiteral("闸机机号："), edtJiHao);
    f2->addRow(QStringLiteral("闸机开闸方向："), cbFX);

    auto *readerBox = new QGroupBox(QStringLiteral("身份证读卡器"), this);
    rbID1 = radio(QStringLiteral("新中星"), 0, readerBox);
    rbID2 = radio(QStringLiteral("精伦"), 1, readerBox);
    rbID1->setChecked(true);
    auto *readers = new QHBoxLayout(readerBox);
    readers->addWidget(rbID1);
    readers->addWidget(rbID2);

    booking = new vm::BookingCheckGroup(this);

    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    // Rows are added to the dialog in call order, and the stretch keeps each row's widgets to the
    // left.
    auto row = [&](std::initializer_list<QWidget *> widgets) {
        auto *h = new QHBoxLayout;
        for (QWidget *w : widgets)
            h->addWidget(w);
        h->addStretch();
        layout->addLayout(h);
    };
    row({CheckBox1});
    row({CheckBox2, rb1, rb2, rb3});
    row({CheckBox3, rb31, rb32, rb33});
    row({CheckBox4});
    row({cbCheckJFBJ});
    row({CheckBox, rbZJ1, rbZJ2, rbZJ3});
    layout->addWidget(GroupBox);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    // The three gate groups share one place: one at a time is shown, so that
    // the dialog opens at the height of one and fits a 1024x768 screen.
    GroupBox1->hide();
    GroupBox2->hide();
    layout->addWidget(readerBox);
    layout->addWidget(booking);
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));

    connect(CheckBox, &QCheckBox::clicked, this, &TFormConfig::CheckBoxClick);
    for (QRadioButton *r : {rbZJ1, rbZJ2, rbZJ3})
        connect(r, &QRadioButton::clicked, this, [this, r] { rbZJ1Click(r); });
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
}

void TFormConfig::showEvent(QShowEvent *event)
{
    vm::SettingsDialog::showEvent(event);
    // FormShow runs on the first show only, so hiding and reshowing the dialog does not overwrite
    // what the user has typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The group at index kind is shown and enabled and the others hidden and disabled. For example,
// kind 1 shows only GroupBox1, and -1 hides all three.
void TFormConfig::showGateGroup(int kind)
{
    QGroupBox *groups[] = {GroupBox, GroupBox1, GroupBox2};
    for (int k = 0; k < 3; ++k) {
        groups[k]->setVisible(k == kind);
        groups[k]->setEnabled(k == kind);
    }
}

void TFormConfig::FormShow()
{
    CheckBox1->setChecked(m_cfg.Sub1 == kOne);
    CheckBox2->setChecked(m_cfg.Sub2 == kOne);
    CheckBox3->setChecked(m_cfg.Sub3 == kOne);
    CheckBox4->setChecked(m_cfg.Sub4 == kOne);
    (m_cfg.CarModel == 0 ? rb2 : m_cfg.CarModel == 1 ? rb3 : rb1)->setChecked(true);
    (m_cfg.CarModelEX == 0 ? rb32 : m_cfg.CarModelEX == 1 ? rb33 : rb31)->setChecked(true);
    cbCheckJFBJ->setChecked(m_cfg.OnlineCheckJFBJ == 1);
    (m_cfg.IDReaderType == 1 ? rbID2 : rbID1)->setChecked(true);

    // m_kind holds the stored kind as an int. The gate counts as on when that value is not
    // negative, and the same value then picks the group to show.
    m_kind = int(m_cfg.gateKind());
    const bool gate = m_kind >= 0;
    CheckBox->setChecked(gate);
    for (QRadioButton *r : {rbZJ1, rbZJ2, rbZJ3})
        r->setEnabled(gate);
    switch (m_cfg.gateKind()) {
    case GateKind::SerialFrame:
        rbZJ1->setChecked(true);
        EditComPort->setText(m_cfg.ComPort);
        EditAddrCode->setText(m_cfg.AddrCode);
        // QString::toInt gives 0 for text that is not a number, so such text selects the first
        // direction.
        cbbDirection->setCurrentIndex(m_cfg.Direction.toInt());
        EditCheckCode->setText(m_cfg.CheckCode);
        break;
    case GateKind::Controller:
        rbZJ2->setChecked(true);
        edtPort->setText(m_cfg.iPort);
        edtJQH->setText(m_cfg.iJQH);
        edtNo->setText(m_cfg.iNo);
        edtDelay->setText(m_cfg.iDelay);
        break;
    case GateKind::Turnstile:
        rbZJ3->setChecked(true);
        // findText returns -1 for a port not in the list, which leaves the combo box with no
        // selection.
        cbCOM->setCurrentIndex(cbCOM->findText(m_cfg.ComPort));
        edtJiHao->setText(m_cfg.AddrCode);
        cbFX->setCurrentIndex(m_cfg.Direction.toInt());
        break;
    case GateKind::None:
        break;
    }
    if (gate) {
        showGateGroup(m_kind);
    } else {
        // With no gate, group 0 still takes the place so the dialog keeps its height, but it is
        // disabled so nothing in it can be edited.
        showGateGroup(0);
        GroupBox->setEnabled(false);
    }
    booking->load(m_cfg);
}

void TFormConfig::CheckBoxClick()
{
    const bool on = CheckBox->isChecked();
    for (QRadioButton *r : {rbZJ1, rbZJ2, rbZJ3})
        r->setEnabled(on);
    if (on) {
        // The kind comes from whichever radio is still checked; rbZJ1 is the one checked by
        // default.
        m_kind = rbZJ2->isChecked() ? 1 : rbZJ3->isChecked() ? 2 : 0;
        showGateGroup(m_kind);
        return;
    }
    // Switching the gate off sets kind -1 and resets the serial and controller fields, so input()
    // passes them empty apart from the delay of "10".
    m_kind = -1;
    for (QLineEdit *e : {EditComPort, EditAddrCode, edtPort, edtJQH, edtNo})
        e->clear();
    cbbDirection->setCurrentIndex(-1);
    edtDelay->setText(QStringLiteral("10"));
    showGateGroup(0);
    GroupBox->setEnabled(false);
}

void TFormConfig::rbZJ1Click(QRadioButton *clicked)
{
    // Only the radio that is now checked acts, so a click that leaves it unchecked changes
    // nothing.
    if (!clicked->isChecked())
        return;
    m_kind = tagOf(clicked);
    switch (m_kind) {
    case 0:
        for (QLineEdit *e : {edtPort, edtJQH, edtNo})
            e->clear();
        edtDelay->setText(QStringLiteral("10"));
        break;
    case 1:
        for (QLineEdit *e : {EditComPort, EditAddrCode, EditCheckCode})
            e->clear();
        cbbDirection->setCurrentIndex(-1);
        break;
    case 2:
        cbCOM->setCurrentIndex(-1);
        edtJiHao->clear();
        cbFX->setCurrentIndex(-1);
        break;
    default:
        break;
    }
    showGateGroup(m_kind);
}

ConfigDialogInput TFormConfig::input() const
{
    ConfigDialogInput in;
    in.host = RzEditHost->text();
    in.sub[0] = CheckBox1->isChecked();
    in.sub[1] = CheckBox2->isChecked();
    in.sub[2] = CheckBox3->isChecked();
    in.sub[3] = CheckBox4->isChecked();
    in.carModel = rb2->isChecked() ? 0 : rb3->isChecked() ? 1 : 2;
    in.carModelEX = rb32->isChecked() ? 0 : rb33->isChecked() ? 1 : 2;
    in.checkJFBJ = cbCheckJFBJ->isChecked();
    in.readerType = rbID2->isChecked() ? 1 : 0;
    in.gateBox = CheckBox->isChecked();
    in.gateKind = m_kind;
    in.comPort = EditComPort->text();
    in.addrCode = EditAddrCode->text();
    in.direction = cbbDirection->currentIndex();
    in.checkCode = EditCheckCode->text();
    in.port = edtPort->text();
    in.jqh = edtJQH->text();
    in.no = edtNo->text();
    in.delay = edtDelay->text();
    // When no port is selected, an empty string is passed rather than whatever text the combo box
    // shows.
    in.com = cbCOM->currentIndex() >= 0 ? cbCOM->currentText() : QString();
    in.jiHao = edtJiHao->text();
    in.turn = cbFX->currentIndex();
    in.booking = booking->input();
    return in;
}

// Only the booking-check fields have an edit to focus here; Host and None give null.
QLineEdit *TFormConfig::fieldEdit(ConfigField field) const
{
    switch (field) {
    case ConfigField::JKXLH: return booking->field(vm::BookingCheckField::Jkxlh);
    case ConfigField::QQLX: return booking->field(vm::BookingCheckField::Qqlx);
    case ConfigField::KCDM1: return booking->field(vm::BookingCheckField::Kcdm1);
    case ConfigField::KCDM2: return booking->field(vm::BookingCheckField::Kcdm2);
    case ConfigField::KCDM3: return booking->field(vm::BookingCheckField::Kcdm3);
    case ConfigField::KCDM4: return booking->field(vm::BookingCheckField::Kcdm4);
    case ConfigField::Host:
    case ConfigField::None:
        break;
    }
    return nullptr;
}

// Steps run in the order check, connect, write, apply, and each failure returns before m_cfg
// changes. A refused or unsaved dialog therefore leaves the settings in force exactly as they were
// loaded.
void TFormConfig::BtnLogInClick()
{
    VerifyConfig written;
    const ConfigDialogCheck check = checkConfigDialog(input(), m_cfg, written);
    if (!check.message.isEmpty()) {
        refuse(check.message, fieldEdit(check.focus));
        return;
    }
    if (!connectOrTell(written.Server))
        return;
    if (!writeVerifyConfig(m_path, written)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    // m_cfg is set from settingsInForce, which is given both the written configuration and the one
    // in force before.
    m_cfg = settingsInForce(written, m_cfg);
    succeed();
}

bool LoadConfig(VerifyConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = verifyConfigPath(exeDir);
    const vm::ConfigRead read = readVerifyConfig(path, cfg);
    const bool start = vm::startFromConfig(read, cfg.Server, dm, [&] {
        // FormShow never sets the host field, so the stored server address is put into it here
        // before the dialog runs. The callback returns the dialog's OKFlag.
        TFormConfig dialog(cfg, dm, path, prompter);
        dialog.RzEditHost->setText(cfg.Server);
        dialog.exec();
        return dialog.OKFlag;
    });
    // The gate problem is shown only when the program is going to start; when it is not starting,
    // nothing is shown.
    if (const QString problem = cfg.gateProblem(); start && !problem.isEmpty())
        prompter.warn(nullptr, problem);
    return start;
}

} // namespace verify
