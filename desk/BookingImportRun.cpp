#include "BookingImportRun.h"

#include <QAtomicInt>

namespace desk {
namespace {
QAtomicInt g_runs;
}

BookingImportRun::BookingImportRun(vm::DbSettings settings, QList<BookingRecord> records, QStringList missing,
                                   QDate chosen, QObject *parent)
    : QThread(parent)
    , m_settings(std::move(settings))
    , m_records(std::move(records))
    , m_missing(std::move(missing))
    , m_chosen(chosen)
{
}

BookingImportRun::~BookingImportRun()
{
    cut();
    wait();
}

void BookingImportRun::cut()
{
    requestStop();
    m_cut.cut();
}

void BookingImportRun::run()
{
    // Created, used and removed on this thread, under a name no other
    // connection of the process uses.
    vm::DbConnection conn(QStringLiteral("BookingImport%1").arg(g_runs.fetchAndAddRelaxed(1)), m_settings);
    try {
        conn.open();
    } catch (const vm::DbError &e) {
        m_result.error = e.message();
        return;
    }
    // The loop never opens the connection again: a lost one ends it.
    m_cut.arm(conn);
    BookingImportFlow flow(conn);
    m_result = flow.run(
        m_records, m_missing, m_chosen,
        [this](int i) {
            if (beforeRecord)
                beforeRecord(i);
            emit progressed(i);
        },
        [this] { return m_stop.load(); });
    m_cut.disarm();
}

} // namespace desk
