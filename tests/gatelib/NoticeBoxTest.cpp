// The controller library's notice in a program with windows: the built
// libPTR516.so finds the program's box and shows it, owned by the window that
// has the keyboard focus, on the GUI thread also when the library is called
// from another one.
#include "PTR516.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <dlfcn.h>

namespace {

struct SeenBox {
    QString caption;
    QString text;
    QWidget *parent = nullptr;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool onGuiThread = false;
};

// Notes the first message box that opens and presses its OK button.
class BoxWatcher {
public:
    BoxWatcher()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || seen)
                return;
            seen = SeenBox{box->windowTitle(), box->text(),  box->parentWidget(), box->standardButtons(),
                           box->icon(),        box->thread() == qApp->thread()};
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
        });
        m_poll.start(10);
    }
    std::optional<SeenBox> seen;

private:
    QTimer m_poll;
};

struct NoticeCase {
    const char *name;
    bool fromAnotherThread;
};

void PrintTo(const NoticeCase &c, std::ostream *os) { *os << c.name; }

class NoticeBoxTest : public testing::TestWithParam<NoticeCase> {
protected:
    void SetUp() override
    {
        m_library = dlopen("libPTR516.so", RTLD_NOW);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_openDoor = reinterpret_cast<decltype(&GX_MjOpenDoor)>(dlsym(m_library, "GX_MjOpenDoor"));
        ASSERT_NE(m_openDoor, nullptr);
    }
    void TearDown() override
    {
        if (m_library)
            dlclose(m_library);
    }

    void *m_library = nullptr;
    decltype(&GX_MjOpenDoor) m_openDoor = nullptr;
};

// The port was never opened: the door operation shows "串口没有打开" and fails.
TEST_P(NoticeBoxTest, ClosedPortShowsTheBoxOwnedByTheFocusedWindow)
{
    QWidget window;
    QLineEdit edit(&window);
    window.show();
    window.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &edit; }, 10000));

    BoxWatcher watcher;
    std::atomic<int> result{0};
    if (GetParam().fromAnotherThread) {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            result = m_openDoor(1, 1, 1, 10);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
        caller.join();
    } else {
        result = m_openDoor(1, 1, 1, 10);
    }
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(watcher.seen.has_value()) << "no box was shown";
    EXPECT_EQ(watcher.seen->caption, QStringLiteral("提示"));
    EXPECT_EQ(watcher.seen->text, QStringLiteral("串口没有打开"));
    EXPECT_EQ(watcher.seen->parent, &window);
    EXPECT_EQ(watcher.seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(watcher.seen->icon, QMessageBox::NoIcon);
    EXPECT_TRUE(watcher.seen->onGuiThread);
}

INSTANTIATE_TEST_SUITE_P(Table, NoticeBoxTest,
                         testing::Values(NoticeCase{"FromTheGuiThread", false}, NoticeCase{"FromAnotherThread", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
