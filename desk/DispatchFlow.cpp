#include "DispatchFlow.h"

#include "Gbk.h"
#include "IdLookup.h"
#include "PersonRow.h"
#include "KsccFlow.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitDispatch");

const QString kSettings = QStringLiteral("select CallVerify, UseKSCC from baseinfo_set limit 1");
const QString kCreateCallRec = QStringLiteral(
    "create table if not exists `call_rec` (`Id` int(11) NOT NULL AUTO_INCREMENT, `TestDate` date DEFAULT NULL, "
    "`TestSub` tinyint(3) NOT NULL DEFAULT 0, `CarType` varchar(10) DEFAULT NULL, `CarModel` int(11) NOT NULL "
    "DEFAULT 0, `KSCC` tinyint(3) NOT NULL DEFAULT 0, `CallNo` int(11) NOT NULL DEFAULT 0, `CallNoReal` int(11) NOT "
    "NULL DEFAULT 0, `MaxSequence` int(11) NOT NULL DEFAULT 0, `UserID` int(10) NOT NULL DEFAULT 0, `TrueName` "
    "varchar(30) DEFAULT NULL, `RegTime` timestamp NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`Id`), KEY "
    "`TestDate` (`TestDate`), KEY `TestSub` (`TestSub`), KEY `CarType` (`CarType`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=gbk;");
const QString kCarTypes = QStringLiteral(
    "select CarType, CarModel, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as CarTypeEX from student_info "
    "where TestDate=CURRENT_DATE and TestSub in (2,3) group by CarType, CarModel");
const QString kSettingsTimes = QStringLiteral("select CallTimes from baseinfo_set limit 1");

const QString kCallParam = QStringLiteral(
    "select * from call_param where TestDate=CURRENT_DATE and TestSub=:aTestSub and CarType=:aCarType and "
    "CarModel=:aCarModel");
const QString kSlotCondition = QStringLiteral(" and KSCC=:aKSCC");
// Once the site stops counting slots, the group's key matches the call row of
// every slot called earlier today: the oldest one is the group's.
const QString kCallParamOrder = QStringLiteral(" order by id");
const QString kCarCondition = QStringLiteral(" and CarType=:aCarType and CarModel=:aCarModel");

// The grid's columns only: the full rows of a busy day cost more to convert
// than to read.
const QString kCandidates = QStringLiteral(
    "select id, KSCC, SortSequence, SignInSequence, CanVerify, `Name`, IDCardNum, SchoolName, JFBJ, "
    "(case when CanVerify=1 then \"是\" else \"否\" end) as HasCall, if(CarModel=0, CarType, "
    "concat(CarType, \"(新)\")) as CarTypeEX, (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" "
    "when TestSub=3 then \"科目三\" when TestSub=4 then \"安全文明考试\" end) as Sub from student_info where "
    "TestDate=CURRENT_DATE and TestSub=:aTestSub and SortSequence>0 and SignInSequence>0 and HasVerify=\"0\"");
const QString kCandidatesOrder = QStringLiteral(" order by CanVerify desc, SortSequence");

// The window of the pool is locked: a clear or a second desk cannot change
// these rows between the read and the marks.
const QString kPool = QStringLiteral(
    "select id, SortSequence, CanVerify, IDCardNum, IDCardNumEX, `Name` from student_info where TestDate=CURRENT_DATE "
    "and "
    "TestSub=:aTestSub%1 and "
    "SortSequence>0 and SignInSequence>0 order by SortSequence, SignInSequence limit %2 FOR UPDATE");
const QString kRangeEnd = QStringLiteral(
    "select max(SortSequence) from student_info where TestDate=CURRENT_DATE and TestSub=:aTestSub%1 and "
    "CanVerify=1 and HasVerify=0 and SortSequence>0 and SignInSequence>0 and SortSequence>:aMaxSequence");
// A person with several rows today is called on his own row only: the gate
// and the boards judge him on that one.
const QString kHisRow = QStringLiteral("select id from student_info where TestDate=CURRENT_DATE and TestSub=:aTestSub and ");
const QString kMark = QStringLiteral("UPDATE student_info set CanVerify=1 where Id in (");
const QString kInsertCall = QStringLiteral(
    "insert into call_param set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, CallNo=:aCallNo, "
    "CallTimes=:aCallTimes, CallNoTotal=:aCallNoTotal, MaxSequence=:aMaxSequence, HasCall=0, CarModel=:aCarModel, "
    "KSCC=:aKSCC");
const QString kUpdateCall = QStringLiteral(
    "UPDATE call_param set CallNo=:aCallNo, CallTimes=:aCallTimes, CallNoTotal=:aCallNoTotal, "
    "MaxSequence=:aMaxSequence, HasCall=0, CallIndex=CallIndex+1 where Id=:aID");
const QString kHistory = QStringLiteral(
    "insert into call_rec set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, CallNo=:aCallNo, "
    "CallNoReal=:aCallNoReal, KSCC=:aKSCC, MaxSequence=:aMaxSequence, UserID=:aUserID, TrueName=:aTrueName, "
    "CarModel=:aCarModel");

} // namespace

DispatchFlow::DispatchFlow(vm::DbConnection &conn, Operator op)
    : m_conn(conn)
    , m_op(std::move(op))
{
}

QString DispatchFlow::zeroCallText() { return callText(0, 0); }

QString DispatchFlow::callText(int total, int maxSequence)
{
    return QStringLiteral("当前已呼叫总人数：") + QString::number(total) + QStringLiteral("，已呼叫的最大考试序号：")
           + QString::number(maxSequence);
}

DispatchSettings DispatchFlow::readSettings()
{
    m_settings = {};
    QSqlQuery q = m_conn.exec(kSettings);
    if (q.next())
        m_settings = {q.value(0).toInt(), q.value(1).toInt()};
    return m_settings;
}

void DispatchFlow::createCallRec() { m_conn.exec(kCreateCallRec); }

QList<CarTypeChoice> DispatchFlow::carTypes()
{
    QList<CarTypeChoice> out;
    QSqlQuery q = m_conn.exec(kCarTypes);
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

SlotList DispatchFlow::slotChoices()
{
    SlotList out;
    if (m_settings.UseKSCC != 1) {
        out.choices.append({QStringLiteral("无"), 0});
        return out;
    }
    out.choices = KsccFlow::slotChoices(m_conn);
    out.enabled = !out.choices.isEmpty();
    return out;
}

bool DispatchFlow::usable(const DispatchGroup &g)
{
    const bool car = g.testSub == 2 || g.testSub == 3;
    return !car || (g.carTypeChosen && !g.carType.isEmpty());
}

QString DispatchFlow::groupCondition(const DispatchGroup &g) const
{
    QString c;
    if (m_settings.UseKSCC == 1)
        c += kSlotCondition;
    if (g.testSub == 2 || g.testSub == 3)
        c += kCarCondition;
    return c;
}

vm::SqlParams DispatchFlow::groupParams(const DispatchGroup &g) const
{
    const bool car = g.testSub == 2 || g.testSub == 3;
    return {{QStringLiteral("aTestSub"), g.testSub},
            {QStringLiteral("aCarType"), car ? g.carType : QString(QLatin1String(""))},
            {QStringLiteral("aCarModel"), car ? g.carModel : 0},
            {QStringLiteral("aKSCC"), g.kscc}};
}

CallInfo DispatchFlow::RefreshCallInfo(const DispatchGroup &g)
{
    if (!usable(g))
        return {zeroCallText(), 0};
    const QString key = kCallParam + (m_settings.UseKSCC == 1 ? kSlotCondition : QString()) + kCallParamOrder;
    QSqlQuery q = m_conn.exec(key, groupParams(g));
    if (q.next()) {
        return {callText(q.value(QStringLiteral("CallNoTotal")).toInt(), q.value(QStringLiteral("MaxSequence")).toInt()),
                q.value(QStringLiteral("CallTimes")).toInt()};
    }
    q.finish();
    return {zeroCallText(), m_conn.scalar(kSettingsTimes).toInt()};
}

QList<CandidateRow> DispatchFlow::RefreshCandidates(const DispatchGroup &g, const QString &search)
{
    QList<CandidateRow> rows;
    // No stored name or number holds a character outside the server's GBK: such
    // a search finds nobody (and would fail as a server fault if sent).
    if (!usable(g) || !vm::fitsServerGbk(search))
        return rows;
    QString sql = kCandidates + groupCondition(g);
    vm::SqlParams params = groupParams(g);
    if (!search.isEmpty()) {
        // instr() rather than LIKE: "%", "_" and "\" in the typed text stay plain characters.
        const QString masked = vm::MaskText(search);
        sql += QStringLiteral(" and (instr(`Name`, :aSearch)>0 or instr(IDCardNum, :aSearch)>0");
        if (!masked.isEmpty()) {
            sql += QStringLiteral(" or instr(IDCardNum, :aSearchEX)>0");
            params << qMakePair(QStringLiteral("aSearchEX"), QVariant(masked));
        }
        sql += QLatin1Char(')');
        params << qMakePair(QStringLiteral("aSearch"), QVariant(search));
    }
    QSqlQuery q = m_conn.exec(sql + kCandidatesOrder, params);
    while (q.next()) {
        CandidateRow r;
        r.id = q.value(0).toInt();
        r.KSCC = q.value(1).toInt();
        r.SortSequence = q.value(2).toInt();
        r.SignInSequence = q.value(3).toInt();
        r.CanVerify = q.value(4).toInt();
        r.Name = q.value(5).toString();
        r.IDCardNum = q.value(6).toString();
        r.SchoolName = q.value(7).toString();
        r.JFBJ = q.value(8).toString();
        r.HasCall = q.value(9).toString();
        r.CarTypeEX = q.value(10).toString();
        r.Sub = q.value(11).toString();
        rows.append(r);
    }
    return rows;
}

DispatchFlow::Called DispatchFlow::callOnce(const DispatchGroup &g, int n, int times)
{
    const vm::SqlParams params = groupParams(g);
    const QString cond = groupCondition(g);
    vm::Transaction tx(m_conn);

    QSqlQuery row = m_conn.exec(kCallParam + (m_settings.UseKSCC == 1 ? kSlotCondition : QString())
                                    + kCallParamOrder + QStringLiteral(" FOR UPDATE"),
                                params);
    const bool exists = row.next();
    const int rowId = exists ? row.value(QStringLiteral("id")).toInt() : 0;
    const int total = exists ? row.value(QStringLiteral("CallNoTotal")).toInt() : 0;
    row.finish();

    // The ids come back as rows, never as one concatenated text that the server
    // may cut short. The window starts where the call row says the called rows
    // end, but rows the count does not know (a call row deleted or reset, the
    // slot's rows of another call row after the site stopped counting slots, a
    // person's other row passed over) take places in it: every row of the
    // window that cannot be called widens the next round by one. A round that
    // reads fewer rows than its window has seen the whole pool, and each round
    // that goes on is wider than the last, so the loop ends on any data.
    QList<QPair<int, int>> found;   // (SortSequence, id) in pool order
    QHash<int, bool> his;           // unmarked row id -> whether it is its person's row
    for (qint64 window = exists ? qint64(std::max(total, 0)) + n : n;;) {
        QSqlQuery pool = m_conn.exec(kPool.arg(cond).arg(window), params);
        QList<QPair<int, vm::IdCardCondition>> unchecked;   // (id, the condition of his rows)
        qint64 read = 0;
        found.clear();
        while (pool.next()) {
            ++read;
            if (pool.value(2).toInt() != 0)
                continue;
            const int id = pool.value(0).toInt();
            found.append({pool.value(1).toInt(), id});
            if (!his.contains(id))
                unchecked.append({id, vm::personRowsCondition(pool.value(3).toString(), pool.value(4).toString(),
                                                               pool.value(5).toString())});
        }
        pool.finish();
        for (const auto &[id, rows] : unchecked)
            his.insert(id, isHisRow(g.testSub, id, rows));
        found.removeIf([&his](const auto &f) { return !his.value(f.second); });
        const qint64 unusable = read - found.size();
        if (found.size() >= n || read < window || unusable == 0)
            break;
        window += unusable;
    }
    if (found.isEmpty())
        return {};

    auto highest = [&found] {
        int m = 0;
        for (const auto &f : found)
            m = std::max(m, f.first);
        return m;
    };
    // Never more than n: late sign-ins below the range already called, or a
    // called row that has left the group, let the window hold more unmarked
    // rows than were asked for; the n lowest numbers go first.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (found.size() > n)
        found.resize(n);
    int m = highest();
    if (exists) {
        vm::SqlParams p = params;
        p << qMakePair(QStringLiteral("aMaxSequence"), QVariant(m));
        const QVariant end = m_conn.scalar(kRangeEnd.arg(cond), p);
        if (!end.isNull() && end.toInt() > m)
            m = end.toInt();
    }

    Called c;
    QStringList idText;
    for (const auto &f : found) {
        c.ids.append(f.second);
        idText << QString::number(f.second);
    }
    c.count = static_cast<int>(found.size());
    c.maxSequence = m;
    m_conn.exec(kMark + idText.join(QLatin1Char(',')) + QLatin1Char(')'));

    vm::SqlParams w = params;
    w << qMakePair(QStringLiteral("aCallNo"), QVariant(n)) << qMakePair(QStringLiteral("aCallTimes"), QVariant(times))
      << qMakePair(QStringLiteral("aMaxSequence"), QVariant(m));
    if (exists) {
        // A count at the column's top stays there rather than failing every
        // later call of the day.
        const qint64 newTotal = std::min<qint64>(qint64(total) + c.count, std::numeric_limits<int>::max());
        w << qMakePair(QStringLiteral("aCallNoTotal"), QVariant(newTotal))
          << qMakePair(QStringLiteral("aID"), QVariant(rowId));
        m_conn.exec(kUpdateCall, w);
    } else {
        w << qMakePair(QStringLiteral("aCallNoTotal"), QVariant(c.count));
        m_conn.exec(kInsertCall, w);
    }
    tx.commit();
    return c;
}

bool DispatchFlow::isHisRow(int testSub, int id, const vm::IdCardCondition &hisRows)
{
    vm::SqlParams p = hisRows.params;
    p << qMakePair(QStringLiteral("aTestSub"), QVariant(testSub));
    const QVariant his = m_conn.scalar(kHisRow + hisRows.sql + vm::personRowTail(), p);
    // A row without a number matches nobody but itself.
    return !his.isValid() || his.toInt() == id;
}

void DispatchFlow::writeHistory(const DispatchGroup &g, int n, const Called &c)
{
    vm::SqlParams p = groupParams(g);
    p << qMakePair(QStringLiteral("aCallNo"), QVariant(n)) << qMakePair(QStringLiteral("aCallNoReal"), QVariant(c.count))
      << qMakePair(QStringLiteral("aMaxSequence"), QVariant(c.maxSequence))
      << qMakePair(QStringLiteral("aUserID"), QVariant(m_op.CurUserID.toInt()))
      << qMakePair(QStringLiteral("aTrueName"), QVariant(m_op.CurTrueName));
    m_conn.exec(kHistory, p);
}

CallOutcome DispatchFlow::ButtonCall(const DispatchGroup &g, int n, int times)
{
    CallOutcome out;
    if (n < 1) {
        out.message = QStringLiteral("请填写呼叫人数！");
        return out;
    }
    if (!usable(g)) {
        out.message = QStringLiteral("呼叫失败，请重试！");
        return out;
    }
    Called c;
    try {
        // A deadlock or a lost race for the group's first row rolls the whole
        // call back; trying again then sees the other desk's call.
        c = vm::retryLostRace([&] { return callOnce(g, n, times); });
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        out.message = QStringLiteral("呼叫失败，请重试！");
        return out;
    }
    if (c.count == 0) {
        out.message = QStringLiteral("当前无新签到学员，请稍后重试！");
        return out;
    }
    // The call stands once committed: a failed history row is logged, never
    // reported as a failed call that the operator would repeat.
    try {
        writeHistory(g, n, c);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
    }
    out.success = true;
    out.called = c.count;
    out.ids = c.ids;
    out.maxSequence = c.maxSequence;
    out.message = QStringLiteral("成功呼叫") + QString::number(c.count) + QStringLiteral("人！");
    return out;
}

} // namespace desk
