/*
 * The fee board's settings dialog and its start-up loader. The constructor builds eight inputs in
 * a form above the button row and wires the OK button. BtnLogInClick hands every input text, with
 * the primary screen's size, to acceptConfigDialog. LoadConfig first reads the file into cfg, then
 * lets startFromConfig decide whether the dialog is shown, and returns the dialog's OK flag when
 * it is.
 */
#include "UnitConfig.h"

#include "ScreenSize.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace feedisplay {

TFormConfig::TFormConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                         QWidget *parent)
    : vm::SettingsDialog(dm, std::move(path), prompter, Cancel::EndsProcess, parent)
    , m_cfg(cfg)
{
    RzEditHost = new QLineEdit(this);
    edtTimes = new QLineEdit(this);
    EditWidth = new QLineEdit(this);
    EditHeight = new QLineEdit(this);
    EditLines = new QLineEdit(this);
    EditFontSize = new QLineEdit(this);
    EditShowPageNum = new QLineEdit(this);
    // One validator serves the six numeric fields but not the server field. The pattern also
    // matches empty text, so a blank field still reaches acceptConfigDialog as an empty string,
    // and a minus sign or decimal point cannot be typed.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit *e : {edtTimes, EditWidth, EditHeight, EditLines, EditFontSize, EditShowPageNum})
        e->setValidator(digitsOnly);
    CbxCallSortNo = new QCheckBox(QStringLiteral("是"), this);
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
    layout->addLayout(buttonRow(BtnLogIn, BtnCancel));
    setFixedSize(360, 330);

    connect(BtnLogIn, &QPushButton::clicked, this, &TFormConfig::BtnLogInClick);
}

void TFormConfig::BtnLogInClick()
{
    // Cleared first so a refused attempt leaves the flag false; LoadConfig returns this flag after
    // exec.
    OKFlag = false;
    const ConfigDialogInput in{RzEditHost->text(), edtTimes->text(),    EditWidth->text(),      EditHeight->text(),
                               EditLines->text(),  EditFontSize->text(), EditShowPageNum->text(), CbxCallSortNo->isChecked()};
    const QString message = acceptConfigDialog(in, vm::primaryScreenSize(), m_path, m_cfg, m_dm);
    // A non-empty message keeps the dialog open with that message; only an empty one counts as
    // success.
    if (!message.isEmpty()) {
        refuse(message);
        return;
    }
    succeed();
}

bool LoadConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter)
{
    const QString path = feeDisplayConfigPath(exeDir);
    const vm::ConfigRead read = readFeeDisplayConfig(path, vm::primaryScreenSize(), cfg);
    return vm::startFromConfig(read, cfg.Server, dm, [&] {
        TFormConfig dialog(cfg, dm, path, prompter);
        // When the file is missing, the server and call-count fields open blank; the other inputs
        // are never prefilled here.
        if (read != vm::ConfigRead::Missing) {
            dialog.RzEditHost->setText(cfg.Server);
            dialog.edtTimes->setText(QString::number(cfg.CallTimes));
        }
        dialog.exec();
        return dialog.OKFlag;
    });
}

} // namespace feedisplay
