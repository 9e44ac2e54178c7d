#pragma once
#include "UnitCallFunction.h"

#include "DbConnection.h"

namespace display {

// One polling cycle of the calling thread on the thread's own connection: read
// the settings, claim the call rows this board has not announced yet, record the
// claim in one transaction, build the texts.
class CallPoller {
public:
    // `pcId` empty: claim the rows nobody has claimed (HasCall 0) under row
    // locks; otherwise announce every (row, CallIndex) not yet logged for this PC.
    CallPoller(vm::DbConnection &conn, QString subjectList, QString pcId, CallState &state);

    // Throws DbError when the settings cannot be read; a failed claim is rolled
    // back and gives a batch without texts.
    CallBatch PollCallParam();

private:
    QList<CallRow> claimRows();

    vm::DbConnection &m_conn;
    QString m_subjectList;
    QString m_pcId;
    CallState &m_state;
};

} // namespace display
