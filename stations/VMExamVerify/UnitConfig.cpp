/*
 * Builds the settings dialog for the server address and the four exam subjects, and runs it at
 * start-up when vm::startFromConfig calls for it. Each subject box is seeded from the matching Sub
 * entry of the config. The OK handler checks the input and tries the connection before it writes
 * the host into the config and the file. LoadConfig reads the file and passes a callback that
 * opens the dialog and reports its OKFlag.
 */
#include "UnitConfig.h"

#include "SubjectName.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace examverify {

TFormConfig::TFormConfig(ExamConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::ClosesDialog, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    auto *subjects = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        cbSub[i] = new QCheckBox(vm::subjectName(i + 1), this);
        // A subject is ticked only when its stored value is exactly "1"; an empty or any other
        // value leaves it unticked.
        cbSub[i]->setChecked(m_cfg.Sub[i] == QStringLiteral("1"));
        subjects->addWidget(cbSub[i]);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(), 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    form->addRow(QStringLiteral("考 试 科 目："), subjects);
    layout->addLayout(form);
    layout->addLayout(buttonRow(ButtonOK, ButtonCancel));
    setFixedSize(460, 160);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
}

void TFormConfig::ButtonOKClick()
{
    // Cleared first so that every refusing path below returns with OKFlag false, which
    // LoadConfig's callback passes on as not accepted.
    OKFlag = false;
    const QString host = RzEditHost->text();
    const std::array<bool, 4> ticked{cbSub[0]->isChecked(), cbSub[1]->isChecked(), cbSub[2]->isChecked(),
                                     cbSub[3]->isChecked()};
    const QString message = checkConfigDialog(host, ticked, m_cfg);
    if (!message.isEmpty()) {
        refuse(message);
        return;
    }
    if (!connectOrTell(host))
        return;
    // The host reaches the config only after the field check and the connection test have both
    // passed.
    m_cfg.Server = host;
    if (!writeExamConfig(m_path, host, m_cfg)) {
        refuse(vm::kSettingsNotSaved);
        return;
    }
    succeed();
}

bool LoadConfig(ExamConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = examConfigPath(exeDir);
    const vm::ConfigRead read = readExamConfig(path, cfg);
    return vm::startFromConfig(read, cfg.Server, dm, [&] {
        TFormConfig dialog(cfg, dm, path, prompter);
        // The address box is prefilled with the stored server only when the file was Unreadable;
        // every other outcome starts it empty.
        dialog.RzEditHost->setText(read == vm::ConfigRead::Unreadable ? cfg.Server : QString());
        dialog.exec();
        return dialog.OKFlag;
    });
}

} // namespace examverify
