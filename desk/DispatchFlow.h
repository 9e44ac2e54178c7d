#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"
#include "IdLookup.h"

namespace desk {

struct DispatchSettings {
    int CallVerify = 0;   // 1: ask before every call
    int UseKSCC = 0;      // 1: the exam slot belongs to the group
};

struct CarTypeChoice {
    QString code;         // CarType
    int model = 0;        // CarModel
    QString text;         // CarTypeEX: the code, followed by "(新)" for model 1
    bool operator==(const CarTypeChoice &) const = default;
};

struct SlotList {
    QList<SlotChoice> choices;
    bool enabled = false;
};

// The group a call and the lists are about. For subjects 2 and 3 a car type
// must be chosen; subjects 1 and 4 carry the empty car type and model 0.
struct DispatchGroup {
    int testSub = 1;
    bool carTypeChosen = false;
    QString carType;
    int carModel = 0;
    int kscc = 0;
};

struct CallInfo {
    QString label;        // LabelStr
    int times = 0;        // edtTimes
    bool operator==(const CallInfo &) const = default;
};

struct CandidateRow {
    int id = 0;
    int KSCC = 0;
    int SortSequence = 0;
    int SignInSequence = 0;
    int CanVerify = 0;
    QString Name;
    QString IDCardNum;
    QString Sub;
    QString CarTypeEX;
    QString SchoolName;
    QString JFBJ;
    QString HasCall;      // "是" / "否"
};

struct CallOutcome {
    bool success = false;
    QString message;      // what the screen shows, success or not
    int called = 0;       // the number reported as called
    QList<int> ids;       // the rows marked by this call
    int maxSequence = 0;  // MaxSequence stored with the call
    bool operator==(const CallOutcome &) const = default;
};

// The dispatch screen's database work: the group's call state, the candidate
// list and the call itself. No widgets: a test (or another program's test)
// drives it on any connection.
class DispatchFlow {
public:
    DispatchFlow(vm::DbConnection &conn, Operator op);

    // FormShow step 2; throws DbError (the screen then keeps both at 0).
    DispatchSettings readSettings();
    void setSettings(const DispatchSettings &s) { m_settings = s; }
    const DispatchSettings &settings() const { return m_settings; }

    // FormShow step 4: the history table (DDL, so never inside a transaction).
    void createCallRec();
    QList<CarTypeChoice> carTypes();
    SlotList slotChoices();

    CallInfo RefreshCallInfo(const DispatchGroup &g);
    QList<CandidateRow> RefreshCandidates(const DispatchGroup &g, const QString &search = {});

    // ButtonCallClick after the operator's confirmation: calls the next `n`
    // signed-in candidates of the group. `times` is the repeat count stored with
    // the call.
    CallOutcome ButtonCall(const DispatchGroup &g, int n, int times);

    static QString zeroCallText();
    static QString callText(int total, int maxSequence);

private:
    struct Called {
        QList<int> ids;
        int count = 0;
        int maxSequence = 0;
    };
    Called callOnce(const DispatchGroup &g, int n, int times);
    void writeHistory(const DispatchGroup &g, int n, const Called &c);
    // Whether row `id` is its person's row of the subject today.
    bool isHisRow(int testSub, int id, const vm::IdCardCondition &hisRows);
    QString groupCondition(const DispatchGroup &g) const;
    vm::SqlParams groupParams(const DispatchGroup &g) const;
    static bool usable(const DispatchGroup &g);

    vm::DbConnection &m_conn;
    Operator m_op;
    DispatchSettings m_settings;
};

} // namespace desk
