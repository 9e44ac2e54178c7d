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

namespace feedisplay {

namespace {
QSize screenSize()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(800, 600);
}
} // namespace

TFormConfig::TFormConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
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
    edtTimes = new QLineEdit(this);
    EditWidth = new QLineEdit(this);
    EditHeight = new QLineEdit(this);
    EditLines = new QLineEdit(this);
    EditFontSize = new QLineEdit(this);
    EditShowPageNum = new QLineEdit(this);
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit *e : {edtTimes, EditWidth, EditHeight, EditLines, EditFontSize, EditShowPageNum})
        e->setValidator(digitsOnly);
    CbxCallSortNo = new QCheckBox(QStringLiteral("是"), this);
    BtnLogIn = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址："), RzEditHost);
    form->addRow(QStringLiteral("呼叫次数："), edtTimes);
    form->addRow(QStringLiteral("屏幕宽度："), EditWidth);
    form->addRow(QStringLiteral("屏幕高度："), EditHeight);
    form->addRow(QStringLiteral("显示行数："), EditLines);
    form->addRow(QStringLiteral("字体大小："), EditFontSize);
    form->addRow(QStringLiteral("显示页数："), EditShowPageNum);
    form->addRow(QStringLiteral("呼叫缴费序号："), CbxCallSortNo);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnLogIn);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    setFixedSize(360, 330);

    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormConfig::reject);
}

void TFormConfig::BtnLogInClick()
{
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), edtTimes->text(),    EditWidth->text(),      EditHeight->text(),
                               EditLines->text(),  EditFontSize->text(), EditShowPageNum->text(), CbxCallSortNo->isChecked()};
    const QString message = acceptConfigDialog(in, m_path, m_cfg, m_dm);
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

bool LoadConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = feeDisplayConfigPath(exeDir);
    const ConfigRead read = readFeeDisplayConfig(path, screenSize(), cfg);
    if (read == ConfigRead::Ready) {
        dm.settings().server = cfg.Server;
        return true;
    }
    if (read != ConfigRead::NoServer)
        dm.close();
    TFormConfig dialog(cfg, dm, path, prompter);
    if (read != ConfigRead::Missing) {
        dialog.RzEditHost->setText(cfg.Server);
        dialog.edtTimes->setText(QString::number(cfg.CallTimes));
    }
    dialog.exec();
    return dialog.OKFlag;
}

} // namespace feedisplay
