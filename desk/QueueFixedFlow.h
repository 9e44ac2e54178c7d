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
    // block `blockId`, all in one transaction under the group's counter lock, so
    // that two desks importing the same block take turns. Whatever the block's
    // other imports numbered is released first, so the sheet's numbers are free
    // for whoever the sheet now gives them to: rows they inserted lose their
    // numbers and are deleted unless the sheet names their candidate again (he
    // then keeps his row, with its charge and fee marks), booked rows get back
    // what they held. A candidate who has since signed in, been called or
    // verified keeps his number and is listed; that number goes to nobody else.
    // Throws DbError when the transaction itself is lost.
    FixedImportResult importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId,
                                 const std::function<void(int)> &progress = {});

private:
    // A row another import of the block numbered that is still the block's.
    struct BlockRow {
        int id = 0;
        int itemId = 0;       // 0: numbered before rows were itemised
        bool isNew = false;   // the block inserted it
        bool signedByBlock = false;
    };
    struct Earlier {
        QStringList lines;             // candidates who went on, with the number they keep
        QList<BlockRow> open;          // the rows to release
    };
    struct Target;
    void lockCounters(const FixedBlock &b);
    QList<int> otherImports(const FixedBlock &b, int blockId);
    Earlier readEarlier(const QList<int> &earlier);
    // Releases the rows; returns those the block inserted, now without a
    // number, for the sheet to number again or to delete.
    QSet<int> release(const QList<BlockRow> &rows);
    // One sheet row: the line to list, empty when numbered. `spare` loses the
    // row of a candidate the sheet names, numbered or not.
    QString numberOne(const Target &t, QSet<int> &spare);
    bool numberHeld(const FixedBlock &b, int n, int exceptId);
    // The slots listed in baseinfo_kscc at a slot site; empty elsewhere.
    QList<int> listedSlots();
    // The slots whose counters the kiosks draw from: 0 without exam slots; at
    // a slot site slot 0 (bookings from the office sheet carry it) and every
    // listed slot.
    QList<int> counterSlots();

    vm::DbConnection &m_conn;
};

} // namespace desk
