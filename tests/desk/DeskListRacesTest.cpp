// Two desks, each on its own thread and connection, saving the same list at
// the same moment: one result, the other desk told, nothing lost in silence.
#include "DeskTestSupport.h"
#include "KsccFlow.h"
#include "NoticeFlow.h"
#include "TestDb.h"
#include "UserFlow.h"

#include <barrier>
#include <functional>
#include <future>

#include <gtest/gtest.h>

namespace {
using desktest::intOf;

// Runs two desks at once against the shared test database, each on its own thread and connection,
// to expose races between saves.
class DeskListRacesTest : public vmtest::DbTest {
protected:
    // Runs `round(desk, conn, sync)` for desks 0 and 1 at once, each on a
    // connection of its own; `sync` lines the two up inside a round.
    template <typename R>
    std::pair<R, R> twoDesks(const std::function<R(int, vm::DbConnection &, std::barrier<> &)> &round)
    {
        // A barrier for exactly two participants, so both desks must call arrive_and_wait the same
        // number of times or the other one blocks.
        std::barrier<> sync(2);
        auto run = [&](int desk) {
            // Each thread opens its own connection, named desk0 or desk1, because a connection
            // cannot be shared across threads.
            auto conn = connect(QStringLiteral("desk%1").arg(desk));
            return round(desk, *conn, sync);
        };
        auto a = std::async(std::launch::async, run, 0);
        auto b = std::async(std::launch::async, run, 1);
        // get() returns each desk's results and rethrows anything a round threw.
        return {a.get(), b.get()};
    }
};

TEST_F(DeskListRacesTest, OperatorNameSavedByTwoDesksAtOnceMakesOneAccount)
{
    constexpr int kRounds = 8;
    const QString taken = QStringLiteral("该用户名已存在，请核实！");
    // Two accounts that both desks rename to one name in the last round.
    db().exec(QStringLiteral("insert into `user` set UserName='a0', Password='p', TrueName='甲';"
                             "insert into `user` set UserName='a1', Password='p', TrueName='乙'"));
    // The final round gives desk d the account with id firstId + d, which assumes a1's id is one
    // above a0's.
    const int firstId = intOf(db(), QStringLiteral("select id from `user` where UserName='a0'"));
    const auto [left, right] = twoDesks<QList<desk::UserSaveOutcome>>([&](int desk, vm::DbConnection &conn,
                                                                         std::barrier<> &sync) {
        desk::UserFlow flow(conn);
        QList<desk::UserSaveOutcome> out;
        for (int r = 0; r < kRounds; ++r) {
            sync.arrive_and_wait();
            // In each round both desks add the same new name op<r> at the same moment.
            out << flow.save({}, QStringLiteral("op%1").arg(r), QStringLiteral("王五"), QStringLiteral("pw"));
        }
        sync.arrive_and_wait();
        out << flow.save(QString::number(firstId + desk), QStringLiteral("same"), QStringLiteral("王五"),
                         QStringLiteral("pw"));
        return out;
    });
    // Checks all kRounds + 1 outcomes, including the final rename to "same".
    for (int r = 0; r <= kRounds; ++r) {
        SCOPED_TRACE(r);
        // Exactly one desk succeeds each round, and the loser gets the name-taken message.
        EXPECT_NE(left[r].ok, right[r].ok) << left[r].message.toStdString() << " / " << right[r].message.toStdString();
        EXPECT_EQ((left[r].ok ? right[r] : left[r]).message, taken);
        const QString name = r < kRounds ? QStringLiteral("op%1").arg(r) : QStringLiteral("same");
        // Exactly one active account holds the name, so the loser left no duplicate behind.
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from `user` where UserName=:n and InUse=1"),
                        {{QStringLiteral("n"), name}}),
                  1);
    }
}

TEST_F(DeskListRacesTest, NoticeAddedByTwoDesksAtOnceIsStoredOnce)
{
    constexpr int kRounds = 6;
    // Subject sets of sizes 1 to 4; a stored notice is one row per subject in its set.
    const QList<QList<int>> sets{{1}, {2, 3}, {1, 3, 4}, {4}, {1, 2, 3, 4}, {2}};
    const auto [left, right] = twoDesks<QStringList>([&](int desk, vm::DbConnection &conn, std::barrier<> &sync) {
        desk::NoticeFlow flow(conn);
        QStringList out;
        for (int r = 0; r < kRounds; ++r) {
            sync.arrive_and_wait();
            out << flow.saveFull(false, desk::NoticeFlow::subjectSet(sets[r]), QStringLiteral("desk%1").arg(desk), {});
        }
        return out;
    });
    for (int r = 0; r < kRounds; ++r) {
        SCOPED_TRACE(r);
        const desk::SubjectSet set = desk::NoticeFlow::subjectSet(sets[r]);
        EXPECT_NE(left[r].isEmpty(), right[r].isEmpty()) << left[r].toStdString() << " / " << right[r].toStdString();
        // The winner returns an empty string, so the two results joined equal the loser's refusal
        // text.
        EXPECT_EQ(left[r] + right[r], QStringLiteral("当前选择科目已设置显示内容！"));
        // All rows for the set carry the winner's text, and the total row count equals the set
        // size, so the loser stored nothing.
        EXPECT_EQ(intOf(db(),
                        QStringLiteral("select count(*) from fulldisplay_rec where TestSubStr=:s and IsDel=0 and "
                                       "DisplayContent=:t"),
                        {{QStringLiteral("s"), set.str},
                         {QStringLiteral("t"), left[r].isEmpty() ? QStringLiteral("desk0") : QStringLiteral("desk1")}}),
                  sets[r].size());
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where TestSubStr=:s"),
                        {{QStringLiteral("s"), set.str}}),
                  sets[r].size());
    }
}

// A notice edited at one desk while another deletes it: either the edit came
// first and the deletion removed the edited notice, or the editor is told the
// notice is gone; a deleted row never takes the text afterwards.
TEST_F(DeskListRacesTest, NoticeEditedWhileAnotherDeskDeletesIt)
{
    constexpr int kRounds = 6;
    const desk::SubjectSet set = desk::NoticeFlow::subjectSet({1, 2});
    const QStringList edits = twoDesks<QStringList>([&](int desk, vm::DbConnection &conn, std::barrier<> &sync) {
        desk::NoticeFlow flow(conn);
        QStringList out;
        for (int r = 0; r < kRounds; ++r) {
            // Desk 0 creates a fresh notice each round; both desks then read its ids after the
            // first barrier, so they see the same rows.
            if (desk == 0)
                out << flow.saveFull(false, set, QStringLiteral("原%1").arg(r), {});
            sync.arrive_and_wait();
            const QList<int> ids = flow.idsOf(set.str);
            sync.arrive_and_wait();
            if (desk == 0) {
                // Desk 0 edits through the ids it read while desk 1 deletes the set; the third
                // barrier keeps rounds from overlapping.
                out << flow.saveFull(true, set, QStringLiteral("改%1").arg(r), ids);
            } else {
                flow.deleteFull(set.str);
                out << QString();
            }
            sync.arrive_and_wait();
        }
        return out;
    }).first;
    for (int r = 0; r < kRounds; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(edits[2 * r].isEmpty()) << edits[2 * r].toStdString();
        const QString edit = edits[2 * r + 1];
        EXPECT_TRUE(edit.isEmpty() || edit == desk::NoticeFlow::noticeGoneText()) << edit.toStdString();
        EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where DisplayContent=:t"),
                        {{QStringLiteral("t"), QStringLiteral("改%1").arg(r)}}),
                  edit.isEmpty() ? 2 : 0);
    }
    // Every notice ends deleted, so no edit revived a deleted row.
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from fulldisplay_rec where IsDel=0")), 0);
}

TEST_F(DeskListRacesTest, SlotListsSavedByTwoDesksAtOnceLoseNoSlot)
{
    // Seeds slot 1, which both desks load before adding their own slot, 2 or 3.
    desk::KsccFlow(db()).add(QStringLiteral("上午"), 1, QTime(9, 0), QTime(11, 0));
    const auto [left, right] = twoDesks<QList<desk::KsccSave>>([&](int desk, vm::DbConnection &conn,
                                                                  std::barrier<> &sync) {
        desk::KsccFlow flow(conn);
        QList<desk::KsccSave> out;
        QList<desk::KsccRow> rows = flow.LoadSessions();
        sync.arrive_and_wait();
        rows << flow.add(QStringLiteral("场次%1").arg(desk), 2 + desk, QTime(13, 0), QTime(15, 0));
        sync.arrive_and_wait();
        // Each desk saves a list that lacks the slot the other desk just added, and both saves are
        // expected to come back Changed.
        out << flow.save(rows);   // each list lacks the other desk's slot
        sync.arrive_and_wait();
        // After reloading, each list is current and saves cleanly.
        out << flow.save(flow.LoadSessions());
        sync.arrive_and_wait();
        // The same number at once: one desk's slot is stored, the other's refused.
        try {
            flow.add(QStringLiteral("晚%1").arg(desk), 5, QTime(18, 0), QTime(19, 0));
            out << desk::KsccSave::Saved;
        } catch (const vm::DbError &e) {
            // A duplicate-key error is counted as the refused desk (Changed); any other database
            // error counts as Failed.
            out << (e.isDuplicateKey() ? desk::KsccSave::Changed : desk::KsccSave::Failed);
        }
        return out;
    });
    EXPECT_EQ(left[0], desk::KsccSave::Changed);
    EXPECT_EQ(right[0], desk::KsccSave::Changed);
    EXPECT_EQ(left[1], desk::KsccSave::Saved);
    EXPECT_EQ(right[1], desk::KsccSave::Saved);
    EXPECT_EQ((QList<desk::KsccSave>{left[2], right[2]}).count(desk::KsccSave::Saved), 1);
    EXPECT_EQ((QList<desk::KsccSave>{left[2], right[2]}).count(desk::KsccSave::Changed), 1);
    // Slots 2 and 3 both survive the stale saves, and only one slot 5 is stored.
    EXPECT_EQ(db().scalar(QStringLiteral("select group_concat(KSCC order by KSCC) from baseinfo_kscc")).toString(),
              QStringLiteral("1,2,3,5"));
}

} // namespace
