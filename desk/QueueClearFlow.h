#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

// The PC a clear was done on, stamped on its audit row.
struct PcDetails {
    QString PCMac;
    QString IPAddress;
    QString PCName;
    bool operator==(const PcDetails &) const = default;
};

struct ClearOutcome {
    bool cleared = false;
    QString message;      // empty: nothing to show
    bool operator==(const ClearOutcome &) const = default;
};

// Taking back a candidate's queue and sign-in numbers on the dispatch screen,
// with its audit row in sequence_cancelrec.
class QueueClearFlow {
public:
    QueueClearFlow(vm::DbConnection &conn, Operator op);

    // AllowClearnQueueInfo is 1; throws DbError.
    bool allowed();
    // GetMacAddress, GetLocalIP and, for a non-empty address, GetHostNameByIP.
    static PcDetails readPcDetails();

    static QString calledText();
    static QString question(const QString &name, const QString &idCardNum);

    // btnCleanClick after the Yes. The candidate's current row is checked under
    // a lock: one called or admitted since the grid was read is refused, one
    // with no number left is left alone (not cleared, nothing to show).
    // Throws DbError (rolled back).
    ClearOutcome clean(int infoId, const PcDetails &pc);

private:
    vm::DbConnection &m_conn;
    Operator m_op;
};

} // namespace desk
