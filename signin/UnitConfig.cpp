#include "UnitConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>

namespace signin {

TFormConfig::TFormConfig(SignInConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_path(std::move(path))
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("参数配置"));
    setWindowState(windowState() & ~Qt::WindowMaximized);

    RzEditHost = new QLineEdit(this);
    CheckBox = new QCheckBox(QStringLiteral("闸机配置"), this);
    GroupBox = new QGroupBox(this);
    GroupBox->setEnabled(false);
    EditComPort = new QLineEdit(GroupBox);
    EditComPort->setMaxLength(1);
    EditComPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-6]?")), this));
    EditAddrCode = new QLineEdit(GroupBox);
    EditAddrCode->setMaxLength(2);
    cbbDirection = new QComboBox(GroupBox);
    cbbDirection->addItems({QStringLiteral("左开闸"), QStringLiteral("右开闸")});
    cbbDirection->setCurrentIndex(-1);
    EditCheckCode = new QLineEdit(GroupBox);
    EditCheckCode->setMaxLength(2);
    auto *gate = new QFormLayout(GroupBox);
    gate->addRow(QStringLiteral("电脑串口号："), EditComPort);
    gate->addRow(QStringLiteral("闸机地址码："), EditAddrCode);
    gate->addRow(QStringLiteral("闸机开闸方向："), cbbDirection);
    gate->addRow(QStringLiteral("闸机校验码："), EditCheckCode);

    BtnLogIn = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(CheckBox);
    layout->addWidget(GroupBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLogIn);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    RzEditHost->setText(m_cfg.Server);
    connect(CheckBox, &QCheckBox::clicked, this, &TFormConfig::CheckBoxClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    FormShow();
}

void TFormConfig::FormShow()
{
    if (!m_cfg.gateConfigured())
        return;
    CheckBox->setChecked(true);
    GroupBox->setEnabled(true);
    EditComPort->setText(m_cfg.ComPort);
    EditAddrCode->setText(m_cfg.AddrCode);
    cbbDirection->setCurrentIndex(m_cfg.Direction.toInt());
    EditCheckCode->setText(m_cfg.CheckCode);
}

void TFormConfig::CheckBoxClick()
{
    const bool on = CheckBox->isChecked();
    GroupBox->setEnabled(on);
    if (on)
        return;
    EditComPort->clear();
    EditAddrCode->clear();
    cbbDirection->setCurrentIndex(-1);
}

void TFormConfig::BtnLogInClick()
{
    ConfigDialogInput in;
    in.host = RzEditHost->text();
    in.gate = CheckBox->isChecked();
    in.comPort = EditComPort->text();
    in.addrCode = EditAddrCode->text();
    in.directionIndex = cbbDirection->currentIndex();
    in.checkCode = EditCheckCode->text();
    const QString message = checkConfigDialog(in, m_cfg);
    if (!message.isEmpty()) {
        m_prompter.warn(this, message);
        return;
    }
    if (!connectServer(m_dm, m_cfg.Server)) {
        m_prompter.show(this, QStringLiteral("提示"), kConnectFailed, vm::MessagePrompter::Icon::None);
        return;
    }
    writeSignInConfig(m_path, m_cfg);
    m_ok = true;
    accept();
}

void TFormConfig::reject()
{
    if (!m_ok)
        std::_Exit(0);
    vm::TFormBaseForm::reject();
}

bool LoadConfig(SignInConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = signInConfigPath(exeDir);
    const ConfigRead read = readSignInConfig(path, cfg);
    if (read == ConfigRead::Ready) {
        dm.settings().server = cfg.Server;
        return true;
    }
    if (read == ConfigRead::Missing)
        dm.close();
    TFormConfig dialog(cfg, dm, path, prompter);
    dialog.exec();
    return dialog.okFlag();
}

} // namespace signin
