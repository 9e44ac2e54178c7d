#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"
#include "ImportStop.h"
#include "Spreadsheet.h"

#include <QDate>

#include <functional>
#include <optional>

namespace vm {
class DataPacket;
}

namespace desk {

struct MockFilter {
    QDate from;
    QDate to;
    int testSub = 0;      // 0 "全部", else 2 or 3
    QString carType;      // empty: "全部"
    int carModel = -1;    // -1 "全部", 0 "老车型", 1 "新车型"
};

struct MockRow {
    int id = 0;
    QString Name;
    QString IDCardNum;
    QString TestDate;
    QString Sub;
    QString CarTypeStr;
    QString InsTime;
    QString InsTypeStr;
    QString HasSortEX;
    int HasSort = 0;
};

// One candidate of the mock list as the dialogs give it.
struct MockEntry {
    QString name;
    QString idCardNum;
    int testSub = 0;
    QDate day;
    QString carType;
    int carModel = 0;
    bool operator==(const MockEntry &) const = default;
};

// The days of a mock-exam or quota list bound to :aBDate and :aEDate, and
// `sql` narrowed to the subject and car type (0 and empty: all).
vm::SqlParams narrowMockList(QString &sql, const QDate &from, const QDate &to, int testSub, const QString &carType);

// What a batch leaves for the operator: a memo line per record that failed.
struct MockImportResult {
    QStringList lines;
    QString error;      // set when nothing could be read: "文件格式不正确！"
    ImportStop stop;    // how far a batch got that a lost connection ended
    // The closing message: `done` alone, or followed by the count of failures.
    QString closing(const QString &done) const;
};

// 0 "考训场数据", 1 "车管所数据".
enum class MockSource { TrainingGround = 0, Office = 1 };

// The mock-exam candidate list: the list, one row by hand, and batches from a
// sheet or a data file. A row the kiosk numbered (HasSort 1) is never changed.
class MockFlow {
public:
    MockFlow(vm::DbConnection &conn, Operator op);

    // QueryMockList; throws DbError.
    QList<MockRow> QueryMockList(const MockFilter &f);
    // The row to edit; nothing when it is gone. Throws DbError.
    std::optional<MockEntry> load(int id);
    // btnOKClick of the add dialog: empty on success, else the message. An
    // edit of a row the kiosk numbered meanwhile is refused, never reported
    // as saved.
    QString save(int editingId, const MockEntry &e);

    // One candidate of a batch: added, or updated while not numbered. Throws
    // DbError; `committing` is set once the commit is under way, after which
    // a lost connection leaves the write unknown.
    void writeOne(const MockEntry &e, bool *committing = nullptr);
    // The sheet's rows 2 on (name, number) with the dialog's choices; each
    // failure the server answers is logged, gets its line and the next row goes
    // on. A lost connection ends a batch (every further row would only wait out
    // a connect time-out of its own).
    MockImportResult importSheet(const vm::Sheet &sheet, const MockEntry &choices,
                                 const std::function<void(int)> &progress = {});
    // Every record taken is written; a record of kind 1 is taken only for the
    // dialog's car type and day and a subject other than 1 and 4, and its date
    // is read only once the other tests let it through, so that a bad date in
    // a record passed over stops nothing.
    MockImportResult importPacket(const vm::DataPacket &p, MockSource kind, const MockEntry &choices,
                                  const std::function<void(int)> &progress = {});

private:
    // Writes record `i` of a batch; false when the connection was lost.
    bool writeRecord(int i, const MockEntry &e, const QString &logPrefix, MockImportResult &res);

    vm::DbConnection &m_conn;
    Operator m_op;
};

} // namespace desk
