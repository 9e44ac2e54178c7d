#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QDate>

namespace desk {

struct PassRow {
    QString Name;
    QString IDCardNum;
    QString ICCardNo;
    QString ICCardNum;
    QString EnterTime;
};

// The staff passes of the entrance gate over a date range.
class PassRecFlow {
public:
    explicit PassRecFlow(vm::DbConnection &conn);

    // Both days whole; the hint text counts as no search. Throws DbError.
    QList<PassRow> query(const QDate &from, const QDate &to, const QString &search);

private:
    vm::DbConnection &m_conn;
};

struct PriorityRow {
    QString Name;
    QString SchoolName;
    QString IDCardNum;
    QString Sub;
    QString CarTypeEX;
    QString TestDate;
    QString VerifyTime;
    int SortSequence = 0;
    QString SortTime;
    QString SingnInTime;
};

// Priority candidates who passed the verification gate within a date range.
class OpInfoFlow {
public:
    explicit OpInfoFlow(vm::DbConnection &conn);

    // Both days whole; throws DbError.
    QList<PriorityRow> query(const QDate &from, const QDate &to);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
