#pragma once
#include "SortTestSupport.h"

#include "ChargeFlow.h"
#include "DispatchFlow.h"
#include "ExamVerifyFlow.h"
#include "SignInFlow.h"
#include "VerifyFlow.h"

#include "CardReaderSim.h"
#include "FingerSim.h"
#include "StationTestSupport.h"
#include "TestDb.h"
#include "TickClock.h"

#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable failures: texts as text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace walktest {

inline const QString kName = QStringLiteral("张三");
inline const QString kId = QStringLiteral("110101199001011234");

// The gate's screen, gate and web services as a test sees them.
class GateScreen final : public verify::VerifyScreen {
public:
    void showStatus(const QString &text) override { shown << text; }
    void clearStudent() override {}
    void showStudent(const verify::StudentDisplay &s) override { students << s; }
    void cancelCapture() override {}
    void tryVerifyEnded() override {}
    QStringList shown;
    QList<verify::StudentDisplay> students;
};
class OpenGate final : public verify::Gate {
public:
    bool ready() const override { return true; }
    std::optional<QString> open() override
    {
        ++opened;
        return std::nullopt;
    }
    int opened = 0;
};
// No booking or fee check is configured: a call is a fault of the test.
class NoWeb final : public verify::WebChecks {
public:
    bool feePaid(int, const QString &) override { throw std::logic_error("fee check asked"); }
    QString booking(const QString &, const QString &, const QString &, const QString &, const QString &,
                    const QString &) override
    {
        throw std::logic_error("booking check asked");
    }
};

// Every program that takes a candidate's row, each on its own connection, as
// the site runs them: charge station, kiosk (card read, no fingerprint),
// sign-in station, verification gate and exam-room station.
class Programs : public vmtest::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A card read at each program; what it showed.
    QString charge(const QString &number = kId);
    sorting::SortRequest kioskCard(const QString &number = kId, const QString &name = kName) const;
    void kiosk(const QString &number = kId, const QString &name = kName);
    QString signIn(const QString &number = kId, const QString &name = kName);
    QString gateCard(const QString &number = kId, const QString &name = kName);
    QString gateTcp(const QString &number = kId);
    QString examRoom(const QString &number = kId, const QString &name = kName);

    // The desk's dispatch, as its window calls: every signed-in candidate not
    // called yet of subject `testSub` (of each car type the window lists) and,
    // at a slot site, of slot `kscc`. The number of rows called.
    int deskCall(int testSub, int kscc = 0);

    int column(int id, const char *name);

    QTemporaryDir m_dir;

    // Kiosk.
    std::unique_ptr<vm::DbConnection> m_kioskDm;
    sorting::SortConfig m_sortCfg;
    sorting::SiteSettings m_sortSite;
    sorttest::RecordingVoice m_kioskVoice;
    std::unique_ptr<sorting::NumberingFlow> m_numbering;
    std::unique_ptr<sorttest::ScriptedScreens> m_kioskScreens;
    std::unique_ptr<sorting::SortFlow> m_kiosk;

    // Charge station.
    std::unique_ptr<vm::DbConnection> m_chargeDm;
    stationtest::SpeechLog m_chargeSpeech;
    std::unique_ptr<charge::ChargeFlow> m_charge;

    // Sign-in station.
    std::unique_ptr<vm::DbConnection> m_signInDm;
    vm::ManualTickClock m_signInClock{100000};
    std::unique_ptr<signin::SignInFlow> m_signIn;

    // Desk.
    std::unique_ptr<vm::DbConnection> m_deskDm;
    std::unique_ptr<desk::DispatchFlow> m_dispatch;

    // Verification gate.
    std::unique_ptr<vm::DbConnection> m_gateDm;
    verify::VerifyConfig m_gateCfg;
    verify::SiteSettings m_gateSite;
    sorttest::RecordingVoice m_gateVoice;
    GateScreen m_gateScreen;
    OpenGate m_gate;
    NoWeb m_web;
    vm::ManualTickClock m_gateClock{100000};
    std::unique_ptr<verify::DayLog> m_gateLog;
    std::unique_ptr<verify::VerifyFlow> m_verify;

    // Exam-room station.
    std::unique_ptr<vm::DbConnection> m_examDm;
    QTemporaryDir m_fingerDir;
    std::unique_ptr<vm::FingerSim> m_engine;
    examverify::ExamConfig m_examCfg;
    stationtest::SpeechLog m_examSpeech;
    vmtest::CardReaderSim m_card;
    std::unique_ptr<examverify::ExamVerifyFlow> m_exam;
};

} // namespace walktest
