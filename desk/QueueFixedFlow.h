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
    // Empty when the sheet was handled to its end; else the message that ends
    // the import (another desk holds the group's imports, the connection went,
    // the server refused a step). What was committed before stays, and
    // importing the same sheet again completes it.
    QString stopped;
    QString countLine() const;
};

// Reserving a block of queue numbers and handing them to the candidates of a
// sheet, each with the number written beside him.
class QueueFixedFlow {
public:
    // Seconds an import waits while another desk imports a block of the group.
    static constexpr int kImportWaitSeconds = 10;

    explicit QueueFixedFlow(vm::DbConnection &conn, int importWaitSeconds = kImportWaitSeconds);

    // Steps 1 and 2 of btnImportClick: empty, or the message that stops it.
    static QString check(const QString &file, const FixedBlock &b);
    // The ids of earlier imports of the same block; throws DbError.
    QList<int> earlierImports(const FixedBlock &b);
    // The reservation transaction: every slot counter of the group moves past
    // the block (the missing ones are created at its end) and the block is
    // recorded.
    Reservation reserve(const FixedBlock &b, bool earlier);
    // The sheet's rows (from row 2: name, number, queue number) numbered in
    // block `blockId`. The imports of a group take turns under a server lock of
    // the group, which no kiosk or station waits on; the counters are left
    // alone (reserve() moved them), and rows are written in short transactions
    // of a few rows each, so a kiosk's draw or a station's lock of a row waits
    // at most one of them. Whatever the block's other imports numbered is
    // released first, so the sheet's numbers are free for whoever the sheet
    // now gives them to: rows they inserted lose their numbers and are deleted
    // unless the sheet names their candidate again, also on a line it refuses
    // (he then keeps his row, with its charge and fee marks); booked rows get
    // back what they held. A candidate who has since signed in, been called or
    // verified keeps his number and is listed; that number goes to nobody else.
    // Every committed step leaves each number with one person at most and the
    // rows still marked as the block's, so an import that stops part way is
    // completed by importing the same sheet again.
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
    // What an import has done so far: put back when a short transaction is
    // lost and run again.
    struct Run {
        FixedImportResult res;
        QSet<int> spare;   // rows the block inserted, released, not yet named by the sheet
        int last = 0;      // the last number the sheet gave
        int done = 0;      // sheet lines committed
    };
    struct Person {
        int id = 0;        // 0: not found
        int sorted = 0;
        int kscc = 0;
    };
    struct Target;
    QList<int> otherImports(const FixedBlock &b, int blockId);
    // The rows of `earlier` imports, in id order.
    QList<int> earlierRows(const QList<int> &earlier);
    // Locks and reads those of `rows` that are still of `earlier` imports.
    Earlier readEarlier(const QList<int> &earlier, const QList<int> &rows);
    // Releases the rows; returns those the block inserted, now without a
    // number but still marked as the block's, for the sheet to number again
    // or to delete.
    QSet<int> release(const QList<BlockRow> &rows);
    // `body` as one short transaction. A lost deadlock puts `run` back and
    // runs it again; any other failure puts it back and reaches the caller.
    template <typename F>
    void step(Run &run, F &&body);
    void releaseEarlier(const FixedBlock &b, int blockId, Run &run);
    void numberLines(const vm::Sheet &sheet, const Target &t, int from, int to, Run &run,
                     const std::function<void(int)> &progress);
    void deleteUnnamed(Run &run);
    // His row of the block's group and day, as every program picks it.
    Person findPerson(const FixedBlock &b, const QString &name, const QString &number, bool lock);
    // One sheet row: the line to list, empty when numbered. `spare` loses the
    // row of a candidate the sheet names, numbered or not.
    QString numberOne(const Target &t, const QString &name, const QString &number, int n, QSet<int> &spare);
    bool numberHeld(const FixedBlock &b, int n, int exceptId);
    // The slots listed in baseinfo_kscc at a slot site; empty elsewhere.
    QList<int> listedSlots();
    // The slots whose counters the kiosks draw from: 0 without exam slots; at
    // a slot site slot 0 (bookings from the office sheet carry it) and every
    // listed slot.
    QList<int> counterSlots();

    vm::DbConnection &m_conn;
    int m_importWaitSeconds;
};

} // namespace desk
