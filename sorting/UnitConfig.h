#pragma once
#include "SortConfig.h"

#include "BookingCheckGroup.h"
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
    vm::BookingCheckGroup *booking;
    QPushButton *BtnLogIn, *BtnCancel;

    void FormShow();
    void BtnLogInClick();
    void cbRLClick();

private:
    QWidget *fieldOf(ConfigField f) const;

    SortConfig &m_cfg;
};

// Start-up: reads "\Conf\VMSort.conf" into `cfg` (or asks for the settings).
// False: the program ends without a window or message.
bool LoadConfig(SortConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

// Start-up, after LoadConfig: a kiosk set to the second reader whose library
// `load` cannot load is told so in a box (and the log); false: the program ends.
bool CheckReaderLibrary(const SortConfig &cfg, vm::MessagePrompter &prompter, bool (*load)());

} // namespace sorting
