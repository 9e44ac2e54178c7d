#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QByteArray>

namespace desk {

// What the desk's queue slip shows and speaks for one candidate row.
struct SlipContent {
    QString headline;      // LabelStr1
    QString sequence;      // LabelSequence
    QString info;          // LabelInfo, lines joined by CR LF
    QString spoken;        // empty: nothing to speak
    QByteArray photo;      // BMP bytes, empty: no photo
    QString status;        // LabelStr: "网络故障" when a read failed
};

class QueueInfoFlow {
public:
    explicit QueueInfoFlow(vm::DbConnection &conn);

    // FormShow steps 1 to 6. A failure ends the work where it happened: what was
    // filled stays, `status` tells, and the failure is logged.
    SlipContent load(int studentId, int alreadyNumbered);

    static QString headline(int alreadyNumbered);
    // The spoken text, exactly as the site's recordings expect it.
    static QString spokenText(const QString &sequence);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
