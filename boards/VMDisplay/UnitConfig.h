#pragma once
#include "DisplayConfig.h"

#include "SettingsDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace display {

// The settings dialog "参数配置". "取消", or closing it without the OK flag,
// ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(DisplayConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    void setHost(const QString &host);

    QLineEdit *RzEditHost;
    QCheckBox *cbSub1, *cbSub2, *cbSub3, *cbSub4;
    QCheckBox *cbHide, *cbShowTop, *cbDefineWindow;
    QWidget *PanelWindow;
    QLineEdit *EditWidth, *EditHeight, *EditLines, *EditFontSize;
    QPushButton *BtnLogIn, *BtnCancel;

private:
    void BtnLogInClick();
    void SetConfigControls();
    void cbDefineWindowClick();

    DisplayConfig &m_cfg;
};

// Start-up loader: reads the board's file (or asks for the settings) and
// connects the data module. False: the program ends without a window.
bool LoadConfig(DisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace display
