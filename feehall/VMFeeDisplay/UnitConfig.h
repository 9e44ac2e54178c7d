#pragma once
#include "FeeDisplayConfig.h"

#include "SettingsDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace feedisplay {

// The settings dialog "参数配置". "取消", or closing it without the OK flag,
// ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    QLineEdit *edtTimes;
    QLineEdit *EditWidth;
    QLineEdit *EditHeight;
    QLineEdit *EditLines;
    QLineEdit *EditFontSize;
    QLineEdit *EditShowPageNum;
    QCheckBox *CbxCallSortNo;
    QPushButton *BtnLogIn;
    QPushButton *BtnCancel;

    void BtnLogInClick();

private:
    FeeDisplayConfig &m_cfg;
};

// Start-up loader, without a connection test: true when the board may start.
bool LoadConfig(FeeDisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace feedisplay
