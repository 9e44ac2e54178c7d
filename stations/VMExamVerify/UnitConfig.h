#pragma once
#include "ExamConfig.h"

#include "SettingsDialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace examverify {

// The settings dialog "参数配置": the server and the subjects served.
// "取消" only closes it; the program then ends without a window.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(ExamConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    std::array<QCheckBox *, 4> cbSub;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();

private:
    ExamConfig &m_cfg;
};

// Start-up loader: true when the program may start.
bool LoadConfig(ExamConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace examverify
