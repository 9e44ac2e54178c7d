#pragma once
#include "SoapClient.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QTcpServer>

#include <memory>

class QThread;
class QTcpSocket;

namespace vmtools {

// One request the stub received.
struct StubRequest {
    QString method;
    QString target;       // path and query as sent
    QString soapAction;   // header value without its quotes
    QString operation;    // first element of the SOAP body
    vm::SoapArgs args;
};

// A small HTTP server on 127.0.0.1 that stands in for the fee-state service
// ("/wsKSPD.asmx") and the access service ("/services/cgsOutAccess.asmx"):
// "?wsdl" gives each service's description (pointing back at the stub), a SOAP
// POST is answered from the table.
//
// Table rows: operation, key, answer. Keys: "<inKskm>,<inSfzmhm>" for
// QueryCheckJF, "<sfzmhm>,<kskm>" of the JSON request for executeMethod, "*"
// for any. No row: an empty result. Special answers: "@fault:<text>" a SOAP
// fault (HTTP 500), "@garbage" HTTP 200 with a body that is not SOAP,
// "@status:<code>" that HTTP status with no body, "@hang" no answer at all,
// "@close" the connection closed unanswered, "@endless" a body past its
// announced length without end, "@endless-open" a body without length that
// never ends, "@endless-chunked" chunks without a last one,
// "@endless-header" a header line without end. The row "wsdl", "*" answers every
// description request with one of the endless answers.
class WebStub : public QObject {
    Q_OBJECT
public:
    explicit WebStub(QObject *parent = nullptr);
    ~WebStub() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString base() const;   // "http://127.0.0.1:<port>"

    // Thread-safe: the stub may run on another thread than its user.
    void setAnswer(const QString &operation, const QString &key, const QString &answer);
    // Lines "operation<TAB>key<TAB>answer" (UTF-8); "#" starts a comment line.
    bool loadTable(const QString &fileName, QString *error = nullptr);
    QList<StubRequest> requests() const;
    void clearRequests();

signals:
    void requestReceived(const QString &line);

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &head, const QByteArray &body);
    QString answerFor(const StubRequest &request) const;
    QByteArray description(const QString &path) const;

    QTcpServer m_server;
    mutable QMutex m_lock;
    QHash<QString, QString> m_table;   // "operation\tkey" -> answer
    QList<StubRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Runs a WebStub on a thread of its own, so that a caller blocked in a web
// check (which runs no event loop) still gets its answers.
class WebStubThread {
public:
    WebStubThread();
    ~WebStubThread();
    WebStubThread(const WebStubThread &) = delete;
    WebStubThread &operator=(const WebStubThread &) = delete;

    WebStub &stub() { return *m_stub; }
    QString base() const { return m_stub->base(); }

private:
    std::unique_ptr<QThread> m_thread;
    WebStub *m_stub = nullptr;
};

} // namespace vmtools
