// Qt's own texts in Chinese, through the start-up routine every program calls,
// and the prompter's icons and default buttons as the operator meets them.
#include "MessagePrompter.h"
#include "PlatformTexts.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PlatformTextsTest : public testing::Test {
protected:
    // Runs once before the suite's tests, and also for the derived PrompterBoxTest suite, so that
    // every box shows the installed texts.
    static void SetUpTestSuite() { ASSERT_TRUE(vm::installChineseTexts(*qApp)); }

    // Runs `inspect` on the message box the prompter opens, then closes it with Enter.
    static void onNextBox(std::function<void(QMessageBox &)> inspect)
    {
        // A zero-delay shot fires inside the event loop that the box runs while modal, so the
        // active modal widget is the box.
        QTimer::singleShot(0, [inspect] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspect(*box);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // Return presses the box's default button, which closes the box and lets the prompter
            // call return.
            QApplication::sendEvent(box, &enter);
        });
    }
};

TEST_F(PlatformTextsTest, MessageBoxButtonsAreChinese)
{
    vm::MessageBoxPrompter prompter;
    QString ok;
    onNextBox([&](QMessageBox &box) { ok = box.button(QMessageBox::Ok)->text(); });
    prompter.show(nullptr, QStringLiteral("提示"), QStringLiteral("保存成功！"), vm::MessagePrompter::Icon::Information);
    // The '&' mnemonic markers are removed before comparing.
    EXPECT_EQ(ok.remove(QLatin1Char('&')), QStringLiteral("确定"));

    QString yes, no;
    onNextBox([&](QMessageBox &box) {
        yes = box.button(QMessageBox::Yes)->text();
        no = box.button(QMessageBox::No)->text();
    });
    prompter.ask(nullptr, QStringLiteral("提示"), QStringLiteral("确定要退出吗?"));
    // startsWith leaves room for a mnemonic after the word.
    EXPECT_TRUE(yes.startsWith(QStringLiteral("是"))) << yes.toStdString();
    EXPECT_TRUE(no.startsWith(QStringLiteral("否"))) << no.toStdString();
}

TEST_F(PlatformTextsTest, DateEditShowsAChineseDate)
{
    QDateEdit edit(QDate(2026, 12, 12));
    // The edit's text must show no English month abbreviation once the texts are installed.
    EXPECT_FALSE(edit.text().contains(QStringLiteral("Dec"))) << edit.text().toStdString();
    EXPECT_TRUE(edit.text().contains(QStringLiteral("2026"))) << edit.text().toStdString();
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 12), QLocale::LongFormat), QStringLiteral("2026年12月12日星期六"));
}

// The icon asked for, the QMessageBox icon expected, the default button, and what ask returns when
// Enter presses that default.
struct BoxCase {
    vm::MessagePrompter::Icon icon;
    QMessageBox::Icon shown;
    vm::MessagePrompter::Default def;
    bool answerOnEnter;
};

class PrompterBoxTest : public PlatformTextsTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(PrompterBoxTest, QuestionHasItsIconAndEnterPressesItsDefault)
{
    const BoxCase c = GetParam();
    vm::MessageBoxPrompter prompter;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    onNextBox([&](QMessageBox &box) { icon = box.icon(); });
    // Enter presses the default, so ask returns true only where the default is Yes.
    EXPECT_EQ(prompter.ask(nullptr, QStringLiteral("提示"), QStringLiteral("是否替换？"), c.icon, c.def), c.answerOnEnter);
    EXPECT_EQ(icon, c.shown);
}

using Icon = vm::MessagePrompter::Icon;
using Default = vm::MessagePrompter::Default;
INSTANTIATE_TEST_SUITE_P(Table, PrompterBoxTest,
                         testing::Values(BoxCase{Icon::Question, QMessageBox::Question, Default::Yes, true},
                                         BoxCase{Icon::Question, QMessageBox::Question, Default::No, false},
                                         BoxCase{Icon::Warning, QMessageBox::Warning, Default::Yes, true},
                                         BoxCase{Icon::Information, QMessageBox::Information, Default::No, false},
                                         BoxCase{Icon::None, QMessageBox::NoIcon, Default::No, false},
                                         BoxCase{Icon::Critical, QMessageBox::Critical, Default::Yes, true}));

} // namespace
