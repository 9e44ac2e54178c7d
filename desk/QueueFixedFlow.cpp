#include "QueueFixedFlow.h"

#include "CallableSlot.h"

#include "DayCounter.h"
#include "IdLookup.h"
#include "ImportStop.h"
#include "PersonRow.h"
#include "SessionLock.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueFixed");
const QString kEarlier = QStringLiteral(
    "select GROUP_CONCAT(id) as IDs from student_fixed_sort_rec where CarType=:aCarType and TestSub=:aTestSub and "
    "TestDate=:aTestDate and StartSequence=:StartSequence and EndSequence=:EndSequence order by id desc limit 1");
// Every slot's counter of the group, in slot order: with exam slots the kiosks
// draw from one row per slot, and each of them must go on after the block.
const QString kCounterNoCar = QStringLiteral(
    "select id, MaxSequence, KSCC from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and "
    "CarType = \"\" order by KSCC FOR UPDATE");
const QString kCounterCar = QStringLiteral(
    "select id, MaxSequence, KSCC from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and "
    "CarType=:aCarType and CarModel=0 order by KSCC FOR UPDATE");
const QString kUseKSCC = QStringLiteral("select UseKSCC from baseinfo_set limit 1");
// Every other import of the block, also one another desk reserved after this
// one: whichever import runs last replaces what the block holds.
const QString kOtherImports = QStringLiteral(
    "select id from student_fixed_sort_rec where CarType=:aCarType and TestSub=:aTestSub and TestDate=:aTestDate and "
    "StartSequence=:StartSequence and EndSequence=:EndSequence and id<>:aFixedID order by id");
const QString kNewCounter = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "MaxSequence=:aMaxSequence, KSCC=:aKSCC");
const QString kMoveCounter = QStringLiteral("update student_sort set MaxSequence=:aMaxSequence where id=:aID");
const QString kRecord = QStringLiteral(
    "insert into student_fixed_sort_rec set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "StartSequence=:StartSequence, EndSequence=:EndSequence");
const QString kBlockId = QStringLiteral("SELECT LAST_INSERT_ID() as aaa");

const QString kQueueType = QStringLiteral("select QueueType from baseinfo_set limit 1");
const QString kSignIn = QStringLiteral("SignInSequence=:aSortSequence, SingnInTime=Now(),");
const QString kFind = QStringLiteral(
    "select id, SortSequence, KSCC from student_info where `name`=:aName and %1 and TestSub=:aTestSub and "
    "TestDate=:aTestDate ");
// Locked: a kiosk numbering the same candidate meanwhile must not have its
// number overwritten.
const QString kLocked = QStringLiteral(" FOR UPDATE");
const QString kHeld = QStringLiteral(
    "select id from student_info where TestDate=:aTestDate and TestSub=:aTestSub and SortSequence=:aSortSequence and "
    "id<>:aID");
const QString kHeldCar = QStringLiteral(" and CarType=:aCarType and CarModel=0");
// A row the block numbers at a slot site must sit in a slot the dispatch calls.
const QString kMoveSlot = QStringLiteral("update student_info set KSCC=:aKSCC where id=:aID");
const QString kSavepoint = QStringLiteral("SAVEPOINT fixed_row");
const QString kToSavepoint = QStringLiteral("ROLLBACK TO SAVEPOINT fixed_row");
const QString kNumber = QStringLiteral(
    "update student_info set SortSequence=:aSortSequence, SortSequenceEX=:SortSequenceEX, SortTime=Now(),%1 "
    "FixedID=:aFixedID where id=:aID");
const QString kInsert = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, CarType=:aCarType, TestSub=:aTestSub, "
    "TestDate=:aTestDate, SortSequence=:aSortSequence,%1 SortSequenceEX=:SortSequenceEX, SortTime=Now(), "
    "FixedID=:aFixedID, KSCC=:aKSCC");
// What a numbered row held before, kept before the numbering overwrites it.
const QString kItemNumbered = QStringLiteral(
    "insert into student_fixed_sort_item (FixedID, InfoID, IsNew, SortSequence, SignInSequence, OldSortSequence, "
    "OldSortSequenceEX, OldSortTime, OldSignInSequence, OldSingnInTime) select :aFixedID, id, 0, :aSortSequence, "
    ":aSignInSequence, SortSequence, SortSequenceEX, SortTime, SignInSequence, SingnInTime from student_info "
    "where id=:aID");
const QString kItemInserted = QStringLiteral(
    "insert into student_fixed_sort_item set FixedID=:aFixedID, InfoID=LAST_INSERT_ID(), IsNew=1, "
    "SortSequence=:aSortSequence, SignInSequence=:aSignInSequence");
// A row another import inserted, numbered again: still the block's own row.
const QString kItemSpare = QStringLiteral(
    "insert into student_fixed_sort_item set FixedID=:aFixedID, InfoID=:aID, IsNew=1, SortSequence=:aSortSequence, "
    "SignInSequence=:aSignInSequence");

// The rows of other imports of a block, with what each import did to them.
// Whether a row was signed in since the block numbered it is told by its own
// marks, never by its numbers (a sign-in number often equals the queue
// number): a block that signs in writes both times in one statement, so a
// later sign-in has a time of its own; a block that did not sign in left none.
// Rows numbered before entries were kept count as signed in by the block only
// when both times agree.
const QString kEarlierRows = QStringLiteral(
    "select i.id, i.`Name`, i.IDCardNum, i.SortSequence, i.SignInSequence, i.CanVerify, i.HasVerify, "
    "r.id as ItemID, r.IsNew, r.SortSequence as BlockSequence, r.SignInSequence as BlockSignIn, "
    "(i.SingnInTime is not null and (i.SortTime is null or i.SingnInTime<>i.SortTime or (r.id is not null and "
    "r.SignInSequence=0))) as SignedSince, (i.SignInSequence>0 and i.SingnInTime<=>i.SortTime) as SameTimes "
    "from student_info i left join student_fixed_sort_item r on r.InfoID=i.id and r.FixedID=i.FixedID "
    "where i.FixedID in (%1) and i.id in (%2) order by i.id FOR UPDATE");
const QString kEarlierIds = QStringLiteral("select id from student_info where FixedID in (%1) order by id");
// Numbered since it was released (a kiosk read the candidate): no longer the
// block's to delete.
const QString kDeleteRow = QStringLiteral("delete from student_info where id=:aID and SortSequence<1");
// Everything a row the block inserted holds of a number came from the block
// (one signed in since went on and is never released). It stays marked as the
// block's, so that an import stopped before the sheet names him again or
// deletes the row leaves it to the next import of the block.
const QString kClearInserted = QStringLiteral(
    "update student_info set SortSequence=0, SortSequenceEX=0, SortTime=NULL, SignInSequence=0, SingnInTime=NULL "
    "where id=:aID");
const QString kRestore = QStringLiteral(
    "update student_info i, student_fixed_sort_item r set i.SortSequence=r.OldSortSequence, "
    "i.SortSequenceEX=r.OldSortSequenceEX, i.SortTime=r.OldSortTime, i.FixedID=0 where i.id=:aID and r.id=:aItemID");
const QString kRestoreSignIn = QStringLiteral(
    "update student_info i, student_fixed_sort_item r set i.SignInSequence=r.OldSignInSequence, "
    "i.SingnInTime=r.OldSingnInTime where i.id=:aID and r.id=:aItemID");
// A row numbered by an import that kept no entry had no number before it.
const QString kClear = QStringLiteral(
    "update student_info set SortSequence=0, SortSequenceEX=0, SortTime=NULL, FixedID=0 where id=:aID");
const QString kClearSignIn = QStringLiteral(
    "update student_info set SignInSequence=0, SingnInTime=NULL where id=:aID");

// Rows or sheet lines per transaction: over a site network (about half a
// millisecond a round trip) a few dozen statements, so a kiosk or station that
// needs one of the rows waits a small part of a second.
constexpr int kBatch = 20;
const QString kBusy = QStringLiteral("其他电脑正在导入同一考试日期、科目和车型的固定排号，请稍后重试！");

QString idList(const QList<int> &ids)
{
    QStringList t;
    for (int id : ids)
        t << QString::number(id);
    return t.join(QLatin1Char(','));
}

// One name for every import of a group (subject, day, car type): blocks of a
// group may share candidates, so none of them may interleave with another.
QString importLockKey(const FixedBlock &b)
{
    return QStringLiteral("student_fixed_sort\n%1\n%2\n%3")
        .arg(b.testSub)
        .arg(dayText(b.day), b.groupCarType().toUpper());
}
} // namespace

QString FixedImportResult::countLine() const
{
    return QStringLiteral("导入结束，共计导入信息 ") + QString::number(imported) + QStringLiteral(" 条");
}

QueueFixedFlow::QueueFixedFlow(vm::DbConnection &conn, int importWaitSeconds)
    : m_conn(conn)
    , m_importWaitSeconds(importWaitSeconds)
{
}

QString QueueFixedFlow::check(const QString &file, const FixedBlock &b)
{
    if (file.trimmed().isEmpty())
        return QStringLiteral("请选择需要导入的数据文件！");
    if (!QFile::exists(file.trimmed()))
        return QStringLiteral("要导入的文档不存在，请重新选择！");
    if (b.testSub < 1 || b.testSub > 4)
        return QStringLiteral("请选择考试科目！");
    if ((b.testSub == 2 || b.testSub == 3) && b.carType.isEmpty())
        return QStringLiteral("请选择考试车型！");
    if (b.start <= 0)
        return QStringLiteral("起始序号必须大于0！");
    if (b.end < b.start)
        return QStringLiteral("截止序号不能小于起始序号！");
    return {};
}

QList<int> QueueFixedFlow::earlierImports(const FixedBlock &b)
{
    const QString ids = m_conn
                            .scalar(kEarlier, {{QStringLiteral("aCarType"), b.groupCarType()},
                                               {QStringLiteral("aTestSub"), b.testSub},
                                               {QStringLiteral("aTestDate"), dayText(b.day)},
                                               {QStringLiteral("StartSequence"), b.start},
                                               {QStringLiteral("EndSequence"), b.end}})
                            .toString();
    QList<int> out;
    for (const QString &part : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            out << id;
    }
    return out;
}

QList<int> QueueFixedFlow::listedSlots()
{
    if (m_conn.scalar(kUseKSCC).toInt() != 1)
        return {};
    return vm::listedSlots(m_conn);
}

QList<int> QueueFixedFlow::counterSlots()
{
    return QList<int>{0} + listedSlots();
}

Reservation QueueFixedFlow::reserve(const FixedBlock &b, bool earlier)
{
    const bool car = vm::isCarSubject(b.testSub);
    const vm::SqlParams group{{QStringLiteral("aTestSub"), b.testSub},
                              {QStringLiteral("aTestDate"), dayText(b.day)},
                              {QStringLiteral("aCarType"), b.groupCarType()}};
    Reservation r;
    try {
        QList<int> missing = counterSlots();
        vm::Transaction tx(m_conn);
        struct Counter {
            int id, max;
        };
        QList<Counter> counters;
        int highest = 0;
        QSqlQuery q = m_conn.exec(car ? kCounterCar : kCounterNoCar, group);
        while (q.next()) {
            counters.append({q.value(0).toInt(), q.value(1).toInt()});
            highest = std::max(highest, q.value(1).toInt());
            missing.removeAll(q.value(2).toInt());
        }
        q.finish();
        if (!counters.isEmpty() && highest >= b.start && !earlier) {
            r.message = QStringLiteral("当前已排最大考试序号(") + QString::number(highest)
                        + QStringLiteral(")包含起始序号，请重新选择序号范围！");
            tx.commit();
            return r;
        }
        for (const Counter &c : counters) {
            if (c.max < b.end)
                m_conn.exec(kMoveCounter, {{QStringLiteral("aMaxSequence"), b.end}, {QStringLiteral("aID"), c.id}});
        }
        for (int slot : missing) {
            vm::SqlParams p = group;
            p << qMakePair(QStringLiteral("aMaxSequence"), QVariant(b.end))
              << qMakePair(QStringLiteral("aKSCC"), QVariant(slot));
            m_conn.exec(kNewCounter, p);
        }
        vm::SqlParams p = group;
        p << qMakePair(QStringLiteral("StartSequence"), QVariant(b.start))
          << qMakePair(QStringLiteral("EndSequence"), QVariant(b.end));
        m_conn.exec(kRecord, p);
        r.blockId = m_conn.scalar(kBlockId).toInt();
        tx.commit();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        return {0, QStringLiteral("操作失败，请重试！")};
    }
    return r;
}

QList<int> QueueFixedFlow::otherImports(const FixedBlock &b, int blockId)
{
    QList<int> out;
    QSqlQuery q = m_conn.exec(kOtherImports, {{QStringLiteral("aCarType"), b.groupCarType()},
                                             {QStringLiteral("aTestSub"), b.testSub},
                                             {QStringLiteral("aTestDate"), dayText(b.day)},
                                             {QStringLiteral("StartSequence"), b.start},
                                             {QStringLiteral("EndSequence"), b.end},
                                             {QStringLiteral("aFixedID"), blockId}});
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

QList<int> QueueFixedFlow::earlierRows(const QList<int> &earlier)
{
    QList<int> out;
    if (earlier.isEmpty())
        return out;
    QSqlQuery q = m_conn.exec(kEarlierIds.arg(idList(earlier)));
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

QueueFixedFlow::Earlier QueueFixedFlow::readEarlier(const QList<int> &earlier, const QList<int> &rows)
{
    Earlier out;
    QSqlQuery q = m_conn.exec(kEarlierRows.arg(idList(earlier), idList(rows)));
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        const bool hasItem = !v("ItemID").isNull();
        const int number = v("SortSequence").toInt();
        const int blockNumber = hasItem ? v("BlockSequence").toInt() : number;
        if (number > 0 && number != blockNumber)
            continue;   // cleared and numbered again since: the number is no longer the block's
        QString progress;
        if (v("HasVerify").toInt() == 1)
            progress = QStringLiteral("已核验");
        else if (v("CanVerify").toInt() == 1)
            progress = QStringLiteral("已叫号");
        else if (v("SignedSince").toInt() == 1)
            progress = QStringLiteral("已签到");
        if (!progress.isEmpty()) {
            out.lines << v("Name").toString() + QLatin1Char('(') + v("IDCardNum").toString() + QStringLiteral(")：考生")
                             + progress + QStringLiteral("，保留考试序号") + QString::number(number) + QStringLiteral("！");
            continue;
        }
        BlockRow r;
        r.id = v("id").toInt();
        r.itemId = hasItem ? v("ItemID").toInt() : 0;
        r.isNew = hasItem && v("IsNew").toInt() == 1;
        r.signedByBlock = hasItem ? v("BlockSignIn").toInt() > 0 : v("SameTimes").toInt() == 1;
        out.open.append(r);
    }
    return out;
}

QSet<int> QueueFixedFlow::release(const QList<BlockRow> &rows)
{
    QSet<int> spare;
    for (const BlockRow &r : rows) {
        const vm::SqlParams p{{QStringLiteral("aID"), r.id}, {QStringLiteral("aItemID"), r.itemId}};
        if (r.isNew) {
            m_conn.exec(kClearInserted, p);
            spare.insert(r.id);
            continue;
        }
        if (r.itemId > 0)
            m_conn.exec(kRestore, p);
        else
            m_conn.exec(kClear, p);
        if (r.signedByBlock)
            m_conn.exec(r.itemId > 0 ? kRestoreSignIn : kClearSignIn, p);
    }
    return spare;
}

bool QueueFixedFlow::numberHeld(const FixedBlock &b, int n, int exceptId)
{
    vm::SqlParams p{{QStringLiteral("aTestDate"), dayText(b.day)},
                    {QStringLiteral("aTestSub"), b.testSub},
                    {QStringLiteral("aSortSequence"), n},
                    {QStringLiteral("aID"), exceptId}};
    QString sql = kHeld;
    if (vm::isCarSubject(b.testSub)) {
        sql += kHeldCar;
        p << qMakePair(QStringLiteral("aCarType"), QVariant(b.carType));
    }
    return m_conn.exec(sql + QStringLiteral(" limit 1"), p).next();
}

struct QueueFixedFlow::Target {
    const FixedBlock &b;
    int blockId;
    bool signsIn;
    QList<int> listed;    // the slots the dispatch calls; empty without exam slots
};

QueueFixedFlow::Person QueueFixedFlow::findPerson(const FixedBlock &b, const QString &name, const QString &number,
                                                  bool lock)
{
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    vm::SqlParams p = cond.params;
    p << qMakePair(QStringLiteral("aName"), QVariant(name)) << qMakePair(QStringLiteral("aTestSub"), QVariant(b.testSub))
      << qMakePair(QStringLiteral("aTestDate"), QVariant(dayText(b.day)));
    QString find = kFind.arg(cond.sql);
    if (vm::isCarSubject(b.testSub)) {
        find += QStringLiteral(" and CarType=:aCarType");
        p << qMakePair(QStringLiteral("aCarType"), QVariant(b.carType));
    }
    QSqlQuery q = m_conn.exec(find + vm::personRowTail() + (lock ? kLocked : QString()), p);
    Person out;
    if (q.next())
        out = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
    return out;
}

QString QueueFixedFlow::numberOne(const Target &t, const QString &name, const QString &number, int n, QSet<int> &spare)
{
    const QString signIn = t.signsIn ? kSignIn : QString();
    const Person found = findPerson(t.b, name, number, true);
    const int id = found.id;
    // He is on the sheet: whatever happens to his row now, it is not deleted,
    // so a refusal or a failure leaves it with its marks, as released.
    const bool inserted = id > 0 && spare.remove(id);

    if (found.sorted > 0)
        return QStringLiteral("：考生已排号！");
    if (numberHeld(t.b, n, id))
        return QStringLiteral("：考生序号已被其他考生占用！");
    vm::SqlParams u{{QStringLiteral("aSortSequence"), n},
                    {QStringLiteral("SortSequenceEX"), n},
                    {QStringLiteral("aSignInSequence"), t.signsIn ? n : 0},
                    {QStringLiteral("aFixedID"), t.blockId},
                    {QStringLiteral("aID"), id}};
    if (inserted) {
        m_conn.exec(kNumber.arg(signIn), u);
        m_conn.exec(kItemSpare, u);
        return {};
    }
    if (id > 0) {
        m_conn.exec(kItemNumbered, u);
        m_conn.exec(kNumber.arg(signIn), u);
        if (const int slot = vm::callableSlot(t.listed, {found.kscc}); slot != found.kscc)
            m_conn.exec(kMoveSlot, {{QStringLiteral("aKSCC"), slot}, {QStringLiteral("aID"), id}});
        return {};
    }
    u << qMakePair(QStringLiteral("aName"), QVariant(name)) << qMakePair(QStringLiteral("aIDCardNum"), QVariant(number))
      << qMakePair(QStringLiteral("aCarType"), QVariant(t.b.groupCarType()))
      << qMakePair(QStringLiteral("aTestSub"), QVariant(t.b.testSub))
      << qMakePair(QStringLiteral("aTestDate"), QVariant(dayText(t.b.day)))
      << qMakePair(QStringLiteral("aKSCC"), QVariant(vm::callableSlot(t.listed, {})));
    m_conn.exec(kInsert.arg(signIn), u);
    m_conn.exec(kItemInserted, u);
    return {};
}

template <typename F>
void QueueFixedFlow::step(Run &run, F &&body)
{
    const Run before = run;
    try {
        vm::retryLostRace([&] {
            run = before;
            vm::Transaction tx(m_conn);
            body();
            tx.commit();
        });
    } catch (const vm::DbError &) {
        // Only what committed is reported.
        run = before;
        throw;
    }
}

void QueueFixedFlow::releaseEarlier(const FixedBlock &b, int blockId, Run &run)
{
    const QList<int> earlier = otherImports(b, blockId);
    const QList<int> rows = earlierRows(earlier);
    for (qsizetype i = 0; i < rows.size(); i += kBatch) {
        step(run, [&] {
            const Earlier e = readEarlier(earlier, rows.mid(i, kBatch));
            run.res.lines << e.lines;
            run.spare.unite(release(e.open));
        });
    }
}

void QueueFixedFlow::numberLines(const vm::Sheet &sheet, const Target &t, int from, int to, Run &run,
                                 const std::function<void(int)> &progress)
{
    for (int j = from; j < to; ++j) {
        const int row = j + 1;
        const QString name = sheet.cell(row, 1).trimmed();
        const QString number = sheet.cell(row, 2).trimmed();
        const QString queue = sheet.cell(row, 3).trimmed();
        const QString tag = QString::number(j);
        if (progress)
            progress(j);
        const int n = queue.toInt();
        QString refused;
        if (name.isEmpty() || number.isEmpty() || queue.isEmpty())
            refused = QStringLiteral("：考生信息不完整！");
        else if (n == 0 || n < t.b.start || n > t.b.end)
            refused = QStringLiteral("：考生序号未指定或超出指定序号范围！");
        else if (n < run.last)
            refused = QStringLiteral("：考生序号不正确（请按序号先后顺序对考生进行排序）！");
        else if (n == run.last)
            refused = QStringLiteral("：考生序号重复！");
        if (!refused.isEmpty()) {
            run.res.lines << tag + refused;
            // Still named by the sheet, whatever is wrong with his line: the
            // row the block inserted for him stays, unnumbered.
            if (!name.isEmpty() && !number.isEmpty())
                run.spare.remove(findPerson(t.b, name, number, false).id);
            continue;
        }
        // One row failing takes back only its own statements; a failure that
        // ended the whole transaction (deadlock, lost connection) has taken the
        // savepoint with it and ends the step.
        m_conn.exec(kSavepoint);
        try {
            const QString line = numberOne(t, name, number, n, run.spare);
            if (line.isEmpty())
                ++run.res.imported;
            else
                run.res.lines << tag + line;
            run.last = n;
        } catch (const vm::DbError &e) {
            if (e.code() == 1213 || e.isConnectionLost())
                throw;
            logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
            m_conn.exec(kToSavepoint);
            run.res.lines << tag + QStringLiteral("：考生信息导入失败！");
        }
    }
    run.done = to - 1;
}

void QueueFixedFlow::deleteUnnamed(Run &run)
{
    QList<int> gone = run.spare.values();
    std::sort(gone.begin(), gone.end());
    for (qsizetype i = 0; i < gone.size(); i += kBatch) {
        step(run, [&] {
            for (int id : gone.mid(i, kBatch)) {
                m_conn.exec(kDeleteRow, {{QStringLiteral("aID"), id}});
                run.spare.remove(id);
            }
        });
    }
}

FixedImportResult QueueFixedFlow::importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId,
                                             const std::function<void(int)> &progress)
{
    Run run;
    const int lines = std::max(0, sheet.rowCount() - 1);
    try {
        std::optional<vm::SessionLock> lock;
        try {
            lock.emplace(m_conn, importLockKey(b), m_importWaitSeconds);
        } catch (const vm::DbError &e) {
            if (e.code() != 1205)
                throw;
            run.res.stopped = kBusy;
            return run.res;
        }
        const Target t{b, blockId, m_conn.scalar(kQueueType).toString().trimmed() == QLatin1String("1"), listedSlots()};
        // Released before the sheet is numbered: a corrected sheet may give a
        // number to another candidate than the import before it did.
        releaseEarlier(b, blockId, run);
        for (int j = 1; j <= lines; j += kBatch) {
            const int to = std::min(j + kBatch, lines + 1);
            step(run, [&] { numberLines(sheet, t, j, to, run, progress); });
        }
        // Rows the block inserted for candidates the sheet no longer names.
        deleteUnnamed(run);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        if (e.isConnectionLost()) {
            ImportStop stop;
            stop.reason = ImportStop::Reason::ConnectionLost;
            stop.total = lines;
            stop.done = run.done;
            stop.stored = run.res.imported;
            run.res.stopped = stop.message();
        } else {
            run.res.stopped = QStringLiteral("操作失败，请重试！");
        }
    }
    return run.res;
}

} // namespace desk
