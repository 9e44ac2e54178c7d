#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"
#include "Spreadsheet.h"

#include <QDate>
#include <QSet>

#include <functional>

namespace desk {

// The group and range of one block of queue numbers.
struct FixedBlock {
    int testSub = 0;        // 0: none chosen
    QString carType;        // the chosen car type; empty: none
    QDate day;
    int start = 0;
    int end = 0;
    // The group's car type: the chosen one for subjects 2 and 3, else empty.
    QString groupCarType() const { return testSub == 2 || testSub == 3 ? carType : QString(); }
};

struct Reservation {
    int blockId = 0;        // 0: nothing reserved
    QString message;        // the refusal or failure to show
};

struct FixedImportResult {
    QStringList lines;
    int imported = 0;
    QString countLine() const;
};

// Reserving a block of queue numbers and handing them to the candidates of a
// sheet, each with the number written beside him.
class QueueFixedFlow {
public:
    explicit QueueFixedFlow(vm::DbConnection &conn);

    // Steps 1 and 2 of btnImportClick: empty, or the message that stops it.
    static QString check(const QString &file, const FixedBlock &b);
    // The ids of earlier imports of the same block; throws DbError.
    QList<int> earlierImports(const FixedBlock &b);
    // The reservation transaction: every slot counter of the group moves past
    // the block (the missing ones are created at its end) and the block is
    // recorded.
    Reservation reserve(const FixedBlock &b, bool earlier);
    // The sheet's rows (from row 2: name, number, queue number) numbered in
    // block `blockId`. First the rows of `earlier` imports are released: rows
    // they inserted are deleted and booked rows they numbered get back what
    // they held, unless the candidate has since signed in, been called or
    // verified; he then keeps his number, which no sheet row may take, and is
    // listed. Throws DbError only for the settings read and that release.
    FixedImportResult importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId, const QList<int> &earlier,
                                 const std::function<void(int)> &progress = {});

private:
    struct Released {
        QStringList lines;
        QSet<int> kept;     // numbers that stay with candidates who went on
    };
    Released releaseEarlier(const QList<int> &earlier);
    // The slots whose counters the kiosks draw from: 0 without exam slots.
    QList<int> counterSlots();
    // The slot of a row the block inserts: the site's first slot, 0 without slots.
    int insertSlot();

    vm::DbConnection &m_conn;
};

} // namespace desk
