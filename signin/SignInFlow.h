#pragma once
#include "DbConnection.h"
#include "GateDevices.h"
#include "RelayPort.h"
#include "RepeatFilter.h"
#include "RepeatedFailureLog.h"
#include "TickClock.h"

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vm {
class FingerCache;
}

namespace signin {

inline const QString kNetworkFault = QStringLiteral("网络故障");
inline const QString kVerifyFailed = QStringLiteral("验证失败！");
inline const QString kPromptAny = QStringLiteral("请按指纹或刷二代身份证");
inline const QString kPromptCardFirst = QStringLiteral("请刷二代身份证后按指纹");

// How the candidate identified himself.
enum class Source { Card = 0, Finger = 1 };

struct Spoken {
    QString text;
    bool sync = false;
    bool operator==(const Spoken &) const = default;
};

// What ShowStudentInfo puts on screen.
struct StudentView {
    QString sequence;    // the queue number, never the sign-in number
    QString name;
    QString idCardNum;   // as stored
    QString sub;
    QString carType;
    QImage photo;        // null: no photo
};

// What one card or finger leads to, in the order the form applies it: clear the
// candidate display, show the status text (painted at once), show the candidate
// (and arm TimerClearInfo), cancel the capture in progress, speak.
struct Outcome {
    bool clearStudent = false;
    std::optional<QString> prompt;   // the prompt label, once the mode has been read late
    std::optional<QString> status;
    std::optional<StudentView> student;
    bool cancelCapture = false;
    QList<Spoken> spoken;
    bool gatePulsed = false;
};

// The station's start-up reading (the show handler).
struct ShowResult {
    QString status;      // kNetworkFault when the database could not be reached
    QString siteLabel;   // "<GroundName>欢迎您！" or empty
    QString prompt;      // the prompt label's text
};

// The decisions and database work of the sign-in station, on the data module's
// connection. GUI thread only, as the station itself.
class SignInFlow {
    Q_DISABLE_COPY_MOVE(SignInFlow)

public:
    SignInFlow(vm::DbConnection &conn, const vm::TickClock &clock);

    // The configured relay, open or not: from then on every success shown
    // pulses it, and a frame that cannot be formed or sent (the port shut and
    // not to be opened again) makes the sign-in "验证失败！".
    void setRelay(vm::RelayPort *relay) { m_relay = relay; }
    bool GateReady() const { return m_relay != nullptr; }

    // Connects, reads the server time, the site name and VerifyType, and names
    // and creates this month's template table through `cache`.
    ShowResult FormShow(vm::FingerCache *cache);
    // Reads VerifyType when the show handler could not: the prompt label's text
    // once it is known, nothing while the database cannot be reached.
    std::optional<QString> ReadVerifyType();

    // A card read on a card tick (number and name as the card gives them).
    Outcome onCard(const QString &number, const QString &name);
    // An identified finger: the candidate's student_info id, or nothing matched.
    Outcome onFinger(const std::optional<QString> &stuInfoId);

    // The attempt routine: reconnects, then signs in; `cardName` only for a card.
    Outcome TrySignIn(const QString &key, Source source, const QString &cardName = {});
    // Card-first check: true when today's row has a queue or sign-in number.
    bool CheckCardQueued(const QString &number, Outcome &out);
    // The candidate display of one row. A photo that cannot be shown (a missing
    // or foreign photo table, a photo that is no picture) is left out and
    // logged; throws DbError when the row itself cannot be read.
    StudentView ShowStudentInfo(int id);

    // 0 while the mode is not known yet.
    int VerifyType() const { return m_verifyType.value_or(0); }
    bool verifyTypeKnown() const { return m_verifyType.has_value(); }
    void setVerifyType(int type) { m_verifyType = type; }
    bool CardMatched() const { return m_cardMatched; }
    const QString &MatchedIDCardNum() const { return m_matchedIdCardNum; }
    int LastPassID() const { return m_lastPassId; }
    // 0 before the first shown success.
    std::uint32_t LastPassTick() const { return m_filter.lastShown().value_or(0); }

private:
    void attempt(const QString &key, Source source, const QString &cardName, Outcome &out);
    void SignIn(const QString &key, Source source, const QString &cardName, Outcome &out);
    // Finds the row to sign in: nothing when the candidate has none today.
    std::optional<int> rowToSignIn(const QString &key, Source source, const QString &cardName);
    enum class Result { Success, Refused };
    Result signInLocked(int id, QString &shown, QString &spoken);
    void success(int id, Outcome &out);
    // Sends the gate frame; a frame that cannot be formed or sent is logged and
    // thrown on, into the attempt's failure.
    void pulseRelay();
    // False, with the failure shown, while the mode cannot be read.
    bool modeKnown(Outcome &out);
    QString promptText() const;
    QImage readPhoto(const QString &photoTable, int id);
    // A step after the commit failed: it is logged, the sign-in stands.
    void logFault(const QString &routine, const std::exception &e) const;

    vm::DbConnection &m_conn;
    vm::RepeatFilter m_filter;
    vm::RelayPort *m_relay = nullptr;
    // A relay that fails fails every candidate alike (and a card left on the
    // reader every second): logged when it starts, once a minute, when it ends.
    vm::RepeatedFailureLog m_relayFailures;

    // Empty until read: a station started while the database was down must not
    // let a card alone through where the site wants the finger too.
    std::optional<int> m_verifyType;
    bool m_cardMatched = false;
    QString m_matchedIdCardNum;
    int m_lastPassId = 0;
};

} // namespace signin
