#pragma once
#include "DbConnection.h"

#include <QDateTime>
#include <QString>

namespace feesort {

inline const QString kNetworkFault = QStringLiteral("网络故障");
inline const QString kTryAgain = QStringLiteral("操作失败，请重试！");

// What the main form shows after its start (FormShow).
struct StartInfo {
    bool serverClock = false;   // false: the server could not be read, the clock runs from the local time
    QDateTime clock;
    QString greeting;           // LabelTopLeft
    QString status;             // LabelStr
};

// What one issue of a ticket leaves on the screen.
struct SaveOutcome {
    QString status;             // LabelStr afterwards
    QString spoken;             // empty: silent
    int ticketId = 0;           // above 0: show the ticket window for this row
    int alreadyNumbered = 0;    // 1: the ticket existed before
};

// The ticket window's texts.
struct TicketView {
    QString headline;
    QString number;             // prefix and SortSequence, for example K2-15
    QString name;               // "姓名：" and the name
    QString idCard;             // "证件号码：" and the number as stored
    QString spoken;             // empty: silent
    QString error;              // "网络故障" when the read failed
};

// The fee kiosk's database work: the start read, the ticket issue with its
// reconnecting attempt routine, and the ticket window's read.
class FeeQueueFlow {
public:
    explicit FeeQueueFlow(vm::DbConnection &dm);

    StartInfo FormShow();
    bool connected() const { return m_connected; }
    bool subjectDivided() const { return m_divided; }

    // Closes and reopens the connection, then issues or re-shows the ticket;
    // `status` is LabelStr as it stands. Never throws.
    SaveOutcome TrySaveFeeQueue(const QString &name, const QString &number, int subject, const QString &status);
    // The manual-entry button's own reconnect while the connection flag is false;
    // false (status "网络故障") when it failed.
    bool reconnect(QString &status);

    TicketView loadTicket(int ticketId, int alreadyNumbered);

    static QString spokenTicket(const QString &number);

private:
    // Where an issue stands when a statement fails.
    enum class IssueStage { Counter, Lookup, Ticket };
    struct Issued {
        int sequence = 0;
        int id = 0;
        int alreadyNumbered = 0;   // 1: id is the person's active ticket, nothing was written
    };
    SaveOutcome SaveFeeQueue(const QString &name, const QString &number, int subject, const QString &status);
    Issued issue(const QString &name, const QString &number, int subject, IssueStage &stage);

    vm::DbConnection &m_dm;
    bool m_connected = true;
    bool m_divided = false;
};

} // namespace feesort
