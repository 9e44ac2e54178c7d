/*
 * Runs a local HTTP/1.1 server that imitates two SOAP services. onConnection wires each accepted
 * socket to onReadyRead, which buffers bytes until the header and its Content-Length body are
 * complete. handle then parses the request line, the SOAPAction header and the first child of the
 * SOAP Body, records the request and emits a one-line summary. A GET gets a generated WSDL or a
 * 404; a POST is answered through answerFor from the "operation\tkey" table, where "@" answers
 * pick a fault, a bare status, silence, an abort or an endless stream. m_table and m_requests are
 * guarded by m_lock because setAnswer and requests may run on another thread, while WebStubThread
 * hosts the stub on a thread of its own.
 */
#include "WebStub.h"

#include "Gbk.h"
#include "JSON.h"

#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <QXmlStreamReader>

namespace vmtools {
namespace {

const QString kFeePath = QStringLiteral("/wsKSPD.asmx");
const QString kBookingPath = QStringLiteral("/services/cgsOutAccess.asmx");

// Builds a whole response with an exact Content-Length and "Connection: close"; an empty
// contentType leaves that header out, as the "@status" answers do. For example, a 404 with body
// "not found" gets "Content-Length: 9".
QByteArray httpResponse(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

// An answer that never ends, written as fast as the client takes it: a body
// that outgrows its announced length, a body without length that runs until
// the client hangs up, chunks without a last one, or a header line without
// end. The stub stops when the client drops the connection.
void writeEndless(QTcpSocket *socket, const QString &kind)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n";
    // Each piece is 64 KiB of 'x'; only the chunked kind wraps it.
    QByteArray piece(64 * 1024, 'x');
    if (kind == QStringLiteral("@endless")) {
        // The announced length is far beyond anything ever sent, so the body never completes.
        head += "Content-Length: 1000000000000\r\n\r\n";
    } else if (kind == QStringLiteral("@endless-open")) {
        // With neither a length nor chunking, the body runs until the connection closes.
        head += "\r\n";
    } else if (kind == QStringLiteral("@endless-chunked")) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        // Each piece becomes one chunk: its size in hex ("10000" for 65536), CRLF, the data, CRLF.
        // The zero-size last chunk never follows.
        piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    } else {
        // Any other "@endless…" kind leaves an "X-Pad" header value open, and the pieces extend it
        // with no CRLF ever following.
        head += "X-Pad: ";
    }
    socket->write(head);
    // Keeps at most about four pieces (256 KiB) queued so memory stays bounded; it refills on each
    // bytesWritten and stops once the socket leaves ConnectedState.
    const auto more = [socket, piece] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * piece.size())
            socket->write(piece);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // Primes the queue; later refills come only from bytesWritten.
    more();
}

// A prefix test, so "@endless", "@endless-open", "@endless-chunked" and "@endless-header" all
// match.
bool isEndless(const QString &answer) { return answer.startsWith(QStringLiteral("@endless")); }

// One operation for wsdl(): its name and the names of its string arguments.
struct Operation {
    const char *name;
    QStringList args;
};

// A WSDL 1.1 description of one document/literal service with string arguments.
QByteArray wsdl(const QString &service, const QString &port, const QString &location, const QList<Operation> &ops)
{
    // The four WSDL sections are gathered per operation, then placed into one template.
    QString types, messages, portType, binding;
    for (const auto &op : ops) {
        const QString name = QLatin1String(op.name);
        types += QStringLiteral("<s:element name=\"%1\"><s:complexType><s:sequence>").arg(name);
        for (const auto &a : op.args)
            types += QStringLiteral("<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"%1\" type=\"s:string\"/>").arg(a);
        // Each response element is "<name>Response" holding one optional string "<name>Result".
        types += QStringLiteral("</s:sequence></s:complexType></s:element>"
                                "<s:element name=\"%1Response\"><s:complexType><s:sequence>"
                                "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"%1Result\" type=\"s:string\"/>"
                                "</s:sequence></s:complexType></s:element>")
                     .arg(name);
        messages += QStringLiteral("<wsdl:message name=\"%1SoapIn\"><wsdl:part name=\"parameters\" element=\"tns:%1\"/></wsdl:message>"
                                   "<wsdl:message name=\"%1SoapOut\"><wsdl:part name=\"parameters\" element=\"tns:%1Response\"/></wsdl:message>")
                        .arg(name);
        portType += QStringLiteral("<wsdl:operation name=\"%1\"><wsdl:input message=\"tns:%1SoapIn\"/>"
                                   "<wsdl:output message=\"tns:%1SoapOut\"/></wsdl:operation>")
                        .arg(name);
        binding += QStringLiteral("<wsdl:operation name=\"%1\"><soap:operation soapAction=\"http://tempuri.org/%1\" style=\"document\"/>"
                                  "<wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
                                  "<wsdl:output><soap:body use=\"literal\"/></wsdl:output></wsdl:operation>")
                       .arg(name);
    }
    // The multi-argument arg() fills %1 to %7 in one pass; "%3" (the port type name) appears
    // several times and each gets the same value.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
                       "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"http://tempuri.org/\" "
                       "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"http://tempuri.org/\">"
                       "<wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"http://tempuri.org/\">%1"
                       "</s:schema></wsdl:types>%2<wsdl:portType name=\"%3\">%4</wsdl:portType>"
                       "<wsdl:binding name=\"%3\" type=\"tns:%3\"><soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>%5"
                       "</wsdl:binding><wsdl:service name=\"%6\"><wsdl:port name=\"%3\" binding=\"tns:%3\">"
                       "<soap:address location=\"%7\"/></wsdl:port></wsdl:service></wsdl:definitions>\n")
            .arg(types, messages, port, portType, binding, service, location);
    return text.toUtf8();
}

} // namespace

// m_server has this stub as parent, so moveToThread on the stub moves the server with it.
WebStub::WebStub(QObject *parent) : QObject(parent), m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &WebStub::onConnection);
}

WebStub::~WebStub()
{
    // The sockets are the server's children and die with it, after the members
    // declared later: their signals must no longer reach this stub by then.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        disconnect(socket, nullptr, this, nullptr);
}

// Listens on loopback only; port 0 lets the system choose, and port() reports the result.
bool WebStub::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

quint16 WebStub::port() const { return m_server.serverPort(); }

QString WebStub::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// A later row with the same operation and key replaces the earlier one.
void WebStub::setAnswer(const QString &operation, const QString &key, const QString &answer)
{
    QMutexLocker lock(&m_lock);
    m_table.insert(operation + QLatin1Char('\t') + key, answer);
}

// Stops at the first malformed line; rows read before it stay in the table.
bool WebStub::loadTable(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(file.readLine());
        // Only line ends are stripped; other trailing spaces remain part of the answer.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const int first = line.indexOf(QLatin1Char('\t'));
        // Only the first two tabs split the line, so the answer may itself contain tabs.
        const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
        if (second < 0) {
            if (error)
                *error = QStringLiteral("%1:%2: expected operation, key and answer separated by tabs").arg(fileName).arg(lineNo);
            return false;
        }
        setAnswer(line.left(first), line.mid(first + 1, second - first - 1), line.mid(second + 1));
    }
    return true;
}

QList<StubRequest> WebStub::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

void WebStub::clearRequests()
{
    QMutexLocker lock(&m_lock);
    m_requests.clear();
}

void WebStub::onConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The socket is still emitting this signal, so it is deleted later rather than at
            // once.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void WebStub::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Waits for the blank line that ends the header.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        // Matched case-insensitively; a missing or unparsable value leaves 0, so the body is taken
        // as empty.
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    // For example, with headEnd 100 and length 50, at least 154 bytes must have arrived.
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    // Bytes beyond the announced body are discarded along with the buffer.
    buffer.clear();
    handle(socket, head, body);
}

void WebStub::handle(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
{
    const QList<QByteArray> lines = head.split('\n');
    // value() yields an empty array for missing parts, so a short request line gives an empty
    // method or target.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    StubRequest request;
    request.method = QString::fromLatin1(requestLine.value(0));
    request.target = QString::fromLatin1(requestLine.value(1));
    for (const QByteArray &line : lines) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("soapaction:")) {
            QByteArray v = l.mid(11).trimmed();
            if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2)
                v = v.mid(1, v.size() - 2);
            request.soapAction = QString::fromUtf8(v);
        }
    }
    // The query is cut off and the path is compared case-insensitively.
    const QString path = request.target.section(QLatin1Char('?'), 0, 0);
    const bool known = path.compare(kFeePath, Qt::CaseInsensitive) == 0
                       || path.compare(kBookingPath, Qt::CaseInsensitive) == 0;

    // Every method other than GET is handled as a SOAP POST below.
    if (request.method == QStringLiteral("GET")) {
        {
            QMutexLocker lock(&m_lock);
            m_requests.append(request);
        }
        emit requestReceived(request.method + QLatin1Char(' ') + request.target);
        // The "wsdl", "*" row is consulted only for the two known paths.
        const QString special = [&] {
            QMutexLocker lock(&m_lock);
            return m_table.value(QStringLiteral("wsdl\t*"));
        }();
        if (known && isEndless(special))
            return writeEndless(socket, special);
        // Only a target ending in "?wsdl" gets the description; any other GET gets a 404.
        if (known && request.target.endsWith(QStringLiteral("?wsdl"), Qt::CaseInsensitive))
            socket->write(httpResponse(200, "OK", "text/xml; charset=utf-8", description(path)));
        else
            socket->write(httpResponse(404, "Not Found", "text/plain", "not found"));
        socket->disconnectFromHost();
        return;
    }

    // Finds the first element whose local name is "Body" in any namespace, takes its first child
    // as the operation and that child's child elements, with their text, as arguments.
    QXmlStreamReader xml(body);
    int depth = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (xml.name() == u"Body") {
            if (xml.readNextStartElement()) {
                request.operation = xml.name().toString();
                while (xml.readNextStartElement()) {
                    const QString name = xml.name().toString();
                    request.args.append({name, xml.readElementText()});
                }
            }
            break;
        }
    }
    {
        // Recorded even when it will be refused, so the request list shows unknown paths too.
        QMutexLocker lock(&m_lock);
        m_requests.append(request);
    }
    // For example: "POST /wsKSPD.asmx QueryCheckJF inKskm=2 inSfzmhm=X".
    QString line = request.method + QLatin1Char(' ') + request.target + QLatin1Char(' ') + request.operation;
    for (const auto &a : request.args)
        line += QLatin1Char(' ') + a.first + QLatin1Char('=') + a.second;
    emit requestReceived(line);

    if (!known || request.operation.isEmpty()) {
        socket->write(httpResponse(404, "Not Found", "text/plain", "not found"));
        socket->disconnectFromHost();
        return;
    }
    const QString answer = answerFor(request);
    // Nothing is written and the socket stays open until the client gives up.
    if (answer == QStringLiteral("@hang"))
        return;
    if (answer == QStringLiteral("@close")) {
        // Drops the connection without sending any byte.
        socket->abort();
        return;
    }
    if (isEndless(answer))
        return writeEndless(socket, answer);
    if (answer == QStringLiteral("@garbage"))
        socket->write(httpResponse(200, "OK", "text/html", "<html><body>Service Unavailable"));
    else if (answer.startsWith(QStringLiteral("@status:")))
        socket->write(httpResponse(answer.mid(8).toInt(), "Stub", QByteArray(), QByteArray()));
    else if (answer.startsWith(QStringLiteral("@fault:")))
        socket->write(httpResponse(500, "Internal Server Error", "text/xml; charset=utf-8",
                                   vm::soapFaultEnvelope(answer.mid(7))));
    else
        socket->write(httpResponse(200, "OK", "text/xml; charset=utf-8",
                                   vm::soapResponseEnvelope(request.operation, answer)));
    // Closes once the queued response has been written.
    socket->disconnectFromHost();
}

// Builds the operation's key, looks up the exact row, falls back to the operation's "*" row, and
// otherwise returns an empty string.
QString WebStub::answerFor(const StubRequest &request) const
{
    auto arg = [&](const QString &name) {
        for (const auto &a : request.args) {
            if (a.first == name)
                return a.second;
        }
        return QString();
    };
    QString key;
    if (request.operation == QStringLiteral("QueryCheckJF")) {
        // For example, inKskm "2" and inSfzmhm "X" give the key "2,X"; executeMethod orders them
        // the other way round.
        key = arg(QStringLiteral("inKskm")) + QLatin1Char(',') + arg(QStringLiteral("inSfzmhm"));
    } else if (request.operation == QStringLiteral("executeMethod")) {
        try {
            // The text is converted to GBK for the parser and the fields back again; a parse error
            // or a non-object leaves the key empty.
            const auto json = vm::ParseJSON(vm::toGbk(arg(QStringLiteral("data"))));
            if (json && json->GetJsonType() == vm::jsObject) {
                const vm::TJSONbase *id = json->GetField("sfzmhm");
                const vm::TJSONbase *subject = json->GetField("kskm");
                key = vm::fromGbk(id ? id->asString() : QByteArray()) + QLatin1Char(',')
                      + vm::fromGbk(subject ? subject->asString() : QByteArray());
            }
        } catch (const std::exception &) {
            key.clear();
        }
    }
    // Locked only for the lookups, since the request itself is local.
    QMutexLocker lock(&m_lock);
    const QString prefix = request.operation + QLatin1Char('\t');
    return m_table.value(prefix + key, m_table.value(prefix + QLatin1Char('*')));
}

// Any path other than the fee path gets the booking description; handle calls this only for the
// two known paths.
QByteArray WebStub::description(const QString &path) const
{
    if (path.compare(kFeePath, Qt::CaseInsensitive) == 0)
        return wsdl(QStringLiteral("wsKspd"), QStringLiteral("wsKspdSoap"), base() + kFeePath,
                    {{"QueryCheckJF", {QStringLiteral("inKskm"), QStringLiteral("inSfzmhm")}},
                     {"QueryPreasignBatch",
                      {QStringLiteral("inKSDDXLH"), QStringLiteral("inYkrq"), QStringLiteral("inSfzmhm")}}});
    return wsdl(QStringLiteral("cgsOutAccess"), QStringLiteral("cgsOutAccessSoap"), base() + kBookingPath,
                {{"executeMethod", {QStringLiteral("jkxlh"), QStringLiteral("qqlx"), QStringLiteral("data")}}});
}

// The stub is created without a parent on the caller's thread so that it can be moved; listen then
// runs on the stub's thread while the caller blocks until it returns.
WebStubThread::WebStubThread() : m_thread(std::make_unique<QThread>())
{
    m_thread->start();
    m_stub = new WebStub;
    m_stub->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(m_stub, [this] { m_stub->listen(); }, Qt::BlockingQueuedConnection);
}

// The stub and its sockets are deleted on their own thread before that thread is stopped and
// joined.
WebStubThread::~WebStubThread()
{
    QMetaObject::invokeMethod(m_stub, [this] { delete m_stub; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

} // namespace vmtools
