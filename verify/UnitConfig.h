#pragma once
#include "VerifyConfig.h"

#include "BookingCheckGroup.h"
#include "DbConnection.h"
#include "MessagePrompter.h"
#include "SettingsDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace verify {

// The settings dialog "参数配置". "取消", Escape or closing it without the OK
// flag end the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(VerifyConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    // "确定".
    void BtnLogInClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void CheckBoxClick();
    void rbZJ1Click(QRadioButton *clicked);
    void showGateGroup(int kind);
    ConfigDialogInput input() const;
    QLineEdit *fieldEdit(ConfigField field) const;

    VerifyConfig &m_cfg;
    bool m_shown = false;
    int m_kind = -1;

public:
    QLineEdit *RzEditHost;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QRadioButton *rb1, *rb2, *rb3, *rb31, *rb32, *rb33;
    QCheckBox *cbCheckJFBJ;
    QCheckBox *CheckBox;
    QRadioButton *rbZJ1, *rbZJ2, *rbZJ3;
    QGroupBox *GroupBox, *GroupBox1, *GroupBox2;
    QLineEdit *EditComPort, *EditAddrCode, *EditCheckCode;
    QComboBox *cbbDirection;
    QLineEdit *edtPort, *edtJQH, *edtNo, *edtDelay;
    QComboBox *cbCOM, *cbFX;
    QLineEdit *edtJiHao;
    QRadioButton *rbID1, *rbID2;
    vm::BookingCheckGroup *booking;
    QPushButton *BtnLogIn, *BtnCancel;
};

// Start-up: reads the station's file into `cfg` (or asks for the settings) and
// gives the data module its server. False: the program ends without a window.
bool LoadConfig(VerifyConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace verify
