#pragma once
#include "FeeWindowConfig.h"

#include "SettingsDialog.h"

#include <QLineEdit>

class QCheckBox;
class QPushButton;

namespace feewindow {

// A number edit: digits and a decimal point only (no sign keys); a click
// selects its whole text.
class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The settings dialog "参数配置": server, window number and the subjects served,
// tested by claiming the window. "取消" ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(vm::DbConnection &dm, WindowConfig &cfg, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    NumericEdit *edtWindowNum;
    QCheckBox *cbSub1, *cbSub2, *cbSub3;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    WindowConfig &m_cfg;
};

// Start-up loader: true when the window is claimed and the program may start.
bool LoadConfig(vm::DbConnection &dm, WindowConfig &cfg, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace feewindow
