/*
 * Builds the settings dialog for the server address and the optional serial gate, and the start-up
 * routine that reads the config file and falls back to that dialog. The constructor lays out the
 * widgets and fills only the host. Each show fills the gate fields when the config says a gate is
 * configured. The checkbox turns the gate group on and off. "确定" checks the input, connects to the
 * server and writes the file, in that order, and stops at the first step that fails.
 */
#include "UnitConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace signin {

TFormConfig::TFormConfig(SignInConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    CheckBox = new QCheckBox(QStringLiteral("闸机配置"), this);
    GroupBox = new QGroupBox(this);
    // The group starts disabled; only FormShow or a user click on the checkbox enables it.
    GroupBox->setEnabled(false);
    // Typing stops at the port's one digit and the bytes' two; a longer text
    // held by the file is shown whole (a cut one would name another device)
    // and refused on "确定".
    EditComPort = new QLineEdit(GroupBox);
    // "[1-6]?" accepts an empty text or a single digit from 1 to 6, so the field can be emptied
    // while typing.
    EditComPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-6]?")), this));
    // One validator serves both byte fields. It accepts zero to two hex digits in either case, the
    // empty text included.
    const auto hexByte = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), this);
    EditAddrCode = new QLineEdit(GroupBox);
    EditAddrCode->setValidator(hexByte);
    cbbDirection = new QComboBox(GroupBox);
    cbbDirection->addItems({QStringLiteral("左开闸"), QStringLiteral("右开闸")});
    // Index -1 leaves no direction chosen. FormShow maps the stored Direction straight onto this
    // index, so 0 is 左开闸 and 1 is 右开闸.
    cbbDirection->setCurrentIndex(-1);
    EditCheckCode = new QLineEdit(GroupBox);
    EditCheckCode->setValidator(hexByte);
    auto *gate = new QFormLayout(GroupBox);
    gate->addRow(QStringLiteral("电脑串口号："), EditComPort);
    gate->addRow(QStringLiteral("闸机地址码："), EditAddrCode);
    gate->addRow(QStringLiteral("闸机开闸方向："), cbbDirection);
    gate->addRow(QStringLiteral("闸机校验码："), EditCheckCode);

    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(CheckBox);
    layout->addWidget(GroupBox);
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));

    // Only the host is filled here. The gate fields are filled by FormShow, which runs on every
    // show.
    RzEditHost->setText(m_cfg.Server);
    connect(CheckBox, &QCheckBox::clicked, this, &TFormConfig::CheckBoxClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
}

void TFormConfig::showEvent(QShowEvent *event)
{
    // The base handler runs first; FormShow then runs on each show, not only the first.
    vm::TFormBaseForm::showEvent(event);
    FormShow();
}

void TFormConfig::FormShow()
{
    // Without a configured gate the checkbox stays unchecked and the group stays disabled, as the
    // constructor left them.
    if (!m_cfg.gateConfigured())
        return;
    CheckBox->setChecked(true);
    GroupBox->setEnabled(true);
    EditComPort->setText(m_cfg.ComPort);
    EditAddrCode->setText(m_cfg.AddrCode);
    // A Direction text that is not a number gives 0 from toInt, which is 左开闸.
    cbbDirection->setCurrentIndex(m_cfg.Direction.toInt());
    EditCheckCode->setText(m_cfg.CheckCode);
}

// This is wired to clicked, which fires on user clicks only; FormShow's setChecked does not reach
// it, so showing never clears the fields.
void TFormConfig::CheckBoxClick()
{
    const bool on = CheckBox->isChecked();
    GroupBox->setEnabled(on);
    if (on)
        return;
    // Unchecking clears the port, the address and the direction; the check code keeps its text.
    EditComPort->clear();
    EditAddrCode->clear();
    cbbDirection->setCurrentIndex(-1);
}

void TFormConfig::BtnLogInClick()
{
    // Raw widget state is collected here. directionIndex is -1 when no direction has been chosen.
    ConfigDialogInput in;
    in.host = RzEditHost->text();
    in.gate = CheckBox->isChecked();
    in.comPort = EditComPort->text();
    in.addrCode = EditAddrCode->text();
    in.directionIndex = cbbDirection->currentIndex();
    in.checkCode = EditCheckCode->text();
    const QString message = checkConfigDialog(in, m_cfg);
    if (!message.isEmpty()) {
        // Refused input ends here: there is no connection attempt and nothing is written.
        refuse(message);
        return;
    }
    // Connecting comes before writing, so a server that cannot be reached is never saved to the
    // file.
    if (!connectOrTell(m_cfg.Server))
        return;
    if (!writeSignInConfig(m_path, m_cfg)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    // Reached only after the input has passed, the server has connected and the file has been
    // written.
    succeed();
}

bool LoadConfig(SignInConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    // The file's path comes from the executable's directory.
    const QString path = signInConfigPath(exeDir);
    const vm::ConfigRead read = readSignInConfig(path, cfg);
    const bool start = vm::startFromConfig(read, cfg.Server, dm, [&] {
        // The dialog is built only if startFromConfig calls this lambda. exec runs it modally, and
        // its OKFlag becomes the lambda's answer.
        TFormConfig dialog(cfg, dm, path, prompter);
        dialog.exec();
        return dialog.OKFlag;
    });
    // The relay warning is given only when start-up goes ahead. It follows any dialog, so it
    // describes the settings finally in use.
    if (const QString problem = cfg.relayProblem(); start && !problem.isEmpty())
        prompter.warn(nullptr, problem);
    return start;
}

} // namespace signin
