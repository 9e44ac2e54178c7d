#pragma once
#include "FeeSortConfig.h"

#include "SettingsDialog.h"

class QLineEdit;
class QPushButton;

namespace feesort {

// The settings dialog "参数配置": the server, tested by connecting to it.
// "取消" ends the process at once.
class TFormConfig : public vm::SettingsDialog {
    Q_OBJECT
public:
    TFormConfig(vm::DbConnection &dm, QString path, vm::MessagePrompter &prompter, QWidget *parent = nullptr);

    QLineEdit *RzEditHost;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ButtonOKClick();
};

// Start-up loader: true when the program may start. `program` names the file
// ("\Conf\VMFeeSort.conf").
bool LoadConfig(vm::DbConnection &dm, const QString &exeDir, vm::MessagePrompter &prompter,
                const QString &program = QString::fromLatin1(kProgram));

} // namespace feesort
