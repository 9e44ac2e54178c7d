/*
 * Talks to two stations' web services. QueryFeeCheck asks the fee service for a candidate's
 * payment flag and parses its dataset answer. StuYYCheck sends a JSON booking request built by
 * AppointmentRequest and turns the reply's code and message into the text the candidate is shown.
 * Transport failures of the booking check go to one shared BookingOutageLog, so a service that is
 * down is logged by RepeatedFailureLog rather than once per candidate, while refusals are logged
 * line by line. The address helpers build both endpoints from the data module's server.
 */
#include "UnitWebCheck.h"

#include "Gbk.h"
#include "JSON.h"
#include "UnitDM.h"
#include "RepeatedFailureLog.h"
#include "TickClock.h"
#include "UnitDebugLog.h"
#include "cgsOutAccess.h"
#include "FeeCheckData.h"
#include "wsKSPDNew.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace vm {
namespace {

const QString kNetworkFault = QStringLiteral("网络故障");

QString programName()
{
    // Strips ".exe" from the executable's file name, so "station.exe" and "station" log under the
    // same program name.
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().remove(QStringLiteral(".exe"));
}

// A reply member's value as text; a null gives nullText. A list or object has
// no value of its own and raises.
QString valueText(const TJSONbase &item, const QString &nullText)
{
    switch (item.GetJsonType()) {
    case jsNull: return nullText;
    case jsBoolean: return item.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case jsInteger: return QString::number(item.asInt64());
    case jsFloat: return QString::fromLatin1(JsonFloatText(item.asDouble()));
    case jsString: return fromGbk(item.asString());
    default: item.GetValue(); return QString();
    }
}

// Takes code and message from the reply when it is an object; false otherwise.
bool readReply(const QString &reply, QString &code, QString &message)
{
    // The parser is given GBK bytes and valueText decodes its strings back from GBK, so the
    // reply's text round-trips.
    const std::unique_ptr<TJSONbase> json = ParseJSON(toGbk(reply));
    if (!json || json->GetJsonType() != jsObject)
        return false;
    // A null code becomes "0", which is never the accepted "1"; a missing member leaves the
    // caller's variable as it was.
    if (const TJSONbase *c = json->GetField("code"))
        code = valueText(*c, QStringLiteral("0"));
    if (const TJSONbase *m = json->GetField("message"))
        message = valueText(*m, QString());
    return true;
}

// Turns whatever StuYYCheck caught into one line of log text; SoapError and TJSONError are tried
// first so their own message is used.
QString exceptionText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const SoapError &err) {
        return err.message();
    } catch (const TJSONError &err) {
        return err.message();
    } catch (const std::exception &err) {
        return QString::fromLocal8Bit(err.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString dmServer()
{
    return DM ? DM->settings().server : QString();
}

} // namespace

bool QueryFeeCheck(int subject, const QString &idCardNum, int &feeFlag, const QString &address, SoapClient *client)
{
    // The fee service is always bound with its description (useWSDL true), unlike the booking
    // service.
    const auto service = GetwsKspdSoapNew(true, address, client);
    const QString answer = service->QueryCheckJF(QString::number(subject), idCardNum);
    if (answer.isEmpty())
        return false;
    QString xml = answer;
    // A bare answer is wrapped in an XML declaration and a string element so that XMLToDataSetEX
    // gets a whole document.
    if (!answer.contains(QStringLiteral("<?xml")))
        xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <string xmlns=\"http://tempuri.org/\">")
              + answer + QStringLiteral("</string>");
    TFeeCheckDataSet cdsFeeCheck;
    if (!XMLToDataSetEX(xml, cdsFeeCheck) || !cdsFeeCheck.Active || cdsFeeCheck.Records.isEmpty()
        || !cdsFeeCheck.HasField(QStringLiteral("JFBJ")))
        return false;
    // Only the first record counts: JFBJ "2" returns true with feeFlag 2, "1" returns false with
    // feeFlag 1, "x" returns false and leaves feeFlag.
    const QString jfbj = cdsFeeCheck.FieldText(0, QStringLiteral("JFBJ"));
    if (!jfbj.isEmpty()) {
        // A flag that is no integer is not handed back; it is not "2" either.
        bool ok = false;
        const int value = jfbj.toInt(&ok);
        if (ok)
            feeFlag = value;
    }
    return jfbj == QStringLiteral("2");
}

QByteArray AppointmentRequest(const QString &sfzmhm, const QString &lsh, const QString &kcdm, const QString &kskm)
{
    TJSONobject request;
    request.AddString("sfzmhm", toGbk(sfzmhm));
    request.AddString("lsh", toGbk(lsh));
    request.AddString("kcdm", toGbk(kcdm));
    request.AddString("kskm", toGbk(kskm));
    QByteArray text = request.GetText();
    // sizeof counts the closing NUL, so minus one gives 10, the length of {"sfzmhm": and the blank
    // lands right after that colon, before the value's quote.
    text.insert(int(sizeof("{\"sfzmhm\":") - 1), ' ');
    return text;
}

// A service that cannot be reached fails every candidate's check the same way:
// one line when it starts, then at most one a minute with a count, and one when
// an answer comes again, whichever program and request it is.
class BookingOutageLog {
public:
    void failure(const QString &program, const QString &why, const QString &line)
    {
        // The program name is stored under the same lock that guards m_log, before m_log is told,
        // so the logging callback finds the current caller's name.
        QMutexLocker lock(&m_mutex);
        m_program = program;
        m_log.failure(why, line);
    }
    void success(const QString &program)
    {
        QMutexLocker lock(&m_mutex);
        m_program = program;
        m_log.success();
    }

private:
    QMutex m_mutex;
    // Declared before m_log, so it is constructed first and m_log can hold it.
    SystemTickClock m_clock;
    QString m_program;
    RepeatedFailureLog m_log{m_clock, [this](const QString &line) {
                                 WriteDebugLog(nullptr, m_program, QStringLiteral("StuYYCheck"), line);
                             }};
};

BookingOutageLog &bookingOutageLog()
{
    // A function-local static is built once on first use, thread-safely, and shared by every
    // StuYYCheck call in the process.
    static BookingOutageLog log;
    return log;
}

void StuYYCheck(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                const QString &lsh, const QString &kskm, const QString &address, QString &result,
                SoapClient *client)
{
    // The network-fault text stays only when a call throws or the first reply is empty; an empty
    // reply still counts as the service answering for the outage log.
    result = kNetworkFault;
    const QString program = programName();
    const QString unit = QStringLiteral("StuYYCheck");
    QByteArray request;
    try {
        request = AppointmentRequest(sfzmhm, lsh, kcdm, kskm);
        // An empty address makes useWSDL false, so GetcgsOutAccessSoap takes its built-in endpoint
        // without "?wsdl".
        const auto service = GetcgsOutAccessSoap(!address.isEmpty(), address, client);
        QString reply = service->executeMethod(jkxlh, qqlx, fromGbk(request));
        bookingOutageLog().success(program);
        if (reply.isEmpty())
            return;
        QString code;
        QString message;
        const bool gotObject = readReply(reply, code, message);
        // Only a first reply that parsed as an object leads to the subject-1 request; code is
        // reset to "0" so an empty or unparsable second reply ends in a failure text.
        if (gotObject && kskm == QStringLiteral("4")) {
            // Subject 4 is booked together with subject 1: the subject-1 booking decides.
            reply.clear();
            code = QStringLiteral("0");
            message.clear();
            request = AppointmentRequest(sfzmhm, lsh, kcdm, QStringLiteral("1"));
            reply = service->executeMethod(jkxlh, qqlx, fromGbk(request));
            if (!reply.isEmpty())
                readReply(reply, code, message);
        }
        // Any other code, including none at all when the reply was no object, falls through to a
        // failure text and is logged with request and reply.
        if (code == QStringLiteral("1")) {
            result = QStringLiteral("1");
            return;
        }
        result = message.contains(QStringLiteral("失败")) ? QStringLiteral("您没有预约") : QStringLiteral("预约核查失败");
        WriteDebugLog(nullptr, program, unit,
                      QStringLiteral("InData--") + fromGbk(request) + QStringLiteral("; OutData--") + reply);
    } catch (...) {
        // Here request is empty when AppointmentRequest itself threw, and holds the subject-1
        // request when the second call failed.
        const QString why = exceptionText(std::current_exception());
        bookingOutageLog().failure(program, why,
                                   QStringLiteral("InData--") + fromGbk(request) + QStringLiteral("; Exception--") + why);
    }
}

QString FeeCheckAddress(const QString &server)
{
    return QStringLiteral("http://") + server + QStringLiteral(":84/wsKSPD.asmx?wsdl");
}

QString FeeCheckAddress() { return FeeCheckAddress(dmServer()); }

QString BookingCheckAddress(const QString &server, const QString &checkYYUseDef)
{
    // "1" gives the empty address, which StuYYCheck turns into the built-in endpoint.
    if (checkYYUseDef == QStringLiteral("1"))
        return QString();
    return QStringLiteral("http://") + server + QStringLiteral(":8084/services/cgsOutAccess.asmx?wsdl");
}

QString BookingCheckAddress(const QString &checkYYUseDef) { return BookingCheckAddress(dmServer(), checkYYUseDef); }

} // namespace vm
