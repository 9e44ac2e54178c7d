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

#include <cstdlib>

namespace feewindow {

NumericEdit::NumericEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
}

void NumericEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    selectAll();
}

TFormConfig::TFormConfig(vm::DbConnection &dm, WindowConfig &cfg, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_dm(dm)
    , m_cfg(cfg)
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
    edtWindowNum = new NumericEdit(this);
    cbSub1 = new QCheckBox(QStringLiteral("科目一"), this);
    cbSub2 = new QCheckBox(QStringLiteral("科目二"), this);
    cbSub3 = new QCheckBox(QStringLiteral("科目三"), this);
    for (QCheckBox *c : {cbSub1, cbSub2, cbSub3})
        c->setChecked(true);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    RzEditHost->setText(m_cfg.Server);
    edtWindowNum->setText(QString::number(m_cfg.WindowNum));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    form->addRow(QStringLiteral("缴费窗口号："), edtWindowNum);
    auto *subjects = new QHBoxLayout;
    for (QCheckBox *c : {cbSub1, cbSub2, cbSub3})
        subjects->addWidget(c);
    form->addRow(QStringLiteral("缴费科目号："), subjects);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    setFixedSize(380, 210);

    connect(ButtonOK, &QPushButton::clicked, this, &TFormConfig::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::showEvent(QShowEvent *event)
{
    vm::TFormBaseForm::showEvent(event);
    if (!event->spontaneous() && m_cfg.pcId.isEmpty())
        m_cfg.pcId = vm::GetMacAddress();
}

void TFormConfig::ButtonOKClick()
{
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), edtWindowNum->text(), cbSub1->isChecked(), cbSub2->isChecked(),
                               cbSub3->isChecked()};
    const ConfigAccept result = acceptConfigDialog(in, m_dm, m_path, m_cfg);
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
