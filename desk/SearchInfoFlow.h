#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <QDate>

namespace desk {

// The filters of the candidate search; 0 (or empty, or -1 for the car model)
// stands for "全部".
struct SearchFilter {
    QDate date;
    int yueKao = 0;          // 1 "已约考", 2 "未约考"
    int sort = 0;            // 1 "已排号", 2 "未排号"
    int signIn = 0;          // 1 "已签到", 2 "未签到"
    int testSub = 0;         // 1 to 4
    QString carType;
    int carModel = -1;       // 1 "新教练车", 0 "老教练车"
    QString condition;       // name or number, as typed
};

struct SearchRow {
    int id = 0;
    QString Sub;
    QString CarTypeEX;
    QString SchoolName;
    int SortSequence = 0;
    QString Name;
    QString IDCardNum;
    QString LSH;
    QString TestDate;        // "yyyy-MM-dd"
    int KSCC = 0;
    QString JFBJ;
    QString InsertTime;
    QString IsYueKao;
    QString SortTime;
    QString SingnInTime;
    QString VerifyTime;
    int SignInSequence = 0;
    int HasVerify = 0;
};

struct SearchResult {
    QList<SearchRow> rows;
    int total = 0;
    int sorted = 0;
    int signedIn = 0;
    int examined = 0;
};

// The candidate search of one exam day, and the one place a candidate row is
// deleted by hand.
class SearchInfoFlow {
public:
    explicit SearchInfoFlow(vm::DbConnection &conn);

    // The car types found in student_info; throws DbError.
    QStringList carTypes();
    // btnRefresh; throws DbError.
    SearchResult search(const SearchFilter &f);
    // btnDel after the Yes; throws DbError.
    void remove(int id);

    static QString deleteQuestion(const SearchRow &row);
    // The message that stops a search before the server sees it; empty when
    // the filter can be searched.
    static QString refusal(const SearchFilter &f);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
