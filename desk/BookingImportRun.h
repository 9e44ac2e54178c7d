#pragma once
#include "BookingImportFlow.h"
#include "DbCut.h"

#include <QThread>

#include <atomic>
#include <functional>

namespace desk {

// A booking import on a thread of its own, over a connection of its own, so
// that the desk answers while it runs (a statement may wait a minute on a
// server that froze) and the operator can stop it between two records.
class BookingImportRun : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookingImportRun)
public:
    BookingImportRun(vm::DbSettings settings, QList<BookingRecord> records, QStringList missing, QDate chosen,
                     QObject *parent = nullptr);
    // Stops the import at once (as cut()) and waits for it.
    ~BookingImportRun() override;

    // The import ends after the record under way; safe from any thread.
    void requestStop() { m_stop = true; }
    // The import ends now, also while a statement waits on a server that no
    // longer answers: the record under way is then unconfirmed, as at any
    // lost connection. Safe from any thread.
    void cut();
    // What the import came to; read it once the thread has finished.
    const ImportResult &result() const { return m_result; }

    // Called on the import's thread before each record, with its number.
    std::function<void(int)> beforeRecord;

signals:
    // Each record's number as its work begins.
    void progressed(int record);

protected:
    void run() override;

private:
    vm::DbSettings m_settings;
    QList<BookingRecord> m_records;
    QStringList m_missing;
    QDate m_chosen;
    std::atomic<bool> m_stop{false};
    vm::DbCut m_cut;
    ImportResult m_result;
};

} // namespace desk
