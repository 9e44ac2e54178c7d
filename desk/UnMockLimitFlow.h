#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QDate>

#include <optional>

namespace desk {

struct LimitFilter {
    QDate from;
    QDate to;
    int testSub = 0;      // 0 "全部"
    QString carType;      // empty: "全部"
};

struct LimitRow {
    int id = 0;
    QString TestDate;
    QString Sub;
    QString CarTypeStr;
    int MaxNo = 0;
    int SortNo = 0;
};

struct LimitEntry {
    int testSub = 0;
    QDate day;
    QString carType;
    int carModel = 0;
    int maxNo = 0;
    bool operator==(const LimitEntry &) const = default;
};

// The quotas of candidates off the mock list. The desk never changes SortNo.
class UnMockLimitFlow {
public:
    explicit UnMockLimitFlow(vm::DbConnection &conn);

    // QueryLimits; throws DbError.
    QList<LimitRow> QueryLimits(const LimitFilter &f);
    // The quota to edit; nothing when it is gone. Throws DbError.
    std::optional<LimitEntry> load(int id);
    // btnOKClick: empty on success, else the message. `editingId` empty adds;
    // an edit the numbers already given forbid is refused with the reason.
    QString save(const QString &editingId, const LimitEntry &e);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
