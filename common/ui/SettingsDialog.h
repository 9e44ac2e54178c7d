#pragma once
#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include "../ProgramSettings.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vm {

// Base of the programs' settings dialogs "参数配置": a normal window (not
// maximised), the OK flag, and what every "确定" and "取消" share. Each
// program's TFormConfig adds its own fields, checks and their order. It has
// no signals or slots of its own, so it goes without Q_OBJECT.
class SettingsDialog : public TFormBaseForm {
public:
    // What "取消", Escape and the close box do while the OK flag is down.
    enum class Cancel {
        EndsProcess,    // std::_Exit(0) at once: the program has nothing to run without its settings
        ClosesDialog,   // the caller sees the OK flag down
    };

    bool OKFlag = false;   // raised by a "确定" that went through

    void reject() override;

protected:
    SettingsDialog(DbConnection &dm, QString path, MessagePrompter &prompter, Cancel cancel, QWidget *parent);

    // The bold 14-point heading "参数配置" some programs show above the fields.
    QLabel *heading();
    // "确定" and "取消" at the right end of a row; "取消" goes to reject().
    QHBoxLayout *buttonRow(QPushButton *&ok, QPushButton *&cancel);
    // A failed check: its message in a warning box, then the focus back on
    // `field` when there is one.
    void refuse(const QString &message, QWidget *field = nullptr);
    // The connection test of "确定" on the data module; false after the
    // failure message (caption "提示", no icon).
    bool connectOrTell(const QString &host);
    // A flow's answer to "确定": its message, if any, with its icon ("提示");
    // true when it went through.
    bool accepted(const ConfigAccept &answer);
    // The end of a "确定" that went through.
    void succeed();

    DbConnection &m_dm;
    const QString m_path;
    MessagePrompter &m_prompter;

private:
    const Cancel m_cancel;
};

} // namespace vm
