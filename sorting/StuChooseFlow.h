#pragma once
#include "DbConnection.h"

#include <QList>

namespace sorting {

// One line of the candidate lookup (the newest row of each subject).
struct StuRow {
    int id = 0;
    int TestSub = 0;
    QString Sub;          // subject name
    QString Name;
    QString IDCardNum;
    QString SchoolName;
    QString CarType;
    int HasVerify = 0;
    int SortSequence = 0;
    int JFBJ = 0;
    int KSCC = 0;
};

// What the row chooser hands back.
struct StuChoice {
    int rowId = -1;       // -1: nothing chosen
    int subject = 0;
    QString carType;
    int sequence = 0;
    int jfbj = 0;
    int kscc = 0;
};

struct ChooseOutcome {
    bool close = false;   // a choice was made: the dialog closes
    QString status;       // the chooser's LabelStr
    StuChoice choice;
};

// The row chooser's decision on "确定". A subject-4 line stands for today's
// subject-4 row, which is created when missing.
class StuChooseFlow {
public:
    // `number` is the identity number as read (either form of it finds his
    // rows; empty: the line's own number); `useKscc` the site's UseKSCC.
    explicit StuChooseFlow(vm::DbConnection &conn, const QString &number = {}, int useKscc = 0);
    ChooseOutcome choose(const StuRow &row);

private:
    int todaysSubject4(const StuRow &row, int ownSlot, int &jfbj, int &kscc);
    vm::DbConnection &m_conn;
    QString m_number;
    int m_useKscc = 0;
};

} // namespace sorting
