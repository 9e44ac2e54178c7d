/*
 * Builds and runs the candidate search of one exam day. search adds one condition per active
 * filter to a fixed select, binds its values, and reads each row into a SearchRow while counting
 * how many rows are sorted, signed in and examined. carTypes fills the car-type choice with
 * distinct stored values, refusal checks the typed condition before any query runs, and remove
 * deletes one row by id after the question from deleteQuestion.
 */
#include "SearchInfoFlow.h"

#include "Gbk.h"
#include "IdLookup.h"

#include <QDateTime>

namespace desk {
namespace {
// Grouping gives each non-empty car type once.
const QString kCarTypes = QStringLiteral(
    "select CarType from student_info where CarType<>\"\" and CarType IS NOT NULL group by CarType");
// IsYueKao comes from FromCG, CarTypeEX gains a suffix when CarModel is not 0, and Sub names
// subjects 1 to 4, staying null for any other value.
const QString kSearch = QStringLiteral(
    "select *, if(FromCG=1, \"是\", \"否\") as IsYueKao, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as "
    "CarTypeEX, (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" "
    "when TestSub=4 then \"安全文明考试\" end) as Sub from student_info where TestDate=:TestDate");
// Ascending, so rows with no number yet (SortSequence below 1) come before numbered ones.
const QString kOrder = QStringLiteral(" order by SortSequence");
const QString kDelete = QStringLiteral("DELETE FROM student_info WHERE id=:aID");
} // namespace

SearchInfoFlow::SearchInfoFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QStringList SearchInfoFlow::carTypes()
{
    QStringList out;
    QSqlQuery q = m_conn.exec(kCarTypes);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

SearchResult SearchInfoFlow::search(const SearchFilter &f)
{
    QString filter;
    vm::SqlParams p{{QStringLiteral("TestDate"), dayText(f.date)}};
    // Any value other than 1 or 2 adds no condition. The same holds for sort and signIn below.
    if (f.yueKao == 1)
        filter += QStringLiteral(" and FromCG=\"1\"");
    else if (f.yueKao == 2)
        filter += QStringLiteral(" and FromCG=\"0\"");
    // ">0" and "<1" together split all integer values between numbered and unnumbered.
    if (f.sort == 1)
        filter += QStringLiteral(" and SortSequence>0");
    else if (f.sort == 2)
        filter += QStringLiteral(" and SortSequence<1");
    if (f.signIn == 1)
        filter += QStringLiteral(" and SignInSequence>0");
    else if (f.signIn == 2)
        filter += QStringLiteral(" and SignInSequence<1");
    // Subjects outside 1 to 4 add no condition.
    if (f.testSub >= 1 && f.testSub <= 4) {
        filter += QStringLiteral(" and TestSub=:aTestSub");
        p << qMakePair(QStringLiteral("aTestSub"), QVariant(f.testSub));
    }
    if (!f.carType.isEmpty()) {
        filter += QStringLiteral(" and CarType=:aCarType");
        p << qMakePair(QStringLiteral("aCarType"), QVariant(f.carType));
    }
    // The default -1, and any value other than 0 or 1, searches every car model.
    if (f.carModel == 0 || f.carModel == 1) {
        filter += QStringLiteral(" and CarModel=:aCarModel");
        p << qMakePair(QStringLiteral("aCarModel"), QVariant(f.carModel));
    }
    // The typed condition is matched against name and ID card number. A third pattern on IDCardNum
    // is added only when vm::MaskText returns non-empty text. Both branches close the parenthesis
    // opened here.
    if (!f.condition.isEmpty()) {
        const QString masked = vm::MaskText(f.condition);
        filter += QStringLiteral(" and (`Name` like concat(\"%\", :aCondition, \"%\")")
                  + QStringLiteral(" or `IDCardNum` like concat(\"%\", :aCondition, \"%\")");
        if (!masked.isEmpty()) {
            filter += QStringLiteral(" or `IDCardNum` like concat(\"%\", :IDCardNumEX, \"%\"))");
            p << qMakePair(QStringLiteral("IDCardNumEX"), QVariant(masked));
        } else {
            filter += QLatin1Char(')');
        }
        // Bound once, although the SQL uses :aCondition twice.
        p << qMakePair(QStringLiteral("aCondition"), QVariant(f.condition));
    }

    SearchResult r;
    QSqlQuery q = m_conn.exec(kSearch + filter + kOrder, p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        SearchRow row;
        row.id = v("id").toInt();
        row.Sub = v("Sub").toString();
        row.CarTypeEX = v("CarTypeEX").toString();
        row.SchoolName = v("SchoolName").toString();
        row.SortSequence = v("SortSequence").toInt();
        row.Name = v("Name").toString();
        row.IDCardNum = v("IDCardNum").toString();
        row.LSH = v("LSH").toString();
        row.TestDate = dateText(v("TestDate"));
        row.KSCC = v("KSCC").toInt();
        row.JFBJ = v("JFBJ").toString();
        row.InsertTime = dateTimeText(v("InsertTime"));
        row.IsYueKao = v("IsYueKao").toString();
        row.SortTime = dateTimeText(v("SortTime"));
        row.SingnInTime = dateTimeText(v("SingnInTime"));
        row.VerifyTime = dateTimeText(v("VerifyTime"));
        row.SignInSequence = v("SignInSequence").toInt();
        row.HasVerify = v("HasVerify").toInt();
        // The counts cover only the rows this filter returned.
        ++r.total;
        r.sorted += row.SortSequence > 0 ? 1 : 0;
        r.signedIn += row.SignInSequence > 0 ? 1 : 0;
        r.examined += row.HasVerify > 0 ? 1 : 0;
        r.rows.append(row);
    }
    return r;
}

QString SearchInfoFlow::refusal(const SearchFilter &f)
{
    // The server refuses to compare a text its GBK lacks with a GBK column.
    return vm::fitsServerGbk(f.condition) ? QString() : kUnstorableInput;
}

// No check is made that a row was actually deleted.
void SearchInfoFlow::remove(int id) { m_conn.exec(kDelete, {{QStringLiteral("aID"), id}}); }

QString SearchInfoFlow::deleteQuestion(const SearchRow &row)
{
    // Shows the name, the ID card number in parentheses and the exam day of the row to be deleted.
    return QStringLiteral("确认删除") + row.Name + QLatin1Char('(') + row.IDCardNum + QStringLiteral(") ") + row.TestDate
           + QStringLiteral(" 的排号信息？");
}

} // namespace desk
