#include "UnitConfig.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

namespace status {

namespace {
QSize screenSize()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(800, 600);
}
} // namespace

TFormConfig::TFormConfig(StatusConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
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
    cbDefineWindow = new QCheckBox(QStringLiteral("自定义窗口信息"), this);
    PanelScreenMsg = new QWidget(this);
    EditWidth = new QLineEdit(PanelScreenMsg);
    EditHeight = new QLineEdit(PanelScreenMsg);
    EditFontSize = new QLineEdit(PanelScreenMsg);
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto *panel = new QFormLayout(PanelScreenMsg);
    panel->addRow(QStringLiteral("屏幕宽度："), EditWidth);
    panel->addRow(QStringLiteral("屏幕高度："), EditHeight);
    panel->addRow(QStringLiteral("字体大小："), EditFontSize);
    for (QLineEdit *e : {EditWidth, EditHeight, EditFontSize}) {
        e->setValidator(digitsOnly);
        e->setEnabled(false);
    }
    BtnLogIn = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(cbDefineWindow);
    layout->addWidget(PanelScreenMsg);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLogIn);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    setFixedSize(340, 240);

    connect(cbDefineWindow, &QCheckBox::toggled, this, &TFormConfig::cbDefineWindowClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::cbDefineWindowClick()
{
    const bool custom = cbDefineWindow->isChecked();
    for (QLineEdit *e : {EditWidth, EditHeight, EditFontSize}) {
        e->setEnabled(custom);
        if (!custom)
            e->clear();
    }
}

void TFormConfig::BtnLogInClick()
{
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), cbDefineWindow->isChecked(), EditWidth->text(), EditHeight->text(),
                               EditFontSize->text()};
    const QString message = acceptConfigDialog(in, screenSize(), m_path, m_cfg, m_dm);
    if (!message.isEmpty()) {
        m_prompter.warn(this, message);
        return;
    }
    OKFlag = true;
    accept();
}

void TFormConfig::reject()
{
    if (!OKFlag)
        std::_Exit(0);
    vm::TFormBaseForm::reject();
}

bool LoadConfig(StatusConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = statusConfigPath(exeDir);
    const ConfigRead read = readStatusConfig(path, screenSize(), cfg);
    if (read == ConfigRead::Ready) {
        dm.settings().server = cfg.Server;
        return true;
    }
    if (read != ConfigRead::NoServer)
        dm.close();
    TFormConfig dialog(cfg, dm, path, prompter);
    dialog.RzEditHost->setText(cfg.Server);
    dialog.exec();
    return dialog.OKFlag;
}

} // namespace status
