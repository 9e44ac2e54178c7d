// Faults that lay between a desk screen and its flow, driven through the
// screens themselves.
#include "DeskFormFixture.h"
#include "DeskGrid.h"
#include "DeskTestSupport.h"
#include "HangWatch.h"
#include "UnitDispatch.h"
#include "UnitLogin.h"
#include "UnitQueueFixed.h"
#include "UnitQueueNew.h"
#include "UnitStuImport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

// Opened while the server is down, the dispatch screen knows neither the
// site's slots nor its call confirmation. It calls nobody on that, and reads
// both once the server answers.
TEST_F(DeskFormTest, DispatchOpenedDuringAnOutageReadsTheSettingsWhenTheServerAnswers)
{
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1, CallVerify=1;"
                             "insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                             "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
    desktest::addSignedIn(db(), 2, 1, {}, 0, 1);
    desktest::addSignedIn(db(), 2, 1, {}, 0, 2);

    const int port = m_dm->settings().port;
    m_dm->close();
    m_dm->settings().port = 1;   // nothing listens there
    desk::TFormDispatch form(*m_ctx);
    form.show();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("数据查询失败，请检查网络！"));
    m_dm->settings().port = port;

    // A call before any refresh: nobody is called, the lists are read.
    form.edtStuNo->setText(QStringLiteral("2"));
    form.ButtonCallClick();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("呼叫失败，请重试！"));
    EXPECT_TRUE(m_prompter.questions.isEmpty());
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=1")), 0);
    EXPECT_EQ(form.cbKSCC->count(), 2);

    form.btnRefreshClick();
    ASSERT_EQ(form.candidates().size(), 2) << "slot 1's candidates only";
    EXPECT_EQ(form.cbKSCC->currentData().toInt(), 1);
    form.edtStuNo->setText(QStringLiteral("2"));
    form.ButtonCallClick();
    ASSERT_EQ(m_prompter.questions.size(), 1);
    EXPECT_EQ(m_prompter.questions[0].text, QStringLiteral("是否进行学员呼叫？"));
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("成功呼叫2人！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(concat(KSCC, '-', SortSequence) order by id) from student_info "
                                         "where CanVerify=1")).toString(),
              QStringLiteral("1-1,1-2"));
    EXPECT_EQ(db().scalar(QStringLiteral("select concat(KSCC, '/', CallNoTotal) from call_param")).toString(),
              QStringLiteral("1/2"));
}

// A site that counted slots stops counting them mid-day: the screen opened
// afterwards finds the slots' called rows in the window of its call, and the
// call still ends, first with the rest of the candidates, then with the
// message that nobody is left. A call that never ended would have its session
// killed by the watch and fail.
TEST_F(DeskFormTest, DispatchCallAfterSlotsSwitchedOffEnds)
{
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=1, CallVerify=0;"
                             "insert into baseinfo_kscc set KSCC=1, CCName='上午';"
                             "insert into baseinfo_kscc set KSCC=2, CCName='下午'"));
    desktest::addSignedIn(db(), 4, 1, {}, 0, 1);
    desktest::addSignedIn(db(), 4, 1, {}, 0, 2);
    {
        desk::TFormDispatch form(*m_ctx);
        form.show();
        for (int slot : {0, 1}) {
            form.cbKSCC->setCurrentIndex(slot);
            form.cbKSCCSelect();
            form.edtStuNo->setText(QStringLiteral("2"));
            form.ButtonCallClick();
            ASSERT_EQ(m_prompter.lastText(), QStringLiteral("成功呼叫2人！"));
        }
    }
    db().exec(QStringLiteral("update baseinfo_set set UseKSCC=0"));

    desk::TFormDispatch form(*m_ctx);
    form.show();
    ASSERT_EQ(form.cbKSCC->currentText(), QStringLiteral("无"));
    for (const QString &expected : {QStringLiteral("成功呼叫4人！"), QStringLiteral("当前无新签到学员，请稍后重试！")}) {
        form.edtStuNo->setText(QStringLiteral("5"));
        vmtest::HangWatch watch(60000, [&] { desktest::killOtherSessions(*connect(QStringLiteral("watch"))); });
        form.ButtonCallClick();
        watch.stop();
        EXPECT_FALSE(watch.late()) << "the call never ended";
        EXPECT_EQ(m_prompter.lastText(), expected);
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where CanVerify=0")), 0);
}

// Text outside the server's GBK finds nobody: no server fault is reported.
TEST_F(DeskFormTest, TextOutsideGbkFindsNobody)
{
    m_ctx->op = {};
    desk::TFormLogin dlg(*m_ctx);
    dlg.show();
    dlg.EditUser->setText(QStringLiteral("Ad😀"));
    dlg.EditPass->setText(QStringLiteral("admin"));
    dlg.Button1->click();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("用户名或密码错误，请重新输入！"));
    EXPECT_EQ(m_prompter.shown.last().caption, QStringLiteral("错误"));
    EXPECT_FALSE(dlg.OKFlag);

    desktest::addSignedIn(db(), 2, 1);
    desk::TFormDispatch form(*m_ctx);
    form.show();
    const int shown = int(m_prompter.shown.size());
    form.EditSearch->setText(QStringLiteral("a😀"));
    form.ButtonSearchClick();
    EXPECT_EQ(m_prompter.shown.size(), shown) << m_prompter.lastText().toStdString();
    EXPECT_TRUE(form.candidates().isEmpty());
    EXPECT_TRUE(form.Grid->isEmpty());
}

// A kiosk holds the group's counter past the lock wait while the desk
// registers a walk-in: nothing is kept, and 确定 again numbers him.
TEST_F(DeskFormTest, FailedDrawAtRegistrationThenOkAgain)
{
    desk::TFormQueueNew form(*m_ctx);
    QList<QPair<int, int>> slips;
    form.showSlip = [&](int id, int already) { slips.append({id, already}); };
    form.show();
    form.btn1->click();
    form.EditName->setText(QStringLiteral("甲一"));
    form.EditIDNum->setText(QStringLiteral("110101199905051111"));
    form.ButtonOK->click();
    ASSERT_EQ(slips.size(), 1) << m_prompter.lastText().toStdString();

    auto kiosk = connect();
    kiosk->BeginTrans();
    kiosk->exec(QStringLiteral("select * from student_sort FOR UPDATE"));
    m_dm->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    form.EditName->setText(QStringLiteral("丙三"));
    form.EditIDNum->setText(QStringLiteral("110101199905052222"));
    form.ButtonOK->click();
    kiosk->RollbackTrans();
    EXPECT_EQ(m_prompter.lastText(), QStringLiteral("操作失败，请重试！"));
    EXPECT_EQ(slips.size(), 1);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info where `Name`='丙三'")), 0);

    form.ButtonOK->click();
    ASSERT_EQ(slips.size(), 2) << m_prompter.lastText().toStdString();
    EXPECT_EQ(slips[1].second, 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select SortSequence from student_info where id=:i"),
                    {{QStringLiteral("i"), slips[1].first}}),
              2);
}

// The booking import dialog is hidden while the block dialog runs, and its
// own modal run goes on beneath it.
TEST_F(DeskFormTest, BookingImportHidesUnderTheBlockDialog)
{
    desk::TFormStuImport import(*m_ctx);
    bool blockShown = false, hiddenDuring = false, stillRunning = false, visibleAfter = false;
    QTimer::singleShot(0, &import, [&] {
        QTimer::singleShot(0, [&] {
            auto *block = qobject_cast<desk::TFormQueueFixed *>(QApplication::activeModalWidget());
            blockShown = block != nullptr;
            hiddenDuring = !import.isVisible();
            if (block)
                block->reject();
        });
        import.btnQueueClick();
        visibleAfter = import.isVisible();
        // Runs only while the import dialog's own modal run goes on.
        QTimer::singleShot(0, &import, [&] {
            stillRunning = true;
            import.reject();
        });
    });
    import.exec();
    EXPECT_TRUE(blockShown);
    EXPECT_TRUE(hiddenDuring);
    EXPECT_TRUE(visibleAfter);
    EXPECT_TRUE(stillRunning);
}

} // namespace
