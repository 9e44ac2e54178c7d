/*
 * Implements the fee and booking checks through the web calls, at addresses derived from the
 * server host in the database connection's settings.
 */
#include "WebChecks.h"

#include "UnitWebCheck.h"

namespace verify {

bool SiteWebChecks::feePaid(int subject, const QString &idCardNumEX)
{
    int feeFlag = 0;
    // The answer is the call's return value; feeFlag only receives the call's output.
    return vm::QueryFeeCheck(subject, idCardNumEX, feeFlag, vm::FeeCheckAddress(m_db.settings().server));
}

QString SiteWebChecks::booking(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                               const QString &kskm, const QString &checkYYUseDef)
{
    QString result;
    // The booking answer arrives through the last argument.
    vm::StuYYCheck(jkxlh, qqlx, kcdm, sfzmhm, QString(), kskm,
                   vm::BookingCheckAddress(m_db.settings().server, checkYYUseDef), result);
    return result;
}

} // namespace verify
