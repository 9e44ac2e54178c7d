/*
 * Carries out SOAP calls. invoke() builds the request envelope, then a worker thread fetches the
 * service description and picks the endpoint from it when no endpoint is known yet. The worker
 * then posts the envelope and pulls the result text out of the answer. Failures on the worker come
 * back as an exception_ptr and are rethrown on the caller's thread. The envelope writers also
 * build a service's answers.
 */
#include "SoapClient.h"

#include "BoundedHttp.h"

#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <exception>
#include <memory>

namespace vm {
namespace {

const QString kSoapEnvNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kWsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");

// POST when a body is given, GET (for the description) when it is null; every exchange uses the
// header and body bounds from SoapClient.h.
HttpAnswer httpExchange(const QUrl &url, const QByteArray *body, int connectMs, int replyMs,
                        const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    return boundedHttpExchange(url, body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), headers,
                               body ? *body : QByteArray(),
                               {connectMs, replyMs, kSoapReplyMaxHeaderBytes, kSoapReplyMaxBodyBytes});
}

QString statusText(const HttpAnswer &r, const QString &url)
{
    return url + QStringLiteral(": HTTP status %1").arg(r.status);
}

// The endpoint that the description names for service/port.
QString endpointFromDescription(const HttpAnswer &r, const QString &address, const QString &service,
                                const QString &port)
{
    if (r.status != 200)
        throw SoapError(statusText(r, address));
    QXmlStreamReader xml(r.body);
    bool inService = false;
    bool inPort = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto ns = xml.namespaceUri();
            const auto name = xml.name();
            if (ns == kWsdlNs && name == u"service")
                inService = xml.attributes().value(QLatin1String("name")) == service;
            else if (inService && ns == kWsdlNs && name == u"port")
                inPort = xml.attributes().value(QLatin1String("name")) == port;
            else if (inPort && ns == kWsdlSoapNs && name == u"address")
                return QUrl(address).resolved(QUrl(xml.attributes().value(QLatin1String("location")).toString())).toString();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.namespaceUri() == kWsdlNs && xml.name() == u"service")
                inService = false;
            else if (xml.namespaceUri() == kWsdlNs && xml.name() == u"port")
                inPort = false;
        }
    }
    // A parse error is reported only when no address was found before it.
    if (xml.hasError())
        throw SoapError(address + QStringLiteral(": invalid service description: ") + xml.errorString());
    throw SoapError(address + QStringLiteral(": the service description has no port %1 of service %2").arg(port, service));
}

// The operation's result from a SOAP answer; a fault becomes a SoapError.
QString resultFromResponse(const HttpAnswer &r, const QString &url, const QString &operation)
{
    QXmlStreamReader xml(r.body);
    // depth counts open start elements, and bodyDepth is the depth of soap:Body once seen, so its
    // child is at bodyDepth + 1 and the result at bodyDepth + 2.
    int depth = 0;
    int bodyDepth = -1;
    bool inResponse = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // An end tag at this depth while inResponse can only close the response itself,
            // because the end tags of its children come at a greater depth.
            if (depth == bodyDepth + 1 && inResponse)
                return QString();   // a response without its result element: an empty text
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (bodyDepth < 0) {
            if (xml.namespaceUri() == kSoapEnvNs && xml.name() == u"Body")
                bodyDepth = depth;
            continue;
        }
        if (depth == bodyDepth + 1) {
            // A fault is thrown whatever the HTTP status, keeping only its faultstring; its other
            // children are skipped.
            if (xml.namespaceUri() == kSoapEnvNs && xml.name() == u"Fault") {
                QString fault;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"faultstring")
                        fault = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else
                        xml.skipCurrentElement();
                }
                throw SoapError(url + QStringLiteral(": ") + fault);
            }
            // The Body's first child decides. Anything other than <operation>Response, matched by
            // local name only, ends the scan and falls to the checks below.
            inResponse = xml.name() == QString(operation + QStringLiteral("Response"));
            if (!inResponse)
                break;
            // A result counts only as the answer to a call the service took:
            // under a redirect (never followed: the page it leads to never
            // had the call) or an error status it is no result.
            if (r.status / 100 != 2)
                throw SoapError(statusText(r, url));
        } else if (inResponse && depth == bodyDepth + 2 && xml.name() == QString(operation + QStringLiteral("Result"))) {
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // When no result was returned, a status other than 200 is reported first, then a parse error,
    // then the missing response.
    if (r.status != 200)
        throw SoapError(statusText(r, url));
    if (xml.hasError())
        throw SoapError(url + QStringLiteral(": invalid SOAP answer: ") + xml.errorString());
    throw SoapError(url + QStringLiteral(": the SOAP answer holds no %1Response").arg(operation));
}

} // namespace

QString builtInServiceBase(int port)
{
    const QString base = qEnvironmentVariable("VMQ_WEB_DEFAULT_BASE");
    // A non-empty value is used as given, without adding the port.
    if (!base.isEmpty())
        return base;
    return QStringLiteral("http://%1:%2").arg(QLatin1String(kBuiltInServiceHost)).arg(port);
}

SoapError::SoapError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

SoapClient::SoapClient(int connectTimeoutMs, int replyTimeoutMs)
    : m_connectMs(connectTimeoutMs), m_replyMs(replyTimeoutMs)
{
}

void SoapClient::bind(bool useDescription, const QString &address, const QString &service, const QString &port)
{
    m_useDescription = useDescription;
    m_address = address;
    m_service = service;
    m_port = port;
    // With a description the endpoint is cleared, so the next invoke() fetches the description
    // again.
    m_endpoint = useDescription ? QString() : address;
}

QString SoapClient::invoke(const QString &operation, const SoapArgs &args)
{
    const QByteArray envelope = soapRequestEnvelope(operation, args);
    // The call works on a copy, and m_endpoint changes only after the whole call succeeds. So a
    // call whose post fails after resolving fetches the description again next time.
    QString endpoint = m_endpoint;
    QString result;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            if (endpoint.isEmpty())
                endpoint = endpointFromDescription(httpExchange(QUrl(m_address), nullptr, m_connectMs, m_replyMs),
                                                   m_address, m_service, m_port);
            const QList<QPair<QByteArray, QByteArray>> headers{
                {"Content-Type", "text/xml; charset=utf-8"},
                {"SOAPAction", '"' + QByteArray(kNamespace) + operation.toUtf8() + '"'}};
            result = resultFromResponse(httpExchange(QUrl(endpoint), &envelope, m_connectMs, m_replyMs, headers),
                                        endpoint, operation);
        } catch (...) {
            // Every exception is caught so that none leaves the thread function; it is rethrown
            // unchanged on the caller's thread.
            failure = std::current_exception();
        }
    };
    // The caller blocks in wait(): no event of its thread is handled meanwhile.
    const std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    // The lambda captures locals by reference, so the worker must have finished before this frame
    // ends; wait() here has no time limit of its own.
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
    m_endpoint = endpoint;
    return result;
}

QByteArray soapRequestEnvelope(const QString &operation, const SoapArgs &args)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Prefixes are declared before the Envelope so that they appear on it.
    xml.writeNamespace(kSoapEnvNs, QStringLiteral("soap"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Body"));
    // Declared on the operation element itself, as ASP.NET clients write it.
    xml.writeStartElement(operation);
    // The default namespace set here also applies to the argument elements written below.
    xml.writeDefaultNamespace(QLatin1String(SoapClient::kNamespace));
    for (const auto &arg : args)
        xml.writeTextElement(arg.first, arg.second);
    xml.writeEndDocument();
    return out;
}

QByteArray soapResponseEnvelope(const QString &operation, const QString &result)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(kSoapEnvNs, QStringLiteral("soap"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Body"));
    xml.writeStartElement(operation + QStringLiteral("Response"));
    xml.writeDefaultNamespace(QLatin1String(SoapClient::kNamespace));
    xml.writeTextElement(operation + QStringLiteral("Result"), result);
    xml.writeEndDocument();
    return out;
}

QByteArray soapFaultEnvelope(const QString &faultString)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(kSoapEnvNs, QStringLiteral("soap"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Body"));
    xml.writeStartElement(kSoapEnvNs, QStringLiteral("Fault"));
    // The fault code is always soap:Server, and resultFromResponse reads only the faultstring.
    xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:Server"));
    xml.writeTextElement(QStringLiteral("faultstring"), faultString);
    xml.writeEndDocument();
    return out;
}

} // namespace vm
