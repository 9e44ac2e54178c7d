#pragma once
#include "SignInConfig.h"

#include "SettingsDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace signin {

// The settings dialog "参数配置": the server and, optionally, the serial gate
// relay. "取消" (and Esc) ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(SignInConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    void FormShow();
    void CheckBoxClick();
    void BtnLogInClick();

    QLineEdit *RzEditHost;
    QCheckBox *CheckBox;
    QGroupBox *GroupBox;
    QLineEdit *EditComPort;
    QLineEdit *EditAddrCode;
    QComboBox *cbbDirection;
    QLineEdit *EditCheckCode;
    QPushButton *BtnLogIn;
    QPushButton *BtnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SignInConfig &m_cfg;
};

// Start-up: reads the station's file; a file with a server hands it to the data
// module (not connected yet). A missing file or an empty server asks through
// the dialog, whose OK flag is the result.
bool LoadConfig(SignInConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace signin
