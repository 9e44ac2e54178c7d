#pragma once
#include "ExamConfig.h"

#include "DbConnection.h"
#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace examverify {

// The settings dialog "参数配置": the server and the subjects served.
// "取消" only closes it; the program then ends without a window.
class TFormConfig : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormConfig(ExamConfig &cfg, vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter,
                QWidget *parent = nullptr);

    bool OKFlag = false;
    QLineEdit *RzEditHost;
    std::array<QCheckBox *, 4> cbSub;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();

private:
    ExamConfig &m_cfg;
    vm::DbConnection &m_dm;
    QString m_path;
    vm::MessagePrompter &m_prompter;
};

// Start-up loader: true when the program may start.
bool LoadConfig(ExamConfig &cfg, vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter);

} // namespace examverify
