#pragma once
#include "StatusConfig.h"

#include "SettingsDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace status {

// The settings dialog "参数配置". "取消", or closing it without the OK flag,
// ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(StatusConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    QCheckBox *cbDefineWindow;
    QWidget *PanelScreenMsg;
    QLineEdit *EditWidth;
    QLineEdit *EditHeight;
    QLineEdit *EditFontSize;
    QPushButton *BtnLogIn;
    QPushButton *BtnCancel;

    void BtnLogInClick();
    void cbDefineWindowClick();

private:
    StatusConfig &m_cfg;
};

// Start-up loader, without a connection test: true when the board may start.
bool LoadConfig(StatusConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace status
