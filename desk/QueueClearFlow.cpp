#include "QueueClearFlow.h"

#include "PcIdentity.h"
#include "PersonRow.h"

namespace desk {
namespace {
const QString kAllowed = QStringLiteral("select AllowClearnQueueInfo from baseinfo_set limit 1");
const QString kLockRow = QStringLiteral(
    "select id, SortSequence, SignInSequence, CanVerify, HasVerify, IDCardNum, TestSub, IDCardNumEX, `Name` "
    "from student_info where id=:aID FOR UPDATE");
// The chosen row, and the other rows of the same person, subject and day.
const QString kHisRows = QStringLiteral(
    "select id, SortSequence, SignInSequence, CanVerify, HasVerify from student_info where id=:aID or "
    "(TestDate=CURRENT_DATE and TestSub=:aTestSub and %1) order by %2 FOR UPDATE");
const QString kAudit = QStringLiteral(
    "INSERT INTO sequence_cancelrec set InfoID=:InfoID, SortSequence=:SortSequence, SignInSequence=:SignInSequence, "
    "UserID=:UserID, TrueName=:TrueName, IPAddress=:IPAddress, PCMac=:PCMac, PCName=:PCName");
const QString kReset = QStringLiteral(
    "UPDATE student_info set SortSequence=0, SortTime=NULL, SignInSequence=0, SingnInTime=NULL, CanVerify=0, "
    "HasVerify=0, VerifyTime=NULL where id=:aID");
} // namespace

QueueClearFlow::QueueClearFlow(vm::DbConnection &conn, Operator op)
    : m_conn(conn)
    , m_op(std::move(op))
{
}

bool QueueClearFlow::allowed()
{
    const QVariant v = m_conn.scalar(kAllowed);
    return !v.isNull() && v.toString().trimmed() == QLatin1String("1");
}

PcDetails QueueClearFlow::readPcDetails()
{
    PcDetails pc;
    pc.PCMac = vm::GetMacAddress();
    pc.IPAddress = vm::GetLocalIP();
    if (!pc.IPAddress.isEmpty())
        vm::GetHostNameByIP(pc.IPAddress, pc.PCName);
    return pc;
}

QString QueueClearFlow::calledText() { return QStringLiteral("当前考生已允许进入考场，不能清除排号信息！"); }

QString QueueClearFlow::question(const QString &name, const QString &idCardNum)
{
    return QStringLiteral("确认清除考生") + name + QLatin1Char('(') + idCardNum + QStringLiteral(")的排号信息？");
}

ClearOutcome QueueClearFlow::clean(int infoId, const PcDetails &pc)
{
    vm::Transaction tx(m_conn);
    QSqlQuery q = m_conn.exec(kLockRow, {{QStringLiteral("aID"), infoId}});
    if (!q.next())
        return {};   // deleted meanwhile: nothing left to take back
    const vm::IdCardCondition cond =
        vm::personRowsCondition(q.value(5).toString(), q.value(7).toString(), q.value(8).toString());
    const int testSub = q.value(6).toInt();
    q.finish();
    // The person's rows of the subject today, his own row first: the clear
    // takes back every number he holds, or he would stay numbered on another
    // of his rows; one that has been called or verified refuses it.
    struct Held {
        int id, sort, signIn;
    };
    QList<Held> rows;
    vm::SqlParams p = cond.params;
    p << qMakePair(QStringLiteral("aTestSub"), QVariant(testSub)) << qMakePair(QStringLiteral("aID"), QVariant(infoId));
    QSqlQuery his = m_conn.exec(kHisRows.arg(cond.sql, vm::personRowOrder()), p);
    while (his.next()) {
        if (his.value(3).toInt() == 1 || his.value(4).toInt() == 1)
            return {false, calledText()};
        const int sort = his.value(1).toInt();
        const int signIn = his.value(2).toInt();
        if (sort > 0 || signIn > 0)
            rows.append({his.value(0).toInt(), sort, signIn});
    }
    his.finish();
    // Another desk cleared him first (or he was never numbered): an audit row
    // would record a clear that took nothing back.
    if (rows.isEmpty())
        return {};
    for (const Held &r : rows) {
        m_conn.exec(kAudit, {{QStringLiteral("InfoID"), r.id},
                             {QStringLiteral("SortSequence"), r.sort},
                             {QStringLiteral("SignInSequence"), r.signIn},
                             {QStringLiteral("UserID"), m_op.CurUserID.toInt()},
                             {QStringLiteral("TrueName"), m_op.CurTrueName},
                             {QStringLiteral("IPAddress"), pc.IPAddress},
                             {QStringLiteral("PCMac"), pc.PCMac},
                             {QStringLiteral("PCName"), pc.PCName}});
        m_conn.exec(kReset, {{QStringLiteral("aID"), r.id}});
    }
    tx.commit();
    return {true, {}};
}

} // namespace desk
