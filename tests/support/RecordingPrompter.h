#pragma once
#include "MessagePrompter.h"

#include <QList>
#include <QStringList>

namespace vmtest {

// Answers the forms' message boxes without a modal loop and remembers them.
class RecordingPrompter : public vm::MessagePrompter {
public:
    struct Shown {
        QString caption, text;
        Icon icon = Icon::None;
        Default def = Default::Yes;   // questions only
    };
    using Question = Shown;
    void show(QWidget *, const QString &caption, const QString &text, Icon icon) override
    {
        shown.append({caption, text, icon});
    }
    using vm::MessagePrompter::ask;
    bool ask(QWidget *, const QString &caption, const QString &text, Icon icon, Default def) override
    {
        asked.append(caption + QLatin1Char('|') + text);
        questions.append({caption, text, icon, def});
        return answer;
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    // The texts shown, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    QStringList asked;     // "caption|text" of each question
    QList<Question> questions;
    bool answer = false;   // what every question gets
};

} // namespace vmtest
