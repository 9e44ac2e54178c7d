#pragma once
#include "RecordingPrompter.h"

#include <gtest/gtest.h>

namespace vmtest {

// A message box as its program must show it: caption, text, icon, and either
// one OK button or Yes/No with a default button.
struct Box {
    const char *caption;
    const char *text;   // nullptr: the server's own text, whatever it says
    vm::MessagePrompter::Icon icon;
    bool yesNo = false;
    vm::MessagePrompter::Default def = vm::MessagePrompter::Default::Yes;
};

// The prompter was asked for this one box and nothing else.
inline void expectOnlyBox(const vmtest::RecordingPrompter &p, const Box &box)
{
    const QString caption = QString::fromUtf8(box.caption);
    const QString text = QString::fromUtf8(box.text);
    if (box.yesNo) {
        ASSERT_TRUE(p.shown.isEmpty()) << p.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(p.questions.size(), 1);
        EXPECT_EQ(p.questions[0].caption, caption);
        EXPECT_EQ(p.questions[0].text, text);
        EXPECT_EQ(p.questions[0].icon, box.icon);
        EXPECT_EQ(p.questions[0].def, box.def);
    } else {
        ASSERT_TRUE(p.questions.isEmpty()) << p.asked.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(p.shown.size(), 1) << p.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(p.shown[0].caption, caption);
        if (box.text)
            EXPECT_EQ(p.shown[0].text, text);
        EXPECT_EQ(p.shown[0].icon, box.icon);
    }
}

} // namespace vmtest
