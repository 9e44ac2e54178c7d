#pragma once
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace vm {

// Bounds of one HTTP exchange of a web-service call. Connect: from the start of
// the request until it has been sent (name look-up and TCP connect included).
// Reply: from then until the whole answer has arrived.
inline constexpr int kSoapConnectTimeoutMs = 5000;
inline constexpr int kSoapReplyTimeoutMs = 10000;

// Bounds of one HTTP answer. The services answer with a few KiB (a fee record,
// a booking verdict) and describe themselves in some tens of KiB; anything past
// these fails the exchange at once, however the body is framed (announced
// length, chunks, or until the connection closes).
inline constexpr qint64 kSoapReplyMaxBodyBytes = qint64(1) << 20;
inline constexpr qint64 kSoapReplyMaxHeaderBytes = qint64(64) << 10;

// Host of the site network that the services' built-in addresses name.
inline constexpr const char *kBuiltInServiceHost = "192.168.0.10";

// "http://<built-in host>:<port>", or VMQ_WEB_DEFAULT_BASE when that is set (the
// demo and tests point the built-in addresses at the service stub with it).
QString builtInServiceBase(int port);

// Transport, HTTP and SOAP-fault failures of a call.
class SoapError : public std::runtime_error {
public:
    explicit SoapError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

using SoapArgs = QList<QPair<QString, QString>>;

// A SOAP 1.1 document/literal client of one service port (UTF-8, ASP.NET default
// namespace, SOAP action = namespace + operation), with every answer held to
// the bounds above in size and time. Each call runs its HTTP
// exchanges on a worker thread of its own while the calling thread blocks
// without an event loop, so no timer or socket handler of the caller can run
// in the middle of the call.
class SoapClient {
public:
    static constexpr const char *kNamespace = "http://tempuri.org/";

    SoapClient(int connectTimeoutMs = kSoapConnectTimeoutMs, int replyTimeoutMs = kSoapReplyTimeoutMs);
    SoapClient(const SoapClient &) = delete;
    SoapClient &operator=(const SoapClient &) = delete;

    // With useDescription the address is where the service description is
    // fetched and service/port choose the endpoint in it; otherwise the address
    // is the endpoint itself.
    void bind(bool useDescription, const QString &address, const QString &service, const QString &port);

    // The operation's result text; throws SoapError.
    QString invoke(const QString &operation, const SoapArgs &args);

    int connectTimeoutMs() const { return m_connectMs; }
    int replyTimeoutMs() const { return m_replyMs; }

private:
    int m_connectMs;
    int m_replyMs;
    bool m_useDescription = false;
    QString m_address;
    QString m_service;
    QString m_port;
    QString m_endpoint;   // resolved from the description on the first call
};

// Helpers of the SOAP text, shared with the service stub.
QByteArray soapRequestEnvelope(const QString &operation, const SoapArgs &args);
QByteArray soapResponseEnvelope(const QString &operation, const QString &result);
QByteArray soapFaultEnvelope(const QString &faultString);

} // namespace vm
