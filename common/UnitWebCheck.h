#pragma once
#include "SoapClient.h"

#include <QByteArray>
#include <QString>

namespace vm {

// Fee state of a candidate for a subject. True when the service reports the fee
// paid (JFBJ "2"); a non-empty integer JFBJ is handed back in feeFlag, which
// otherwise keeps what the caller put in. An answer that yields no record with
// JFBJ gives false. Transport and SOAP failures throw SoapError to the caller.
// Blocks the calling thread without running its event loop.
bool QueryFeeCheck(int subject, const QString &idCardNum, int &feeFlag, const QString &address,
                   SoapClient *client = nullptr);

// Booking check: result becomes "1" when the booking is confirmed, otherwise
// the text the candidate is shown ("您没有预约", "预约核查失败" or "网络故障").
// Never throws; refusals and failures are logged. An empty address selects the
// service's built-in endpoint without the description. Blocks like QueryFeeCheck.
void StuYYCheck(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                const QString &lsh, const QString &kskm, const QString &address, QString &result,
                SoapClient *client = nullptr);

// The booking request text (GBK): the compact JSON object sfzmhm, lsh, kcdm,
// kskm with one blank after the colon of sfzmhm; values escaped as JSON.
QByteArray AppointmentRequest(const QString &sfzmhm, const QString &lsh, const QString &kcdm, const QString &kskm);

// Addresses the stations pass: "http://" + server + ":84/wsKSPD.asmx?wsdl" and
// "http://" + server + ":8084/services/cgsOutAccess.asmx?wsdl", or the empty
// address (built-in endpoint) when the setting CheckYY_UseDef is "1". Without a
// server argument the data module's server is used.
QString FeeCheckAddress(const QString &server);
QString FeeCheckAddress();
QString BookingCheckAddress(const QString &server, const QString &checkYYUseDef);
QString BookingCheckAddress(const QString &checkYYUseDef);

} // namespace vm
