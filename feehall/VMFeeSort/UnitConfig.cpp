#include "UnitConfig.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace feesort {

TFormConfig::TFormConfig(vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter, QWidget *parent)
    : vm::TFormBaseForm(parent)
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
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    setFixedSize(360, 150);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::ButtonOKClick()
{
    OKFlag = false;
    const ConfigAccept result = acceptConfigDialog(RzEditHost->text(), m_dm, m_path);
    if (!result.message.isEmpty()) {
        m_prompter.show(this, QStringLiteral("提示"), result.message,
                        result.warningIcon ? vm::MessagePrompter::Icon::Warning : vm::MessagePrompter::Icon::None);
        return;
    }
    OKFlag = true;
    accept();
}

void TFormConfig::reject()
{
    std::_Exit(0);
}

namespace {
bool askSettings(vm::DbConnection &dm, const QString &path, vm::MessagePrompter &prompter, const QString &host)
{
    dm.close();
    TFormConfig dialog(dm, path, prompter);
    dialog.RzEditHost->setText(host);
    dialog.exec();
    return dialog.OKFlag;
}
} // namespace

bool LoadConfig(vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter, const QString &program)
{
    const QString path = feeSortConfigPath(exeDir, program);
    QString server;
    switch (readFeeSortConfig(path, server)) {
    case ConfigRead::Missing:
    case ConfigRead::Unreadable:
        return askSettings(dm, path, prompter, server);
    case ConfigRead::NoServer:
        return false;
    case ConfigRead::Ready:
        break;
    }
    dm.settings().server = server;
    return true;
}

} // namespace feesort
