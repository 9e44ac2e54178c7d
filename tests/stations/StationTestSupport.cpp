/*
 * Helpers shared by the station tests: a speech log that reads back each text a station spoke, a
 * door-controller simulator process whose serial link is published through an environment
 * variable, and inserts of candidate and employee rows. Each helper works on the DbConnection or
 * directory the test hands it.
 */
#include "StationTestSupport.h"
#include "StudentRows.h"

#include <QFile>

namespace stationtest {

// The voice writes into the log's own file, so spoken() reads back what this voice recorded.
SpeechLog::SpeechLog()
    : m_voice(vm::createLogVoice(path()))
{
}

std::vector<Spoken> SpeechLog::spoken() const
{
    std::vector<Spoken> out;
    for (const QString &line : m_log.lines()) {
        // Each log line is mode, tab, text; a line without a tab yields its whole text.
        const int tab = line.indexOf(QLatin1Char('\t'));
        out.push_back({line.mid(tab + 1), line.left(tab) == QStringLiteral("async")});
    }
    return out;
}

QStringList SpeechLog::texts() const
{
    QStringList out;
    for (const Spoken &s : spoken())
        out << s.text;
    return out;
}

CtrlSim::CtrlSim(int port)
    : m_key("VMQ_COM" + QByteArray::number(port))
{
    m_link = m_dir.filePath(QStringLiteral("com"));
    m_log = m_dir.filePath(QStringLiteral("frames.log"));
    m_process.start(QStringLiteral(CTRLSIM_PATH), {QStringLiteral("--link"), m_link, QStringLiteral("--log"), m_log});
    // Started only when the process starts, writes output within five seconds, and has created the
    // link.
    m_started = m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000) && QFile::exists(m_link);
    // The variable names the link the simulator was told to create.
    qputenv(m_key.constData(), m_link.toLocal8Bit());
}

CtrlSim::~CtrlSim()
{
    // Removed first, so no later code opens a link whose process is stopping.
    qunsetenv(m_key.constData());
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Five seconds to exit after terminate, then the process is killed.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList CtrlSim::frames() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log read as Latin-1, one frame per line, blank lines dropped; a missing log gives an
    // empty list.
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int insertCandidate(vm::DbConnection &db, const CandidateRow &row)
{
    // Every CandidateRow field becomes a student_info column except dayOffset, which sets the
    // row's date.
    return vmtest::insertStudent(db,
                                 {{QStringLiteral("Name"), row.name},
                                  {QStringLiteral("IDCardNum"), row.idCardNum},
                                  {QStringLiteral("TestSub"), row.testSub},
                                  {QStringLiteral("CarType"), row.carType},
                                  {QStringLiteral("CarModel"), row.carModel},
                                  {QStringLiteral("SortSequence"), row.sortSequence},
                                  {QStringLiteral("HasVerify"), row.hasVerify},
                                  {QStringLiteral("ChargeVerify"), row.chargeVerify},
                                  {QStringLiteral("PhotoTable"), row.photoTable}},
                                 row.dayOffset);
}

int insertEmployee(vm::DbConnection &db, const QString &name, const QString &idCardNum, const QString &icCardNum,
                   int isDel)
{
    db.exec(QStringLiteral("insert into employee set `Name`=:aName, IDCardNum=:aIDCardNum, ICCardNum=:aIC, IsDel=:aDel"),
            {{QStringLiteral("aName"), name},
             {QStringLiteral("aIDCardNum"), idCardNum},
             {QStringLiteral("aIC"), icCardNum},
             {QStringLiteral("aDel"), isDel}});
    // LAST_INSERT_ID is per connection, so this reads the id of the insert just made on `db`.
    return db.scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
}

int count(vm::DbConnection &db, const QString &sql) { return db.scalar(sql).toInt(); }

} // namespace stationtest
