#pragma once
#include "EntranceConfig.h"

#include "SettingsDialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace entrance {

// The settings dialog "参数配置": server, the gate and the booking check.
// "取消" ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(EntranceConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    QCheckBox *cbGate;
    QLineEdit *EditPort, *EditJQH, *EditNo, *EditDelay;
    QCheckBox *cbCheckYY;
    QLineEdit *EditJKXLH, *EditQQLX;
    std::array<QLineEdit *, 4> EditKCDM;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();

private:
    void cbGateClick();
    void cbCheckYYClick();
    void FormShow();
    ConfigDialogInput fields() const;

    EntranceConfig &m_cfg;
    QWidget *m_gateGroup;
    QWidget *m_bookingGroup;
};

// Start-up loader: true when the program may start.
bool LoadConfig(EntranceConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace entrance
