/*
 * Builds the status board's settings dialog and the start-up loader that shows it. The width,
 * height and font fields take digits only and are enabled only while the custom-window box is
 * checked. OK collects the fields into a ConfigDialogInput and leaves the checks, the server
 * change and the write to acceptConfigDialog. LoadConfig reads the file first and lets
 * startFromConfig decide whether the dialog is needed.
 */
#include "UnitConfig.h"

#include "ScreenSize.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace status {

TFormConfig::TFormConfig(StatusConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    cbDefineWindow = new QCheckBox(QStringLiteral("自定义窗口信息"), this);
    PanelScreenMsg = new QWidget(this);
    EditWidth = new QLineEdit(PanelScreenMsg);
    EditHeight = new QLineEdit(PanelScreenMsg);
    EditFontSize = new QLineEdit(PanelScreenMsg);
    // One validator serves all three fields; "[0-9]*" accepts empty text, which the accept checks
    // reject for width and height.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto *panel = new QFormLayout(PanelScreenMsg);
    panel->addRow(QStringLiteral("屏幕宽度："), EditWidth);
    panel->addRow(QStringLiteral("屏幕高度："), EditHeight);
    panel->addRow(QStringLiteral("字体大小："), EditFontSize);
    for (QLineEdit *e : {EditWidth, EditHeight, EditFontSize}) {
        e->setValidator(digitsOnly);
        e->setEnabled(false);
    }
    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    layout->addWidget(cbDefineWindow);
    layout->addWidget(PanelScreenMsg);
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));
    setFixedSize(340, 240);

    connect(cbDefineWindow, &QCheckBox::toggled, this, &TFormConfig::cbDefineWindowClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
}

void TFormConfig::cbDefineWindowClick()
{
    const bool custom = cbDefineWindow->isChecked();
    for (QLineEdit *e : {EditWidth, EditHeight, EditFontSize}) {
        e->setEnabled(custom);
        // Unchecking empties the fields, so checking the box again starts from blank entries.
        if (!custom)
            e->clear();
    }
}

void TFormConfig::BtnLogInClick()
{
    // Cleared first, so a refused attempt leaves the flag false.
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), cbDefineWindow->isChecked(), EditWidth->text(), EditHeight->text(),
                               EditFontSize->text()};
    const QString message = acceptConfigDialog(in, vm::primaryScreenSize(), m_path, m_cfg, m_dm);
    if (!message.isEmpty()) {
        // The dialog stays open and shows the message.
        refuse(message);
        return;
    }
    succeed();
}

bool LoadConfig(StatusConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = statusConfigPath(exeDir);
    const vm::ConfigRead read = readStatusConfig(path, vm::primaryScreenSize(), cfg);
    // The lambda runs only if startFromConfig calls it; the dialog opens with the server read from
    // the file and reports its OK flag.
    return vm::startFromConfig(read, cfg.Server, dm, [&] {
        TFormConfig dialog(cfg, dm, path, prompter);
        dialog.RzEditHost->setText(cfg.Server);
        dialog.exec();
        return dialog.OKFlag;
    });
}

} // namespace status
