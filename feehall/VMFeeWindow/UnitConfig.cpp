/*
 * Runs the start-up check and the settings dialog behind it. LoadConfig asks checkStart first, and
 * only when the window is not ready does it show the check's message, if any, and run TFormConfig
 * modally. The dialog starts from the stored WindowConfig. Its OK button passes the edited fields
 * to acceptConfigDialog, and the dialog's OKFlag becomes LoadConfig's result.
 */
#include "UnitConfig.h"

#include "PcIdentity.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace feewindow {

NumericEdit::NumericEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Accepts digits with at most one point, each side optional, so "12", "1.5", "." and the empty
    // text all pass; a sign or a second point is refused.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
}

void NumericEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    // The base handling places the cursor first, and the whole text is then selected, so a click
    // or a drag always ends with everything selected.
    selectAll();
}

TFormConfig::TFormConfig(vm::DbConnection &dm, WindowConfig &cfg, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    edtWindowNum = new NumericEdit(this);
    cbSub1 = new QCheckBox(QStringLiteral("科目一"), this);
    cbSub2 = new QCheckBox(QStringLiteral("科目二"), this);
    cbSub3 = new QCheckBox(QStringLiteral("科目三"), this);
    // The stored subjects: a dialog confirmed untouched must keep them.
    cbSub1->setChecked(m_cfg.subject & 1);
    // Each box is one bit of subject: for example subject 5 checks 科目一 and 科目三.
    cbSub2->setChecked(m_cfg.subject & 2);
    cbSub3->setChecked(m_cfg.subject & 4);
    RzEditHost->setText(m_cfg.Server);
    edtWindowNum->setText(QString::number(m_cfg.WindowNum));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(), 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    form->addRow(QStringLiteral("缴费窗口号："), edtWindowNum);
    auto *subjects = new QHBoxLayout;
    for (QCheckBox *c : {cbSub1, cbSub2, cbSub3})
        subjects->addWidget(c);
    form->addRow(QStringLiteral("缴费科目号："), subjects);
    layout->addLayout(form);
    layout->addLayout(buttonRow(ButtonOK, ButtonCancel));
    setFixedSize(380, 210);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
}

void TFormConfig::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    // pcId is filled only on shows the program makes, not ones from the window system, and only
    // while it is still empty.
    if (!event->spontaneous() && m_cfg.pcId.isEmpty())
        m_cfg.pcId = vm::GetMacAddress();
}

void TFormConfig::ButtonOKClick()
{
    // Cleared before each try, so an OK that is not accepted leaves LoadConfig's result false.
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), edtWindowNum->text(), cbSub1->isChecked(), cbSub2->isChecked(),
                               cbSub3->isChecked()};
    if (accepted(acceptConfigDialog(in, m_dm, m_path, m_cfg)))
        succeed();
}

bool LoadConfig(vm::DbConnection &dm, WindowConfig &cfg, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = windowConfigPath(exeDir);
    const StartCheck check = checkStart(dm, path, cfg);
    if (check.ready)
        return true;
    if (!check.message.isEmpty())
        prompter.warn(nullptr, check.message);
    TFormConfig dialog(dm, cfg, path, prompter);
    dialog.exec();
    return dialog.OKFlag;
}

} // namespace feewindow
