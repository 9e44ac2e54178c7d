/*
 * The kiosk's one-field settings dialog and its start-up loader. ButtonOKClick passes the host to
 * acceptConfigDialog and calls succeed only when accepted approves the outcome. LoadConfig reads
 * the file, then hands the read result and server to startFromConfig along with a callback that
 * shows the dialog and returns its OK flag.
 */
#include "UnitConfig.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace feesort {

TFormConfig::TFormConfig(vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
{
    RzEditHost = new QLineEdit(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(), 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(form);
    layout->addLayout(buttonRow(ButtonOK, ButtonCancel));
    setFixedSize(360, 150);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
}

void TFormConfig::ButtonOKClick()
{
    // Reset first, so a refused click leaves false the flag that LoadConfig's callback returns.
    OKFlag = false;
    if (accepted(acceptConfigDialog(RzEditHost->text(), m_dm, m_path)))
        succeed();
}

bool LoadConfig(vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter, const QString &program)
{
    const QString path = feeSortConfigPath(exeDir, program);
    QString server;
    const vm::ConfigRead read = readFeeSortConfig(path, server);
    const bool noServerEnds = true;
    return vm::startFromConfig(
        read, server, dm,
        [&] {
            TFormConfig dialog(dm, path, prompter);
            // Always prefilled; a failed read leaves the server empty, so the field then starts
            // blank.
            dialog.RzEditHost->setText(server);
            dialog.exec();
            return dialog.OKFlag;
        },
        noServerEnds);
}

} // namespace feesort
