#pragma once
#include "DbConnection.h"
#include "SpeechLog.h"
#include "Speech.h"
#include "TickClock.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace stationtest {

// A text the station spoke, as the speech log recorded it.
struct Spoken {
    QString text;
    bool async = true;
    bool operator==(const Spoken &) const = default;
};

// The log voice of a test, and what it and every voice the code under test
// creates recorded.
class SpeechLog {
public:
    SpeechLog();
    vm::Voice &voice() { return *m_voice; }
    QString path() const { return m_log.path(); }
    std::vector<Spoken> spoken() const;
    QStringList texts() const;

private:
    vmtest::SpeechLog m_log;
    std::unique_ptr<vm::Voice> m_voice;
};

// The door controller simulator on a fresh pseudo-terminal that serial port
// `port` (VMQ_COM<port>) names.
class CtrlSim {
public:
    explicit CtrlSim(int port);
    ~CtrlSim();
    bool started() const { return m_started; }
    // The frames the simulator received, one hex line each.
    QStringList frames() const;

private:
    QByteArray m_key;
    QTemporaryDir m_dir;
    QString m_link, m_log;
    QProcess m_process;
    bool m_started = false;
};

// A tick clock that tests move by hand, and a sleeper that records each
// sleep and moves the clock on by it.
struct TestTime {
    vm::ManualTickClock clock{1000000};
    std::vector<std::uint32_t> sleeps;
    void sleep(std::uint32_t ms)
    {
        sleeps.push_back(ms);
        clock.advance(ms);
    }
};

// One row of today (or `dayOffset` days away) in student_info; returns its id.
struct CandidateRow {
    QString name;
    QString idCardNum;
    int testSub = 2;
    int dayOffset = 0;
    QString carType = QStringLiteral("C1");
    int carModel = 0;
    int sortSequence = 0;
    int hasVerify = 0;
    int chargeVerify = 0;
    QString photoTable;
};
int insertCandidate(vm::DbConnection &db, const CandidateRow &row);
int insertEmployee(vm::DbConnection &db, const QString &name, const QString &idCardNum, const QString &icCardNum,
                   int isDel = 0);
int count(vm::DbConnection &db, const QString &sql);

} // namespace stationtest
