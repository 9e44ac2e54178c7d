#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

namespace desk {

struct QueueNewSetup {
    int slotMode = 0;            // 1 when the site counts queue numbers per exam slot
    QList<SlotChoice> choices;     // the single "无" (0) entry when there is no slot to choose
    bool slotsEnabled = false;
};

struct QueueNewInput {
    QString name;                // EditName as typed
    QString idNum;               // EditIDNum as typed
    QString slotValue;           // value of the chosen cbKSCC item
    int subject = 0;             // 0 none chosen, 1 to 4
    QString carType;             // caption of the checked car-type button
    QString carModelValue;       // value of the chosen cbCarType item
    int slotMode = 0;
};

struct QueueNewOutcome {
    QString message;             // empty: nothing to show
    int studentId = -1;          // the registered row, once it exists
    int alreadyNumbered = -1;    // 0 numbered now, 1 numbered elsewhere meanwhile: show the slip
    int sequence = 0;            // the number drawn for the row
    bool showSlip() const { return studentId > 0 && (alreadyNumbered == 0 || alreadyNumbered == 1); }
};

// Manual registration: a candidate without a row today is registered, numbered
// and signed in at once, in one transaction: a failed draw keeps nothing, so
// the operator's retry registers him afresh. His sign-in number is his queue
// number where the site gives both together (QueueType 1); where it keeps them
// apart, it is drawn from the sign-in station's counter, so that no sign-in
// number of a group is held twice.
class QueueNewFlow {
public:
    explicit QueueNewFlow(vm::DbConnection &conn);

    // The slot list of FormShow; throws DbError.
    QueueNewSetup FormShow();

    // ButtonOKClick: the checks, the duplicate test, then the registration.
    QueueNewOutcome ButtonOK(const QueueNewInput &in);

    // The steps ButtonOK runs, each on its own, so that other programs can act
    // between them (as they do at the site).
    static QString check(const QueueNewInput &in);   // empty, or the message that stops the click
    bool isDuplicate(const QString &number);         // throws DbError
    // The transaction: when the person's row of today has appeared since the
    // duplicate test, nothing is written (a numbered row is shown as already
    // numbered, an unnumbered one refused as a duplicate); otherwise his row is
    // inserted, numbered and signed in. Failures come back as the message.
    QueueNewOutcome registerAndNumber(const QueueNewInput &in);

private:
    enum class Stage { Insert, Draw, Number };
    QueueNewOutcome registerOnce(const QueueNewInput &in, Stage &stage);

    vm::DbConnection &m_conn;
};

} // namespace desk
