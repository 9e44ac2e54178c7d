#pragma once
#include <QString>

class QWidget;

namespace desk {

// The desk's message boxes. Screens take one through their constructor so that
// a test can answer them without a modal loop.
class Prompter {
public:
    enum class Icon { Warning, Question, None };
    virtual ~Prompter() = default;
    // One OK button.
    virtual void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;
    // Yes/No; true for Yes.
    virtual bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;

    void warn(QWidget *parent, const QString &caption, const QString &text) { show(parent, caption, text, Icon::Warning); }
};

// QMessageBox, modal, as the operator sees it.
class MessageBoxPrompter final : public Prompter {
public:
    void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
    bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
};

} // namespace desk
