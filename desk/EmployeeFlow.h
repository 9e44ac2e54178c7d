#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

struct EmployeeRow {
    int id = 0;
    QString Name;
    QString IDCardNum;
    QString ICCardNo;
    QString ICCardNum;
    QString SubIDs;
    QString ZTStr;      // "在用" / "停用"
    QString Remark;
    int IsDel = 0;
};

struct EmployeeInput {
    QString name;
    QString idCardNum;
    QString icNum;      // the staff card number as the reader typed it
    QString icNo;       // the card's serial number
    QList<int> subjects;   // ticked items, 1 to 4
};

struct EmployeeSaveOutcome {
    bool ok = false;
    QString message;
    QString acceptedNumber;   // the number as stored (15 digits converted), once it passed the checks
    bool operator==(const EmployeeSaveOutcome &) const = default;
};

// Staff members: the list, the registration with its identity-number checks,
// and enabling or disabling one.
class EmployeeFlow {
public:
    explicit EmployeeFlow(vm::DbConnection &conn);

    // True for 18 characters whose first 17 are digits and whose last is their
    // GB 11643 check character ("X" for ten).
    static bool CheckIDCardNum(const QString &text);
    // 15 digits become 18 ("19" after the sixth, the check character appended);
    // anything else comes back unchanged.
    static QString ConvertIDCard15To18(const QString &text);
    // "1,3" for the first and third item; empty when none.
    static QString subIDs(const QList<int> &ticked);

    // btnSave of the registration dialog; `editingId` 0 for a new staff member.
    EmployeeSaveOutcome save(int editingId, const EmployeeInput &in);

    // btnRefresh: `status` 0 "全部", 1 "在用", 2 "停用"; throws DbError.
    QList<EmployeeRow> list(int status, const QString &search);
    // btnOp after the Yes; throws DbError.
    void setDisabled(int id, bool disabled);
    // UseEmployeeCharge is 1; throws DbError.
    bool chargeEnabled();

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
