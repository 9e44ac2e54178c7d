#include "UnitConfig.h"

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
    const QString names[] = {QStringLiteral("理论考试"), QStringLiteral("科目二"), QStringLiteral("科目三"),
                             QStringLiteral("安全文明考试")};
    auto *subjects = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        cbSub[i] = new QCheckBox(names[i], this);
        cbSub[i]->setChecked(m_cfg.Sub[i] == QStringLiteral("1"));
        subjects->addWidget(cbSub[i]);
    }
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    form->addRow(QStringLiteral("考 试 科 目："), subjects);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    setFixedSize(460, 160);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::ButtonOKClick()
{
    OKFlag = false;
    const QString host = RzEditHost->text();
    const std::array<bool, 4> ticked{cbSub[0]->isChecked(), cbSub[1]->isChecked(), cbSub[2]->isChecked(),
                                     cbSub[3]->isChecked()};
    const QString message = checkConfigDialog(host, ticked, m_cfg);
    if (!message.isEmpty()) {
        m_prompter.warn(this, message);
        return;
    }
    m_dm.close();
    m_dm.settings().server = host;
    try {
        m_dm.open();
    } catch (const vm::DbError &) {
        m_prompter.show(this, QStringLiteral("提示"), QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"),
                        vm::MessagePrompter::Icon::None);
        return;
    }
    m_cfg.Server = host;
    writeExamConfig(m_path, host, m_cfg);
    OKFlag = true;
    accept();
}

namespace {
bool askSettings(ExamConfig &cfg, vm::DbConnection &dm, const QString &path, vm::MessagePrompter &prompter,
                 const QString &host)
{
    TFormConfig dialog(cfg, dm, path, prompter);
    dialog.RzEditHost->setText(host);
    dialog.exec();
    return dialog.OKFlag;
}
} // namespace

bool LoadConfig(ExamConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = examConfigPath(exeDir);
    switch (readExamConfig(path, cfg)) {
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

} // namespace examverify
