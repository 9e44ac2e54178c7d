#include "QueueClearFlow.h"

#include "PcIdentity.h"

namespace desk {
namespace {
const QString kAllowed = QStringLiteral("select AllowClearnQueueInfo from baseinfo_set limit 1");
const QString kLockRow = QStringLiteral(
    "select id, SortSequence, SignInSequence, CanVerify, HasVerify from student_info where id=:aID FOR UPDATE");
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
    const int sort = q.value(1).toInt();
    const int signIn = q.value(2).toInt();
    if (q.value(3).toInt() == 1 || q.value(4).toInt() == 1)
        return {false, calledText()};
    q.finish();
    m_conn.exec(kAudit, {{QStringLiteral("InfoID"), infoId},
                         {QStringLiteral("SortSequence"), sort},
                         {QStringLiteral("SignInSequence"), signIn},
                         {QStringLiteral("UserID"), m_op.CurUserID.toInt()},
                         {QStringLiteral("TrueName"), m_op.CurTrueName},
                         {QStringLiteral("IPAddress"), pc.IPAddress},
                         {QStringLiteral("PCMac"), pc.PCMac},
                         {QStringLiteral("PCName"), pc.PCName}});
    m_conn.exec(kReset, {{QStringLiteral("aID"), infoId}});
    tx.commit();
    return {true, {}};
}

} // namespace desk
