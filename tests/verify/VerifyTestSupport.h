#pragma once
#include "PtyPeer.h"
#include "TcpVerifyClient.h"
#include "GateOpener.h"
#include "VerifyTypes.h"
#include "WebChecks.h"

#include "DbConnection.h"
#include "Speech.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <optional>
#include <thread>

namespace verifytest {

inline const QString kId = QStringLiteral("110101199001011234");
inline const QString kName = QStringLiteral("张三");

// One student_info row; TestDate is today plus `dayOffset`.
struct StudentRow {
    QString name = kName;
    QString idCardNum = kId;
    QString idCardNumEX = kId;
    int sub = 2;
    QString carType = QStringLiteral("C1");
    int carModel = 0;
    int sort = 5;
    int signIn = 3;
    int canVerify = 1;
    int hasVerify = 0;
    int jfbj = 1;
    int dayOffset = 0;
    QString photoTable;
};
int addStudent(vm::DbConnection &db, const StudentRow &row);
int addEmployee(vm::DbConnection &db, const QString &name, const QString &idCardNum, const QString &icCardNum,
                const QString &subIds);
int intOf(vm::DbConnection &db, const QString &sql);

// The screen the decision draws on.
class RecordingScreen final : public verify::VerifyScreen {
public:
    void showStatus(const QString &text) override { shown << text; }
    void clearStudent() override { ++cleared; }
    void showStudent(const verify::StudentDisplay &s) override { students << s; }
    void cancelCapture() override { ++captureCancels; }
    void tryVerifyEnded() override { ++verifications; }

    QStringList shown;
    int cleared = 0;
    QList<verify::StudentDisplay> students;
    int captureCancels = 0;
    int verifications = 0;
};

// Spoken texts, synchronous ones marked "sync:".
class RecordingVoice final : public vm::Voice {
public:
    void speak(const QString &text, bool async) override { spoken << (async ? text : QStringLiteral("sync:") + text); }
    QStringList spoken;
};

// A gate that counts its openings.
class RecordingGate final : public verify::Gate {
public:
    bool ready() const override { return isReady; }
    void checkOpening() override;
    std::optional<QString> open() override;

    bool isReady = true;
    int opened = 0;
    std::optional<QString> controllerFault;   // handed back by every opening
    bool relayFault = false;                  // every opening throws
    bool unformable = false;                  // no opening can be formed
};

// The real web clients, addressed at a service stub.
class StubWebChecks final : public verify::WebChecks {
public:
    explicit StubWebChecks(QString base) : m_base(std::move(base)) {}
    bool feePaid(int subject, const QString &idCardNumEX) override;
    QString booking(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                    const QString &kskm, const QString &checkYYUseDef) override;

private:
    QString m_base;
};

using vmtest::PtyPeer;

// A GBK text file as lines (CRLF ends), empty when missing.
QStringList readGbkLines(const QString &path);
// The text part of day-log lines ("yyyy-mm-dd hh:mm:ss - text"); a line
// of another shape is kept whole so that the comparison fails.
QStringList logTexts(const QStringList &lines);

using vmtest::askOverTcp;
using vmtest::tcpRequest;

// A client of plain blocking sockets on 127.0.0.1, for clients that run on a
// thread of their own; -1 when it cannot connect. A receive buffer above 0
// is set before connecting.
int rawConnect(quint16 port, int receiveBuffer = 0);

// Sends its requests in one go on one thread while another reads every answer.
class PipeliningClient {
public:
    PipeliningClient(quint16 port, QByteArray requests, int answers);
    ~PipeliningClient();
    PipeliningClient(const PipeliningClient &) = delete;
    PipeliningClient &operator=(const PipeliningClient &) = delete;
    bool connected() const { return m_fd >= 0; }
    qint64 answers() const { return m_received / 13; }

private:
    int m_fd;
    std::atomic<qint64> m_received{0};
    std::thread m_sender, m_reader;
};

} // namespace verifytest
