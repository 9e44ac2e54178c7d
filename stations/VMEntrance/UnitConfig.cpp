/*
 * Builds the entrance station's settings dialog and the start-up loader that may show it. The
 * constructor lays out the server field, a gate group and a booking group, each group enabled only
 * while its checkbox is ticked, and then fills the groups from the loaded config. On OK the fields
 * are gathered into a ConfigDialogInput and checked against the config. The host connection is
 * then tried, and only after it succeeds are Server and the file written. LoadConfig reads the
 * file, lets vm::startFromConfig decide whether the dialog must run, and warns about a controller
 * problem once start is allowed.
 */
#include "UnitConfig.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace entrance {

TFormConfig::TFormConfig(EntranceConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{

    // The host field is never filled by FormShow; LoadConfig sets it after construction.
    RzEditHost = new QLineEdit(this);

    cbGate = new QCheckBox(QStringLiteral("闸机配置"), this);
    // The four gate fields are children of this widget, so enabling or disabling it switches all
    // of them together.
    m_gateGroup = new QWidget(this);
    // Digits and Backspace only, at most two typed; a longer text held by the
    // file is shown whole (a cut one would name another device) and refused.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this);
    auto *gate = new QFormLayout(m_gateGroup);
    EditPort = new QLineEdit(m_gateGroup);
    EditJQH = new QLineEdit(m_gateGroup);
    EditNo = new QLineEdit(m_gateGroup);
    // "10" is also the value cbGateClick restores when the gate box is unticked.
    EditDelay = new QLineEdit(QStringLiteral("10"), m_gateGroup);
    // A single validator, parented to the dialog, serves all four gate fields.
    for (QLineEdit *e : {EditPort, EditJQH, EditNo, EditDelay})
        e->setValidator(digits);
    gate->addRow(QStringLiteral("电脑串口号："), EditPort);
    gate->addRow(QStringLiteral("地址编号："), EditJQH);
    gate->addRow(QStringLiteral("继电器编号："), EditNo);
    gate->addRow(QStringLiteral("继电器延时："), EditDelay);
    // The group stays disabled until FormShow finds the gate set or the user ticks cbGate.
    m_gateGroup->setEnabled(false);

    cbCheckYY = new QCheckBox(QStringLiteral("验证学员是否预约"), this);
    m_bookingGroup = new QWidget(this);
    auto *booking = new QGridLayout(m_bookingGroup);
    EditJKXLH = new QLineEdit(m_bookingGroup);
    EditQQLX = new QLineEdit(m_bookingGroup);
    booking->addWidget(new QLabel(QStringLiteral("接口序列号："), m_bookingGroup), 0, 0);
    booking->addWidget(EditJKXLH, 0, 1, 1, 3);
    booking->addWidget(new QLabel(QStringLiteral("请求类型："), m_bookingGroup), 1, 0);
    booking->addWidget(EditQQLX, 1, 1, 1, 3);
    booking->addWidget(new QLabel(QStringLiteral("考场代码："), m_bookingGroup), 2, 0);
    const QString subjects[] = {QStringLiteral("科一："), QStringLiteral("科二："), QStringLiteral("科三："),
                                QStringLiteral("科四：")};
    // Two subjects per grid row: i / 2 picks the row and (i % 2) * 2 the label column. For
    // example, i = 3 gives row 4, with the label in column 2 and the edit in column 3.
    for (int i = 0; i < 4; ++i) {
        EditKCDM[i] = new QLineEdit(m_bookingGroup);
        booking->addWidget(new QLabel(subjects[i], m_bookingGroup), 3 + i / 2, (i % 2) * 2);
        booking->addWidget(EditKCDM[i], 3 + i / 2, (i % 2) * 2 + 1);
    }
    m_bookingGroup->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(), 0, Qt::AlignHCenter);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(cbGate);
    layout->addWidget(m_gateGroup);
    layout->addWidget(cbCheckYY);
    layout->addWidget(m_bookingGroup);
    layout->addLayout(buttonRow(ButtonOK, ButtonCancel));

    connect(cbGate, &QCheckBox::clicked, this, &TFormConfig::cbGateClick);
    connect(cbCheckYY, &QCheckBox::clicked, this, &TFormConfig::cbCheckYYClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
    // Runs last, once every widget and connection exists.
    FormShow();
}

void TFormConfig::FormShow()
{
    // Only groups whose flag is set are filled; the others keep empty fields and the delay "10".
    const ConfigDialogInput in = dialogFieldsFor(m_cfg);
    if (in.gate) {
        cbGate->setChecked(true);
        m_gateGroup->setEnabled(true);
        EditPort->setText(in.port);
        EditJQH->setText(in.address);
        EditNo->setText(in.relay);
        EditDelay->setText(in.delay);
    }
    if (in.booking) {
        cbCheckYY->setChecked(true);
        m_bookingGroup->setEnabled(true);
        EditJKXLH->setText(in.jkxlh);
        EditQQLX->setText(in.qqlx);
        for (int i = 0; i < 4; ++i)
            EditKCDM[i]->setText(in.kcdm[i]);
    }
}

void TFormConfig::cbGateClick()
{
    const bool on = cbGate->isChecked();
    // Unticking wipes the group, so fields() hands back empty texts and delay "10". Ticking again
    // does not bring back the old values.
    if (!on) {
        EditPort->clear();
        EditJQH->clear();
        EditNo->clear();
        EditDelay->setText(QStringLiteral("10"));
    }
    m_gateGroup->setEnabled(on);
}

void TFormConfig::cbCheckYYClick()
{
    const bool on = cbCheckYY->isChecked();
    if (!on) {
        EditJKXLH->clear();
        EditQQLX->clear();
        for (QLineEdit *e : EditKCDM)
            e->clear();
    }
    m_bookingGroup->setEnabled(on);
}

// Every field is read whatever the checkboxes show; the gate and booking flags travel with the
// texts.
ConfigDialogInput TFormConfig::fields() const
{
    ConfigDialogInput in;
    in.host = RzEditHost->text();
    in.gate = cbGate->isChecked();
    in.port = EditPort->text();
    in.address = EditJQH->text();
    in.relay = EditNo->text();
    in.delay = EditDelay->text();
    in.booking = cbCheckYY->isChecked();
    in.jkxlh = EditJKXLH->text();
    in.qqlx = EditQQLX->text();
    for (int i = 0; i < 4; ++i)
        in.kcdm[i] = EditKCDM[i]->text();
    return in;
}

void TFormConfig::ButtonOKClick()
{
    // OKFlag is cleared first, so each early return below leaves it false for LoadConfig's lambda.
    OKFlag = false;
    const ConfigDialogInput in = fields();
    const ConfigCheck check = checkConfigDialog(in, m_cfg);
    if (!check.message.isEmpty()) {
        // Only the Jkxlh and Qqlx checks name a field to focus; any other focus value refuses with
        // no field.
        QWidget *field = check.focus == ConfigField::Jkxlh ? EditJKXLH
                         : check.focus == ConfigField::Qqlx ? EditQQLX
                                                            : nullptr;
        refuse(check.message, field);
        return;
    }
    // The connection is tried before anything is stored, so an unreachable host changes neither
    // m_cfg.Server nor the file.
    if (!connectOrTell(in.host))
        return;
    m_cfg.Server = in.host;
    // The write gets the whole dialog input together with m_cfg, at the path the base dialog
    // holds.
    if (!writeEntranceConfig(m_path, in, m_cfg)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    succeed();
}

bool LoadConfig(EntranceConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = entranceConfigPath(exeDir);
    const vm::ConfigRead read = readEntranceConfig(path, cfg);
    // startFromConfig gets the read result, the server text and a lambda. The lambda runs the
    // dialog modally and returns its OKFlag.
    const bool start = vm::startFromConfig(read, cfg.Server, dm, [&] {
        TFormConfig dialog(cfg, dm, path, prompter);
        // The server is put in the field only when the file was unreadable; every other read
        // result leaves the field empty.
        dialog.RzEditHost->setText(read == vm::ConfigRead::Unreadable ? cfg.Server : QString());
        dialog.exec();
        return dialog.OKFlag;
    });
    // The controller problem is only shown once start is allowed, and with no parent window.
    if (const QString problem = cfg.controllerProblem(); start && !problem.isEmpty())
        prompter.warn(nullptr, problem);
    return start;
}

} // namespace entrance
