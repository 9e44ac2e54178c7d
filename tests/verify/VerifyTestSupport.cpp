/*
 * Test helpers for the verification station. They insert student and employee rows, stand in for
 * the screen, voice and gate (recording what they receive, and for the gate throwing on demand),
 * and point the real web clients at a stub base address. They also read GBK day logs with the time
 * stamp stripped, and drive a loopback TCP server with raw sockets. PipeliningClient shares one
 * socket descriptor between a sender thread and a reader thread. Its destructor must shut that
 * socket down before joining them.
 */
#include "VerifyTestSupport.h"

#include "StudentRows.h"

#include "GateDevices.h"
#include "Gbk.h"
#include "UnitWebCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace verifytest {

// Maps each StudentRow field to its student_info column and hands dayOffset to insertStudent,
// returning whatever that call returns.
int addStudent(vm::DbConnection &db, const StudentRow &r)
{
    return vmtest::insertStudent(db,
                                 {{QStringLiteral("Name"), r.name},
                                  {QStringLiteral("IDCardNum"), r.idCardNum},
                                  {QStringLiteral("IDCardNumEX"), r.idCardNumEX},
                                  {QStringLiteral("TestSub"), r.sub},
                                  {QStringLiteral("CarType"), r.carType},
                                  {QStringLiteral("CarModel"), r.carModel},
                                  {QStringLiteral("SortSequence"), r.sort},
                                  {QStringLiteral("SignInSequence"), r.signIn},
                                  {QStringLiteral("CanVerify"), r.canVerify},
                                  {QStringLiteral("HasVerify"), r.hasVerify},
                                  {QStringLiteral("JFBJ"), r.jfbj},
                                  {QStringLiteral("PhotoTable"), r.photoTable}},
                                 r.dayOffset);
}

int addEmployee(vm::DbConnection &db, const QString &name, const QString &idCardNum, const QString &icCardNum,
                const QString &subIds)
{
    // Named placeholders are bound from the list, so the four texts go in as values and are never
    // spliced into the SQL.
    db.exec(QStringLiteral("insert into employee (Name, IDCardNum, ICCardNum, SubIDs) values (:n, :id, :ic, :s)"),
            {{QStringLiteral("n"), name},
             {QStringLiteral("id"), idCardNum},
             {QStringLiteral("ic"), icCardNum},
             {QStringLiteral("s"), subIds}});
    // last_insert_id() is kept per connection in MySQL, so this is the id of the row just inserted
    // through db.
    return db.scalar(QStringLiteral("select last_insert_id()")).toInt();
}

int intOf(vm::DbConnection &db, const QString &sql) { return db.scalar(sql).toInt(); }

// Throws only when unformable is set; otherwise the opening may go ahead.
void RecordingGate::checkOpening()
{
    if (unformable)
        throw vm::GateDeviceError(QStringLiteral("'ZZ' is not a valid hexadecimal byte"));
}

std::optional<QString> RecordingGate::open()
{
    // Counted before the relay check, so an opening that then throws still shows in opened.
    ++opened;
    if (relayFault)
        throw vm::GateDeviceError(QStringLiteral("relay refused the frame"));
    // Empty optional when no controller fault is set.
    return controllerFault;
}

bool StubWebChecks::feePaid(int subject, const QString &idCardNumEX)
{
    // The flag filled by QueryFeeCheck is discarded; only its boolean result is returned.
    int flag = 0;
    return vm::QueryFeeCheck(subject, idCardNumEX, flag, m_base + QStringLiteral("/wsKSPD.asmx?wsdl"));
}

QString StubWebChecks::booking(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                               const QString &kskm, const QString &)
{
    QString result;
    // An empty string goes in the fifth position and the checkYYUseDef argument is ignored; the
    // answer comes back through the result out-parameter.
    vm::StuYYCheck(jkxlh, qqlx, kcdm, sfzmhm, QString(), kskm,
                   m_base + QStringLiteral("/services/cgsOutAccess.asmx?wsdl"), result);
    return result;
}

QStringList readGbkLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = vm::fromGbk(f.readAll());
    // A file ending in CRLF splits into one trailing empty element, e.g. "a\r\nb\r\n" gives a, b
    // and an empty string. Only that one element is dropped below. A bare LF does not end a line
    // here.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList logTexts(const QStringList &lines)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - (.*)$"));
    QStringList out;
    for (const QString &line : lines) {
        const auto m = shape.match(line);
        // A line without the stamp prefix passes through whole.
        out << (m.hasMatch() ? m.captured(1) : line);
    }
    return out;
}

int rawConnect(quint16 port, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect so the buffer size is already in place during the handshake; a value of 0
    // or less leaves the system default.
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If socket() failed, fd is already -1 and is returned unchanged.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

PipeliningClient::PipeliningClient(quint16 port, QByteArray requests, int answers)
    : m_fd(rawConnect(port))
{
    // The request bytes are captured by copy. The loop resends the unsent tail after a partial
    // send, and MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    m_sender = std::thread([this, requests] {
        for (qsizetype at = 0; at < requests.size();) {
            const ssize_t n = ::send(m_fd, requests.constData() + at, size_t(requests.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    });
    m_reader = std::thread([this, answers] {
        char buffer[4096];
        // Each answer is counted as 13 bytes. The reader stops after answers × 13 bytes, or on
        // error or end of stream, and answers() divides by the same 13.
        while (m_received < qint64(answers) * 13) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            m_received += n;
        }
    });
}

PipeliningClient::~PipeliningClient()
{
    ::shutdown(m_fd, SHUT_RDWR);
    m_sender.join();
    m_reader.join();
    ::close(m_fd);
}

} // namespace verifytest
