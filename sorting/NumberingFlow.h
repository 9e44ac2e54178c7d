#pragma once
#include "SortRequest.h"
#include "SortSite.h"

#include "DbConnection.h"

#include <QDate>
#include <QImage>

namespace sorting {

// The row and settings the numbering shows and uses.
struct NumberingSetup {
    bool hasSortSequenceEX = false;
    int QueueType = 0;
    int FingerTimes = 0;          // the enrol count
    QDate SvrDate;
    int TestSub = 0;
    QString Sub;                  // subject name
    QString Name, Sex, IDCardNum, SchoolName, CarType;
    QDate TestDate;
    int KSCC = 0;
};

// One numbering: the counter, the quota and the candidate's row change in one
// transaction, so a number is either stored with its candidate or not handed
// out at all.
struct DrawRequest {
    int rowId = 0;
    int testSub = 0;
    QString carType;
    int kscc = 0;                 // 0 unless the site counts per exam slot
    bool fileSlot = false;        // the row's own slot is not callable: `kscc` is filed on it
    int sortCarModel = 0;
    QString mockModel;
    int quotaFound = 0;
    int quotaId = 0;
    int mockId = 0;
    QString name;
    QString idNumberEX;           // the number as read, filed with the number
    QImage photo;                 // null: no photo
    QString fingerTemplate;       // empty: none enrolled
    bool hasSortSequenceEX = false;
    int queueType = 0;
};

enum class DrawStage { Counter, Row };

struct DrawOutcome {
    int result = -1;              // 0 numbered, 1 the row had a number already, -1 not numbered
    int number = 0;
    bool quotaRefused = false;    // the quota ran out since the checks
    bool chargeWithdrawn = false; // the charge mark the checks saw was withdrawn since
    DrawStage failedAt = DrawStage::Counter;
    QString error;                // the database's text when result is -1 without a refusal
};

// What the numbering without a form shows and speaks.
struct QuickNumbering {
    NumberingResult result;
    QString status;               // LabelStr; empty: unchanged
    QString spoken;               // empty: silent
};

// What the numbering form's "确定" leads to.
struct FormNumbering {
    QString message;              // warning box on the form; empty: none
    QString status;               // the main form's LabelStr (quota refusal)
    QString spoken;
    NumberingResult result;       // result -1 keeps the form open
};

// The numbering form's fields when "确定" is pressed.
struct FormInput {
    QString name;                 // EditName
    QString idText;               // EditIDCardNum
    int enrolCount = 0;
    bool enrolled = false;
    QString templateText;
    QImage photo;
};

class NumberingFlow {
public:
    NumberingFlow(vm::DbConnection &conn, const SiteSettings &site);

    // FormShow steps 2 and 3; throws DbError.
    NumberingSetup setup(int rowId);
    // The counter and row transaction; never throws a database error.
    DrawOutcome draw(const DrawRequest &req);
    // ButtonOKClick of the numbering form.
    FormNumbering formOK(const NumberingHandover &h, const NumberingSetup &s, const FormInput &in);
    // SortWithOutFinger: a card read numbered at once, without a form.
    QuickNumbering sortWithOutFinger(const NumberingHandover &h);

    // The car model a group is counted under.
    static int countedCarModel(int testSub, const QString &carType, int sortCarModel);
    // The refusal towards the other model's area when the quota ran out.
    static QString quotaRefusal(int testSub, int sortCarModel);
    static QString quotaRefusalSpoken(int testSub, int sortCarModel);

    // The card photo of a read: the file the reader library left (then deleted).
    // Throws std::runtime_error when there is none to load.
    static QImage loadCardPhoto(const SortRequest &request);

private:
    // The draw of a setup's row, counted in the slot the row is numbered in.
    DrawRequest drawFor(const NumberingHandover &h, const NumberingSetup &s);

    vm::DbConnection &m_conn;
    const SiteSettings &m_site;
};

} // namespace sorting
