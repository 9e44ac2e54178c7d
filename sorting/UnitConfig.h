#pragma once
#include "SortConfig.h"

#include "SettingsDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sorting {

// The settings dialog "参数配置". "取消" ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(SortConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QRadioButton *rb1, *rb2, *rb3, *rb31, *rb32, *rb33;
    QCheckBox *cbCheckJFBJ;
    QSpinBox *edtSeconds;
    QRadioButton *rbID1, *rbID2;
    QCheckBox *cbJFBJ1, *cbRL;
    QLineEdit *editServer;
    QLabel *Label1;
    QCheckBox *cbYY;
    QGroupBox *gbYY;
    QLineEdit *edtJKXLH, *edtQQLX, *edtKCDM_1, *edtKCDM_2, *edtKCDM_3, *edtKCDM_4;
    QCheckBox *cbYY_NOT4;
    QPushButton *BtnLogIn, *BtnCancel;

    void FormShow();
    void BtnLogInClick();
    void cbRLClick();
    void cbYYClick();

private:
    QWidget *fieldOf(ConfigField f) const;

    SortConfig &m_cfg;
};

// Start-up: reads "\Conf\VMSort.conf" into `cfg` (or asks for the settings).
// False: the program ends without a window or message.
bool LoadConfig(SortConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace sorting
