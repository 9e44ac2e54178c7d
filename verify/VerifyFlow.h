#pragma once
#include "DayLog.h"
#include "GateOpener.h"
#include "VerifyConfig.h"
#include "VerifyTypes.h"
#include "WebChecks.h"

#include "DbConnection.h"
#include "RepeatFilter.h"
#include "RepeatedFailureLog.h"
#include "Speech.h"
#include "TickClock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace verify {

// The first query of the show handler: server time, site name and the site's
// verification settings. Throws DbError.
ShowInfo readShowInfo(vm::DbConnection &db);

// The candidate's labels and photo. Throws on a database fault; `sqlText` is
// left holding the statement that ran last.
StudentDisplay readStudentDisplay(vm::DbConnection &db, int id, QString &sqlText);

// The devices and services a decision works with.
struct VerifyDevices {
    vm::Voice &voice;
    VerifyScreen &screen;
    Gate &gate;
    DayLog &log;
    WebChecks &web;
    const vm::TickClock &clock;
};

// The decision of the verification gate: who may pass into the exam area, the
// verification written on the candidate's row, what is shown and spoken, and
// the gate opened. Works on the station's connection on the GUI thread.
class VerifyFlow {
public:
    VerifyFlow(vm::DbConnection &db, const VerifyConfig &cfg, const SiteSettings &site, VerifyDevices devices);

    // The one entry point of every source: reconnects, decides, and answers "1"
    // once a candidate's verification was accepted, else "0". `cardName` is the
    // name read with the card (source Card only). Never throws.
    QString TryVerify(const QString &key, VerifySource source, const QString &cardName = {});

    // A card with an identity number was read on a card tick.
    void CardRead(const QString &number, const QString &name);
    // The capture event after identification: the student_info id found, or none.
    void FingerCapture(const std::optional<QString> &stuInfoId);
    // The card-first check (site VerifyType not 0): true when today's row of the
    // card was called; every other answer is shown and spoken and gives false.
    bool CheckCardQueued(const QString &IDNumber);

    // TryVerify of a number received over TCP, with whether it changed
    // nothing (a repeat the repeat filter kept silent).
    TcpVerdict VerifyOverTcp(const QString &number);

    bool CardMatched() const { return m_cardMatched; }
    const QString &MatchedIDCardNum() const { return m_matchedIDCardNum; }

private:
    // A candidate's row as the steps before the transaction carry it.
    struct Candidate {
        int id = 0;
        int subject = 0;
        int hasVerify = 0;
        int jfbj = 0;
        QString idCardNumEX;
    };

    void VerifyStudent(const QString &key, VerifySource source, const QString &cardName, QString &result);
    bool CheckEmployee(const QString &key, VerifySource source);
    std::optional<Candidate> findCandidate(const QString &key, VerifySource source, const QString &cardName);
    bool bookingRefused(const QString &key, VerifySource source, const Candidate &c);
    bool feeStops(const Candidate &c);
    void verifyLocked(const QString &key, const Candidate &c, QString &shown, QString &spoken, QString &logText);
    void accept(int id, QString &result);

    void InitStuInfoEX(int id);
    // Throws when the relay frame fails (the caller's pass is then TryVerify's failure).
    void OpenGate(int id, vm::PersonKind kind);
    void announcePass(const QString &shown, const QString &spoken);
    // After a shown success: the repeat filter's window starts and the person is kept.
    void passed(vm::PersonKind kind, int id);
    void say(const QString &shown, const QString &spoken, bool async = true);
    void debugLog(const QString &routine, const QString &text);

    vm::DbConnection &m_db;
    const VerifyConfig &m_cfg;
    const SiteSettings &m_site;
    VerifyDevices m_dev;

    bool m_cardMatched = false;
    // The last TryVerify accepted a repeat that the repeat filter kept silent:
    // nothing was shown, spoken, written or opened for it.
    bool m_repeatKeptSilent = false;
    QString m_matchedIDCardNum;
    // Staff and candidates share the filter, each remembered with its kind.
    vm::RepeatFilter m_repeat;
    // A server that is down fails every request alike: logged when it starts,
    // once a minute while it lasts, and when it ends.
    vm::RepeatedFailureLog m_tryFailures;
    vm::RepeatedFailureLog m_lockFailures;
    vm::RepeatedFailureLog m_queuedFailures;
};

} // namespace verify
