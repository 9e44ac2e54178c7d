/*
 * Carries what every settings dialog shares: references to the connection and the prompter, the
 * settings path, and a cancel policy fixed at construction. A derived dialog builds its rows with
 * heading and buttonRow and checks entries with refuse, connectOrTell and accepted. It ends a good
 * "确定" with succeed, which raises OKFlag before accepting, so a later reject never ends the
 * process.
 */
#include "SettingsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

namespace vm {

SettingsDialog::SettingsDialog(DbConnection &dm, QString path, MessagePrompter &prompter, Cancel cancel,
                               QWidget *parent)
    : TFormBaseForm(parent)
    , m_dm(dm)
    , m_path(std::move(path))
    , m_prompter(prompter)
    , m_cancel(cancel)
{
    setWindowTitle(QStringLiteral("参数配置"));
    // The base constructor maximises the window; this clears that state again.
    setWindowState(windowState() & ~Qt::WindowMaximized);
}

void SettingsDialog::reject()
{
    // Only a cancel made before any successful "确定" ends the process. std::_Exit runs no
    // destructors or exit handlers.
    if (!OKFlag && m_cancel == Cancel::EndsProcess)
        std::_Exit(0);
    TFormBaseForm::reject();
}

QLabel *SettingsDialog::heading()
{
    auto *title = new QLabel(QStringLiteral("参数配置"), this);
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    return title;
}

QHBoxLayout *SettingsDialog::buttonRow(QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("确定"), this);
    cancel = new QPushButton(QStringLiteral("取消"), this);
    // Only "取消" is connected here; the caller wires "确定" to its own checks.
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    // Returned without a parent; the caller puts it in its own layout.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void SettingsDialog::refuse(const QString &message, QWidget *field)
{
    m_prompter.warn(this, message);
    if (field)
        field->setFocus();
}

bool SettingsDialog::connectOrTell(const QString &host)
{
    if (connectServer(m_dm, host))
        return true;
    m_prompter.show(this, QStringLiteral("提示"), kServerConnectFailed, MessagePrompter::Icon::None);
    return false;
}

bool SettingsDialog::accepted(const ConfigAccept &answer)
{
    if (answer.message.isEmpty())
        return true;
    m_prompter.show(this, QStringLiteral("提示"), answer.message,
                    answer.warningIcon ? MessagePrompter::Icon::Warning : MessagePrompter::Icon::None);
    return false;
}

void SettingsDialog::succeed()
{
    // Set before accept(), since the flag is what callers read afterwards.
    OKFlag = true;
    accept();
}

} // namespace vm
