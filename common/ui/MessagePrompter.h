#pragma once
#include <QString>

class QWidget;

namespace vm {

// The message boxes of the kiosks, boards and their settings dialogs. Forms take
// one through their constructor, so that a test can answer them without a modal
// loop.
class MessagePrompter {
public:
    enum class Icon { Warning, Information, None };
    virtual ~MessagePrompter() = default;
    // One OK button.
    virtual void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;
    // Yes/No; true for Yes.
    virtual bool ask(QWidget *parent, const QString &caption, const QString &text) = 0;

    void warn(QWidget *parent, const QString &text) { show(parent, QStringLiteral("提示"), text, Icon::Warning); }
};

// QMessageBox, modal.
class MessageBoxPrompter final : public MessagePrompter {
public:
    void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    bool ask(QWidget *parent, const QString &caption, const QString &text) override;
};

// Esc on a kiosk or a board: "确定要退出吗?"; Yes ends the process at once,
// without closing devices, stopping threads or running close handlers.
void askExit(MessagePrompter &prompter, QWidget *parent);

} // namespace vm
