#include "UnitConfig.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>

namespace entrance {

TFormConfig::TFormConfig(EntranceConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_cfg(cfg)
    , m_dm(dm)
    , m_path(std::move(path))
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("参数配置"));
    setWindowState(windowState() & ~Qt::WindowMaximized);
    auto *title = new QLabel(QStringLiteral("参数配置"), this);
    QFont tf = title->font();
    tf.setPointSize(14);
    tf.setBold(true);
    title->setFont(tf);

    RzEditHost = new QLineEdit(this);

    cbGate = new QCheckBox(QStringLiteral("闸机配置"), this);
    m_gateGroup = new QWidget(this);
    // Digits and Backspace only, at most two characters.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this);
    auto *gate = new QFormLayout(m_gateGroup);
    EditPort = new QLineEdit(m_gateGroup);
    EditJQH = new QLineEdit(m_gateGroup);
    EditNo = new QLineEdit(m_gateGroup);
    EditDelay = new QLineEdit(QStringLiteral("10"), m_gateGroup);
    for (QLineEdit *e : {EditPort, EditJQH, EditNo, EditDelay}) {
        e->setMaxLength(2);
        e->setValidator(digits);
    }
    gate->addRow(QStringLiteral("电脑串口号："), EditPort);
    gate->addRow(QStringLiteral("地址编号："), EditJQH);
    gate->addRow(QStringLiteral("继电器编号："), EditNo);
    gate->addRow(QStringLiteral("继电器延时："), EditDelay);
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
    for (int i = 0; i < 4; ++i) {
        EditKCDM[i] = new QLineEdit(m_bookingGroup);
        booking->addWidget(new QLabel(subjects[i], m_bookingGroup), 3 + i / 2, (i % 2) * 2);
        booking->addWidget(EditKCDM[i], 3 + i / 2, (i % 2) * 2 + 1);
    }
    m_bookingGroup->setEnabled(false);

    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(cbGate);
    layout->addWidget(m_gateGroup);
    layout->addWidget(cbCheckYY);
    layout->addWidget(m_bookingGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(cbGate, &QCheckBox::clicked, this, &TFormConfig::cbGateClick);
    connect(cbCheckYY, &QCheckBox::clicked, this, &TFormConfig::cbCheckYYClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormConfig::reject);
    FormShow();
}

void TFormConfig::FormShow()
{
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
    OKFlag = false;
    const ConfigDialogInput in = fields();
    const ConfigCheck check = checkConfigDialog(in, m_cfg);
    if (!check.message.isEmpty()) {
        m_prompter.warn(this, check.message);
        if (check.focus == ConfigField::Jkxlh)
            EditJKXLH->setFocus();
        else if (check.focus == ConfigField::Qqlx)
            EditQQLX->setFocus();
        return;
    }
    m_dm.close();
    m_dm.settings().server = in.host;
    try {
        m_dm.open();
    } catch (const vm::DbError &) {
        m_prompter.show(this, QStringLiteral("提示"), QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"),
                        vm::MessagePrompter::Icon::None);
        return;
    }
    m_cfg.Server = in.host;
    writeEntranceConfig(m_path, in, m_cfg);
    OKFlag = true;
    accept();
}

void TFormConfig::reject()
{
    if (OKFlag) {
        vm::TFormBaseForm::reject();
        return;
    }
    std::_Exit(0);
}

namespace {
bool askSettings(EntranceConfig &cfg, vm::DbConnection &dm, const QString &path, vm::MessagePrompter &prompter,
                 const QString &host)
{
    TFormConfig dialog(cfg, dm, path, prompter);
    dialog.RzEditHost->setText(host);
    dialog.exec();
    return dialog.OKFlag;
}
} // namespace

bool LoadConfig(EntranceConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = entranceConfigPath(exeDir);
    switch (readEntranceConfig(path, cfg)) {
    case ConfigReadResult::Missing:
        dm.close();
        return askSettings(cfg, dm, path, prompter, QString());
    case ConfigReadResult::Unreadable:
        dm.close();
        return askSettings(cfg, dm, path, prompter, cfg.Server);
    case ConfigReadResult::EmptyServer:
        return askSettings(cfg, dm, path, prompter, QString());
    case ConfigReadResult::Ready:
        break;
    }
    dm.settings().server = cfg.Server;
    return true;
}

} // namespace entrance
