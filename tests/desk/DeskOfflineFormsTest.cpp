// Every screen of the desk opened while the database server is unreachable:
// after its message it keeps the size it has with the server up, or it closes.
// A kept screen works once the server answers again.
#include "DeskFormFixture.h"
#include "UnitAddDispatch.h"
#include "UnitBaseSet.h"
#include "UnitDispatch.h"
#include "UnitEmpReg.h"
#include "UnitEmployeeReg.h"
#include "UnitFullAdd.h"
#include "UnitFullDisplay.h"
#include "UnitKSCCSet.h"
#include "UnitLogin.h"
#include "UnitMain.h"
#include "UnitMockStuAdd.h"
#include "UnitMockStuImport.h"
#include "UnitMockStuList.h"
#include "UnitOpInfo.h"
#include "UnitPassRec.h"
#include "UnitQueueFixed.h"
#include "UnitQueueInfo.h"
#include "UnitQueueNew.h"
#include "UnitRecharge.h"
#include "UnitRechargeMgr.h"
#include "UnitSearchInfo.h"
#include "UnitSetPrice.h"
#include "UnitStuImport.h"
#include "UnitUnMockLimit.h"
#include "UnitUnMockLimitAdd.h"
#include "UnitUserAdd.h"
#include "UnitUserMgr.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ScreenCase {
    const char *name;
    std::function<std::unique_ptr<QWidget>(desk::DeskContext &, QWidget *parent)> make;
    // How it refreshes from the server once it answers again (none: the
    // screen reads nothing more after opening).
    std::function<void(QWidget &)> refresh;
};

void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

template <typename T, typename... Args>
std::function<std::unique_ptr<QWidget>(desk::DeskContext &, QWidget *)> made(Args... args)
{
    return [=](desk::DeskContext &ctx, QWidget *parent) { return std::make_unique<T>(ctx, args..., parent); };
}

template <typename T>
std::function<void(QWidget &)> by(void (T::*handler)())
{
    return [handler](QWidget &w) { (static_cast<T &>(w).*handler)(); };
}

// Its "刷新" button.
void refreshButton(QWidget &w)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("刷新") && b->isEnabled()) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no refresh button";
}

// Real modal boxes, as the operator gets them (a box shown while a screen
// opens runs its own event loop), remembered like the recording prompter's.
class ModalBoxPrompter final : public desktest::RecordingPrompter {
public:
    using desktest::RecordingPrompter::ask;
    void show(QWidget *parent, const QString &caption, const QString &text, Icon icon) override
    {
        desktest::RecordingPrompter::show(parent, caption, text, icon);
        m_real.show(parent, caption, text, icon);
    }
    bool ask(QWidget *parent, const QString &caption, const QString &text, Icon icon, Default def) override
    {
        desktest::RecordingPrompter::ask(parent, caption, text, icon, def);
        return m_real.ask(parent, caption, text, icon, def);
    }

private:
    vm::MessageBoxPrompter m_real;
};

class DeskOfflineFormsTest : public desktest::DeskFormTest, public testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override
    {
        desktest::DeskFormTest::SetUp();
        m_ctx = std::make_unique<desk::DeskContext>(desk::DeskContext{*m_dm, m_boxes, m_ctx->exeDir, m_ctx->op});
        m_launcher.show();
    }

    struct Opened {
        QSize size;
        bool open = false;   // still shown once its boxes were answered
        // Boxes that stood while the screen was not yet on the screen (raised
        // from inside its opening): on X11 the window system then hands the
        // screen its first geometry, 100x30, and the screen keeps it.
        int boxesBeforeShown = 0;
    };
    // Opens the screen modally over the launcher, as the desk does; every box
    // is closed once it stands, as an operator would press its button. Once
    // the screen stands alone its size is taken, `whileOpen` runs, and the
    // screen is closed.
    Opened open(const std::function<void(QWidget &)> &whileOpen = {})
    {
        std::unique_ptr<QWidget> w = GetParam().make(*m_ctx, &m_launcher);
        auto *dialog = qobject_cast<QDialog *>(w.get());
        if (!dialog) {
            ADD_FAILURE() << "not a dialog";
            return {};
        }
        // The offscreen screen grants every maximised window the whole
        // screen; a window system without a window manager leaves each at
        // the size it comes to by itself, and that size is the test.
        w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
        Opened out;
        // Two timers: the refresh run while the screen stands may raise boxes
        // of its own, and a timer is not run again while its handler runs.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == dialog)
                return;
            if (!dialog->windowHandle() || !dialog->windowHandle()->isVisible())
                ++out.boxesBeforeShown;
            modal->close();
        });
        int settled = 0;
        QTimer measure;
        QObject::connect(&measure, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != dialog) {
                settled = 0;
                return;
            }
            if (++settled < 5)
                return;
            measure.stop();
            out.size = dialog->size();
            out.open = dialog->isVisible();
            if (whileOpen)
                whileOpen(*dialog);
            dialog->reject();
        });
        boxes.start(20);
        measure.start(20);
        dialog->exec();
        return out;
    }

    ModalBoxPrompter m_boxes;
    // The launcher the screens open over.
    QWidget m_launcher;
};

TEST_P(DeskOfflineFormsTest, KeepsItsSizeOrClosesAfterTheMessage)
{
    const Opened up = open();
    ASSERT_TRUE(up.open) << "closed with the server up: " << m_boxes.texts().join('|').toStdString();
    m_boxes.shown.clear();

    const int port = m_dm->settings().port;
    m_dm->close();
    m_dm->settings().port = 1;   // nothing listens there
    QSize refreshed;
    QStringList told;
    const Opened down = open([&](QWidget &w) {
        told = m_boxes.texts();
        m_dm->settings().port = port;
        if (!GetParam().refresh)
            return;
        m_boxes.shown.clear();
        GetParam().refresh(w);
        EXPECT_TRUE(m_boxes.shown.isEmpty()) << "refreshed: " << m_boxes.texts().join('|').toStdString();
        refreshed = w.size();
    });
    if (!down.open)
        told = m_boxes.texts();
    m_dm->settings().port = port;
    EXPECT_EQ(down.boxesBeforeShown, 0) << "a box stood before the screen did";
    if (!down.open) {
        EXPECT_FALSE(m_boxes.shown.isEmpty()) << "closed without a word";
        return;
    }
    EXPECT_EQ(down.size, up.size) << "with the server up " << up.size.width() << "x" << up.size.height() << ", down "
                                  << down.size.width() << "x" << down.size.height()
                                  << "; told: " << m_boxes.texts().join('|').toStdString();
    if (GetParam().refresh)
        EXPECT_EQ(refreshed, up.size);
}

desk::BalanceRow someone()
{
    desk::BalanceRow row;
    row.id = 1;
    row.Name = QStringLiteral("王五");
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Every, DeskOfflineFormsTest,
    testing::Values(
        ScreenCase{"Main",
                   [](desk::DeskContext &ctx, QWidget *) {
                       auto main = std::make_unique<desk::TFormMain>(ctx);
                       main->runLogin = [] { return true; };
                       return std::unique_ptr<QWidget>(std::move(main));
                   },
                   {}},
        ScreenCase{"Login", made<desk::TFormLogin>(), {}},
        ScreenCase{"UserMgr", made<desk::TFormUserMgr>(), by(&desk::TFormUserMgr::LoadUsers)},
        ScreenCase{"UserAdd", made<desk::TFormUserAdd>(), {}},
        ScreenCase{"QueueNew", made<desk::TFormQueueNew>(), {}},
        ScreenCase{"QueueInfo", made<desk::TFormQueueInfo>(), {}},
        ScreenCase{"Dispatch", made<desk::TFormDispatch>(), refreshButton},
        ScreenCase{"AddDispatch", made<desk::TFormAddDispatch>(2, QStringLiteral("C1")), {}},
        ScreenCase{"BaseSet", made<desk::TFormBaseSet>(), {}},
        ScreenCase{"KSCCSet", made<desk::TFormKSCCSet>(), by(&desk::TFormKSCCSet::LoadSessions)},
        ScreenCase{"FullAdd", made<desk::TFormFullAdd>(), {}},
        ScreenCase{"FullDisplay", made<desk::TFormFullDisplay>(), refreshButton},
        ScreenCase{"SearchInfo", made<desk::TFormSearchInfo>(), refreshButton},
        ScreenCase{"EmpReg", made<desk::TFormEmpReg>(), {}},
        ScreenCase{"EmployeeReg", made<desk::TFormEmployeeReg>(), refreshButton},
        ScreenCase{"Recharge", made<desk::TFormRecharge>(someone()), {}},
        ScreenCase{"SetPrice", made<desk::TFormSetPrice>(desk::Money(1000)), {}},
        ScreenCase{"RechargeMgr", made<desk::TFormRechargeMgr>(), refreshButton},
        ScreenCase{"PassRec", made<desk::TFormPassRec>(), refreshButton},
        ScreenCase{"StuImport", made<desk::TFormStuImport>(), {}},
        ScreenCase{"QueueFixed", made<desk::TFormQueueFixed>(), {}},
        ScreenCase{"MockStuAdd", made<desk::TFormMockStuAdd>(), {}},
        ScreenCase{"MockStuImport", made<desk::TFormMockStuImport>(), {}},
        ScreenCase{"MockStuList", made<desk::TFormMockStuList>(), refreshButton},
        ScreenCase{"UnMockLimit", made<desk::TFormUnMockLimit>(), refreshButton},
        ScreenCase{"UnMockLimitAdd", made<desk::TFormUnMockLimitAdd>(), {}},
        ScreenCase{"OpInfo", made<desk::TFormOpInfo>(), refreshButton}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
