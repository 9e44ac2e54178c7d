#pragma once
#include <QString>

class QWidget;

namespace vm {

// Every program's message boxes. Forms take one through their constructor, so
// that a test can answer them without a modal loop and check what was asked.
class MessagePrompter {
public:
    // Critical: the application's standard error report (an error not caught).
    enum class Icon { None, Information, Warning, Question, Critical };
    // The button a Yes/No question has as its default (what Enter presses).
    enum class Default { Yes, No };
    virtual ~MessagePrompter() = default;
    // One OK button.
    virtual void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;
    // Yes/No; true for Yes.
    virtual bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon, Default def) = 0;

    bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon = Icon::Question)
    {
        return ask(parent, caption, text, icon, Default::Yes);
    }
    void warn(QWidget *parent, const QString &text) { show(parent, QStringLiteral("提示"), text, Icon::Warning); }
    void warn(QWidget *parent, const QString &caption, const QString &text) { show(parent, caption, text, Icon::Warning); }
    void inform(QWidget *parent, const QString &caption, const QString &text)
    {
        show(parent, caption, text, Icon::Information);
    }
};

// QMessageBox, modal, as the operator sees it. A box raised while its window
// is still opening (from the window's show event) is shown once the window
// stands.
class MessageBoxPrompter final : public MessagePrompter {
public:
    using MessagePrompter::ask;
    void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon, Default def) override;
};

// Esc on a kiosk or a board: "确定要退出吗?"; Yes ends the process at once,
// without closing devices, stopping threads or running close handlers.
void askExit(MessagePrompter &prompter, QWidget *parent);

} // namespace vm
