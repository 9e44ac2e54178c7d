/*
 * Reads the site-wide settings and the server clock with one query made of single-row subqueries.
 * readStartRow fills a copy of the settings and assigns it back only after every column has
 * parsed, so a bad integer leaves `site` unchanged. readStartInfo opens the connection and turns a
 * DbError into a disconnected start with local time and the network-fault status. readSiteSettings
 * lets the error reach its caller.
 */
#include "SortSite.h"

#include "SortTypes.h"

#include <QSqlQuery>

namespace sorting {
namespace {
const QString kStart = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, CURRENT_DATE as SvrDate, (select AllowNoInfo from baseinfo_set limit 1) "
    "as AllowNoInfo, (select GroundName from ground_info limit 1) as GroundName, (select CheckFeeStep from "
    "baseinfo_set limit 1) as CheckFeeStep, (select LimitSort from baseinfo_set limit 1) as LimitSort, (select "
    "UseKSCC from baseinfo_set limit 1) as UseKSCC, (select FingerTimes from baseinfo_set limit 1) as FingerTimes, "
    "(select ChargeVerify from baseinfo_set limit 1) as ChargeVerify");

// A column whose text is empty (or NULL) keeps the value before the read.
void takeInt(const QSqlQuery &q, const char *column, int &value)
{
    // Example: empty text keeps the old value, "3" stores 3, and "abc" throws instead of reading
    // as 0.
    const QString text = q.value(QLatin1String(column)).toString();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw vm::DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    value = v;
}

// Reads the start row into `site` and `info`; throws DbError.
void readStartRow(vm::DbConnection &conn, SiteSettings &site, StartInfo &info)
{
    QSqlQuery q = conn.exec(kStart);
    if (!q.next())
        throw vm::DbError(QStringLiteral("no server time"));
    // Working on a copy means a throw partway through the read leaves both known and the earlier
    // values as they were.
    SiteSettings read = site;
    info.clock = q.value(QStringLiteral("SvrTime")).toDateTime();
    info.SvrDate = q.value(QStringLiteral("SvrDate")).toDate();
    read.AllowNoInfo = q.value(QStringLiteral("AllowNoInfo")).toString();
    // An empty AllowNoInfo is read as "1".
    if (read.AllowNoInfo.isEmpty())
        read.AllowNoInfo = QStringLiteral("1");
    takeInt(q, "FingerTimes", read.FingerTimes);
    takeInt(q, "CheckFeeStep", read.CheckFeeStep);
    takeInt(q, "LimitSort", read.LimitSort);
    takeInt(q, "UseKSCC", read.UseKSCC);
    takeInt(q, "ChargeVerify", read.ChargeVerify);
    read.known = true;
    const QString ground = q.value(QStringLiteral("GroundName")).toString();
    // Without a ground name the greeting stays empty.
    info.greeting = ground.isEmpty() ? QString() : ground + QStringLiteral("欢迎您！");
    site = read;
}
} // namespace

// True only when the site enables charge verification (1), the row is not yet verified (below 1)
// and the subject is below 4.
bool awaitsChargeCheck(const SiteSettings &site, int rowChargeVerify, int testSub)
{
    return site.ChargeVerify == 1 && rowChargeVerify < 1 && testSub < 4;
}

StartInfo readStartInfo(vm::DbConnection &conn, SiteSettings &site)
{
    StartInfo info;
    try {
        conn.open();
        info.connected = true;
        readStartRow(conn, site, info);
    } catch (const vm::DbError &e) {
        info.connected = false;
        // The local clock stands in for the server's when the read fails.
        info.clock = QDateTime::currentDateTime();
        info.greeting.clear();
        info.status = kNetworkFault;
        logFailure(QStringLiteral("FormShow"), QStringLiteral("程序异常："), e.message());
    }
    return info;
}

void readSiteSettings(vm::DbConnection &conn, SiteSettings &site)
{
    StartInfo ignored;
    readStartRow(conn, site, ignored);
}

} // namespace sorting
