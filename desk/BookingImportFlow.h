#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"
#include "ImportStop.h"

#include <QDate>

#include <array>
#include <functional>
#include <optional>

namespace desk {

// One booking as every source is brought to it; all text.
struct BookingRecord {
    int id = 0;
    QString XM;        // name
    QString SFZMHM;    // identity number as booked (may be masked)
    QString KSCX;      // car type
    QString KSKM;      // subject "1" to "4"
    QString YKRQ;      // exam date
    QString JFBJ;      // fee flag
    QString LSH;       // booking serial number
    QString KSCC;      // exam slot
    bool operator==(const BookingRecord &) const = default;
};

// 1 "旧版数据" (data file), 2 "车管所表格" (office sheet), 3 "多伦表格" (vendor sheet).
enum class ImportKind { DataFile = 1, OfficeSheet = 2, VendorSheet = 3 };

struct ImportResult {
    QStringList lines;              // the refused records, in order
    std::array<int, 4> counts{};    // imported per subject 1 to 4
    bool completed = false;         // the loop ran to its end
    QString error;                  // what ended it otherwise
    ImportStop stop;                // how far it got when a lost connection or the operator ended it
    QString countLine() const;
};

// Brings the day's bookings into student_info, one row per record, without a
// queue number.
class BookingImportFlow {
public:
    explicit BookingImportFlow(vm::DbConnection &conn);

    // The date forms understood: "yyyy-mm-dd" (also with "/" or "." and
    // without leading zeros, with a time after it), "yyyymmdd", and a
    // spreadsheet's day number.
    static std::optional<QDate> toDate(const QString &text);

    // ReadExcelToDataSet: the sheet's records for kinds 2 and 3; `subjectIndex`
    // is the cbSub index for kind 3. Empty when the sheet ends before its first
    // data row. Throws vm::SpreadsheetError.
    static QList<BookingRecord> ReadExcelToDataSet(const QString &path, ImportKind kind, const QDate &chosen,
                                                   int subjectIndex);
    // The records of a kind-1 data file; a missing field reads as empty.
    // Throws vm::SpreadsheetError.
    static QList<BookingRecord> readDataFile(const QString &path, QStringList *missing = nullptr);
    // The error that ends an import of a data file without a field it reads
    // (KSCC only with exam slots); empty when none is missing.
    static QString missingFieldError(const QStringList &missing, int slotMode);

    // UseKSCC; throws DbError.
    int slotMode();
    // The loop of btnImportClick over records already read. `progress` is told
    // each record's number before its work; `stopRequested` is asked after each
    // record. A lost connection ends the loop at once: every further record
    // would only wait out a connect time-out of its own. One lost while a stop
    // is asked for (the stop cut it) ends it as the operator's stop.
    ImportResult importRecords(const QList<BookingRecord> &records, const QDate &chosen, int slotMode,
                               const std::function<void(int)> &progress = {},
                               const std::function<bool()> &stopRequested = {});
    // The whole import of records read from a file: the slot mode, the field
    // check of a data file, then the loop. Any failure ends in the result.
    ImportResult run(const QList<BookingRecord> &records, const QStringList &missing, const QDate &chosen,
                     const std::function<void(int)> &progress = {},
                     const std::function<bool()> &stopRequested = {});

private:
    // One record of the loop; false when the connection was lost (a record
    // whose insert went with it is kept as the unconfirmed one).
    bool importOne(int i, BookingRecord r, const QDate &chosen, int slotMode, ImportResult &res);

    vm::DbConnection &m_conn;
};

} // namespace desk
