#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"
#include "Spreadsheet.h"

#include <QDate>
#include <QHash>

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
    // that two desks importing the same block take turns. The earlier imports of
    // the block are read again inside it: a candidate they numbered who is on
    // the sheet again keeps his row (and its charge and fee marks) and is moved
    // in place; the rows of those who are not are released afterwards: rows they
    // inserted are deleted, booked rows get back what they held. A candidate
    // who has since signed in, been called or verified keeps his number and is
    // listed. No number goes to a row while another row of the group holds it,
    // so a number once handed out (and perhaps printed) never passes to another
    // person. Throws DbError when the transaction itself is lost.
    FixedImportResult importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId,
                                 const std::function<void(int)> &progress = {});

private:
    // A row an earlier import of the block numbered that is still the block's.
    struct BlockRow {
        int id = 0;
        int itemId = 0;       // 0: numbered before rows were itemised
        bool isNew = false;   // the block inserted it
        int number = 0;
        bool signedByBlock = false;
    };
    struct Earlier {
        QStringList lines;             // candidates who went on, with the number they keep
        QHash<int, BlockRow> open;     // by row id
        // The numbers the earlier imports handed out (perhaps printed since),
        // each with the row that holds it: none of them goes to another row,
        // even once its holder has moved or is released.
        QHash<int, int> handedOut;
    };
    struct Target;
    void lockCounters(const FixedBlock &b);
    QList<int> earlierThan(const FixedBlock &b, int blockId);
    Earlier readEarlier(const QList<int> &earlier);
    void release(const QList<BlockRow> &rows);
    // One sheet row: the line to list, empty when numbered.
    QString numberOne(const Target &t, Earlier &earlier);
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
