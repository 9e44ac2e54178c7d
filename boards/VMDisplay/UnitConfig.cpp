/*
 * Builds the settings dialog and the start-up path that loads the board's configuration.
 * LoadConfig reads the board's file; when it is missing, unreadable or incomplete, it opens
 * TFormConfig. On OK the dialog checks the input with acceptConfigDialog, opens the data module,
 * writes the file and only then reports success. Leaving the dialog without success ends the
 * process inside askSettings, so LoadConfig returns false only from its final connection attempt.
 * The dialog edits the same DisplayConfig the caller passed in.
 */
#include "UnitConfig.h"

#include "ScreenSize.h"
#include "SubjectName.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>

namespace display {

namespace {
// Connects the data module with the board's settings; false after the message.
bool connectDataModule(DisplayConfig &cfg, vm::DbConnection &dm, vm::MessagePrompter &prompter, QWidget *owner)
{
    // The connection parameters are taken from cfg before opening. A failure is shown through the
    // prompter, with a null owner during start-up.
    SetDbConnectionParams(dm, cfg);
    try {
        dm.open();
        return true;
    } catch (const vm::DbError &) {
        prompter.warn(owner, kDbAccessFailed);
        return false;
    }
}
} // namespace

TFormConfig::TFormConfig(DisplayConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    cbSub1 = new QCheckBox(vm::subjectName(1), this);
    cbSub2 = new QCheckBox(vm::subjectName(2), this);
    cbSub3 = new QCheckBox(vm::subjectName(3), this);
    cbSub4 = new QCheckBox(vm::subjectName(4), this);
    cbHide = new QCheckBox(QStringLiteral("不显示车型"), this);
    cbShowTop = new QCheckBox(QStringLiteral("显示顶部提示"), this);
    // ShowTop starts checked. Its clicked handler writes m_cfg.ShowTop at once, before OK, and
    // fires only on user clicks, not on setChecked.
    cbShowTop->setChecked(true);
    cbDefineWindow = new QCheckBox(QStringLiteral("自定义窗口信息"), this);

    PanelWindow = new QWidget(this);
    // One validator serves all four edits and is owned by the dialog. It also accepts empty text,
    // so judging missing values is left to acceptConfigDialog.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto *windowForm = new QFormLayout(PanelWindow);
    EditWidth = new QLineEdit(PanelWindow);
    EditHeight = new QLineEdit(PanelWindow);
    EditLines = new QLineEdit(PanelWindow);
    EditFontSize = new QLineEdit(PanelWindow);
    for (QLineEdit *e : {EditWidth, EditHeight, EditLines, EditFontSize})
        e->setValidator(digitsOnly);
    windowForm->addRow(QStringLiteral("屏幕宽度："), EditWidth);
    windowForm->addRow(QStringLiteral("屏幕高度："), EditHeight);
    windowForm->addRow(QStringLiteral("显示行数："), EditLines);
    windowForm->addRow(QStringLiteral("字体大小："), EditFontSize);
    // The panel stays hidden until a custom window is chosen, and then the dialog grows from 234
    // to 334 pixels tall.
    PanelWindow->hide();

    auto *layout = new QVBoxLayout(this);
    auto *host = new QFormLayout;
    host->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(host);
    auto *subjects = new QHBoxLayout;
    for (QCheckBox *c : {cbSub1, cbSub2, cbSub3, cbSub4})
        subjects->addWidget(c);
    layout->addLayout(subjects);
    auto *options = new QHBoxLayout;
    for (QCheckBox *c : {cbHide, cbShowTop, cbDefineWindow})
        options->addWidget(c);
    layout->addLayout(options);
    layout->addWidget(PanelWindow);
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));
    setFixedSize(420, 234);

    connect(cbShowTop, &QCheckBox::clicked, this, [this](bool on) { m_cfg.ShowTop = on ? 1 : 0; });
    connect(cbDefineWindow, &QCheckBox::clicked, this, &TFormConfig::cbDefineWindowClick);
    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
}

void TFormConfig::setHost(const QString &host) { RzEditHost->setText(host); }

void TFormConfig::cbDefineWindowClick()
{
    // Each toggle first copies cfg into the check boxes. The subject and hide boxes are only ever
    // checked here, never cleared, while ShowTop follows cfg both ways.
    SetConfigControls();
    const bool custom = cbDefineWindow->isChecked();
    PanelWindow->setVisible(custom);
    setFixedSize(width(), custom ? 334 : 234);
}

void TFormConfig::SetConfigControls()
{
    const QString one = QStringLiteral("1");
    if (m_cfg.TestA == one)
        cbSub1->setChecked(true);
    if (m_cfg.TestB == one)
        cbSub2->setChecked(true);
    if (m_cfg.TestB1 == one)
        cbSub3->setChecked(true);
    if (m_cfg.TestC == one)
        cbSub4->setChecked(true);
    if (m_cfg.HideColumn == 1)
        cbHide->setChecked(true);
    cbShowTop->setChecked(m_cfg.ShowTop == 1);
    const bool custom = cbDefineWindow->isChecked();
    for (QLineEdit *e : {EditWidth, EditHeight, EditLines, EditFontSize}) {
        e->setEnabled(custom);
        // Turning the custom window off empties the four edits, so only empty values reach
        // acceptConfigDialog.
        if (!custom)
            e->clear();
    }
}

void TFormConfig::BtnLogInClick()
{
    ConfigDialogInput in;
    in.host = RzEditHost->text();
    in.sub1 = cbSub1->isChecked();
    in.sub2 = cbSub2->isChecked();
    in.sub3 = cbSub3->isChecked();
    in.sub4 = cbSub4->isChecked();
    in.hideColumn = cbHide->isChecked();
    in.showTop = cbShowTop->isChecked();
    in.customWindow = cbDefineWindow->isChecked();
    in.width = EditWidth->text();
    in.height = EditHeight->text();
    in.lines = EditLines->text();
    in.fontSize = EditFontSize->text();
    // A non-empty message goes to refuse, and nothing else is tried.
    const QString message = acceptConfigDialog(in, vm::primaryScreenSize(), m_cfg);
    if (!message.isEmpty()) {
        refuse(message);
        return;
    }
    // The file is written only after the data module has opened with the new settings. A failed
    // save is refused before succeed.
    if (!connectDataModule(m_cfg, m_dm, m_prompter, this))
        return;
    if (!writeDisplayConfig(m_path, m_cfg)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    succeed();
}

namespace {
bool askSettings(DisplayConfig &cfg, vm::DbConnection &dm, const QString &path, vm::MessagePrompter &prompter,
                 bool fillHost)
{
    TFormConfig dialog(cfg, dm, path, prompter);
    if (fillHost)
        dialog.setHost(cfg.Server);
    dialog.exec();
    // Without OKFlag, std::_Exit(0) ends the process at once, without running static destructors
    // or atexit handlers.
    if (!dialog.OKFlag)
        std::_Exit(0);
    return true;
}
} // namespace

bool LoadConfig(DisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = displayConfigPath(exeDir);
    // The data module was made from the site's shared file.
    switch (readDisplayConfig(path, vm::primaryScreenSize(), cfg, dm.settings().port)) {
    case ConfigReadResult::Missing:
        // A missing file opens the dialog with an empty host. An unreadable or incomplete file
        // fills the host from the Server value that was read.
        return askSettings(cfg, dm, path, prompter, false);
    case ConfigReadResult::Unreadable:
    case ConfigReadResult::Incomplete:
        return askSettings(cfg, dm, path, prompter, true);
    case ConfigReadResult::Ready:
        break;
    }
    return connectDataModule(cfg, dm, prompter, nullptr);
}

} // namespace display
