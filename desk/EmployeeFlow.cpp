/*
 * Validates staff records, stores them in the employee table, and lists or toggles them. save
 * trims and checks the inputs and turns a 15-digit identity number into 18 characters. It then
 * checks the birth-date characters and the check character. Inside one transaction it runs locking
 * duplicate tests before the insert or update. list builds its where clause from a status and a
 * search term. The other methods are single statements on the shared connection and let its
 * DbError through.
 */
#include "EmployeeFlow.h"

#include "Gbk.h"

namespace desk {
namespace {
const QString kUnitReg = QStringLiteral("UnitEmpReg");

// The duplicate tests lock what they read, so that two desks saving the same
// number at once cannot both pass.
const QString kDupNum = QStringLiteral("select id from employee where IDCardNum=:aIDCardNum limit 1 FOR UPDATE");
const QString kDupNumOther = QStringLiteral(
    "select id from employee where IDCardNum=:aIDCardNum and id<>:aID limit 1 FOR UPDATE");
// The card tests reuse the :aIDCardNum placeholder so that save can rebind the value inside the
// same parameter list.
const QString kDupCard = QStringLiteral("select id from employee where ICCardNum=:aIDCardNum limit 1 FOR UPDATE");
const QString kDupCardOther = QStringLiteral(
    "select id from employee where ICCardNum=:aIDCardNum and id<>:aID limit 1 FOR UPDATE");
const QString kInsert = QStringLiteral(
    "insert into employee set `Name`=:aName, IDCardNum=:aIDCardNum, ICCardNum=:aICCardNum, ICCardNo=:aICCardNo, "
    "SubIDs=:aSubIDs");
const QString kUpdate = QStringLiteral(
    "update employee set `Name`=:aName, IDCardNum=:aIDCardNum, ICCardNum=:aICCardNum, ICCardNo=:aICCardNo, "
    "SubIDs=:aSubIDs where id=:aID");
// ZTStr gives each row its status text from IsDel: 0 reads as in use, any other value as disabled.
const QString kList = QStringLiteral("select *, if(IsDel=0, \"在用\", \"停用\") as ZTStr from employee");
// The leading space lets it follow either " where" or " and"; the single :aStr is matched as a
// substring of the name or of the identity number.
const QString kSearch = QStringLiteral(
    " (`Name` like concat (\"%\", :aStr, \"%\") or `IDCardNum` like concat (\"%\", :aStr, \"%\"))");
const QString kSetState = QStringLiteral("update employee set IsDel=:aZT where id=:aID");
const QString kCharge = QStringLiteral("select UseEmployeeCharge from baseinfo_set limit 1");

// Each of the 17 digits is multiplied by its weight and the products are summed; the sum modulo 11
// indexes codes. Seventeen zeros sum to 0 and give '1'. Callers check the digits first.
QChar checkChar(const QString &first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char codes[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17[i].unicode() - '0') * weights[i];
    return QLatin1Char(codes[sum % 11]);
}

bool allDigits(QStringView s)
{
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Month "01" to "12" and day "01" to "31" at characters 11 to 14.
bool plausibleBirthDate(const QString &n)
{
    const QChar m1 = n[10], m2 = n[11], d1 = n[12], d2 = n[13];
    if (!(m1 == QLatin1Char('0') || m1 == QLatin1Char('1')) || !m2.isDigit())
        return false;
    if (m1 == QLatin1Char('0') && m2 == QLatin1Char('0'))
        return false;
    if (m1 == QLatin1Char('1') && m2 > QLatin1Char('2'))
        return false;
    if (d1 < QLatin1Char('0') || d1 > QLatin1Char('3') || !d2.isDigit())
        return false;
    if (d1 == QLatin1Char('0') && d2 == QLatin1Char('0'))
        return false;
    if (d1 == QLatin1Char('3') && d2 > QLatin1Char('1'))
        return false;
    return true;
}
} // namespace

EmployeeFlow::EmployeeFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

bool EmployeeFlow::CheckIDCardNum(const QString &text)
{
    // Only the first 17 characters must be digits; the last is compared with the computed
    // character, so a lowercase x fails here.
    if (text.size() != 18 || !allDigits(QStringView(text).left(17)))
        return false;
    return text[17] == checkChar(text.left(17));
}

QString EmployeeFlow::ConvertIDCard15To18(const QString &text)
{
    if (text.size() != 15 || !allDigits(text))
        return text;
    // Six digits, then "19", then the remaining nine make 17 characters before the check character
    // is added.
    const QString n17 = text.left(6) + QStringLiteral("19") + text.mid(6);
    return n17 + checkChar(n17);
}

QString EmployeeFlow::subIDs(const QList<int> &ticked)
{
    // The leading "0" lets every item be appended with a comma. For 1 and 3, "0,1,3" loses "0,"
    // and gives "1,3"; with none ticked, the lone "0" is removed and the result is empty. Items
    // come out ascending and each appears once.
    QString s = QStringLiteral("0");
    for (int i = 1; i <= 4; ++i) {
        if (ticked.contains(i))
            s += QLatin1Char(',') + QString::number(i);
    }
    return s.remove(QStringLiteral("0,")).remove(QLatin1Char('0'));
}

EmployeeSaveOutcome EmployeeFlow::save(int editingId, const EmployeeInput &in)
{
    const QString name = in.name.trimmed();
    const QString icNum = in.icNum.trimmed();
    const QString icNo = in.icNo.trimmed();
    // Checks run in a fixed order and the first failure's message is returned; nothing reaches the
    // database until all of them pass.
    if (name.isEmpty())
        return {false, QStringLiteral("姓名不能为空！")};
    if (in.idCardNum.trimmed().isEmpty())
        return {false, QStringLiteral("身份证号不能为空！")};
    if (!vm::fitsServerGbk(name) || !vm::fitsServerGbk(icNum) || !vm::fitsServerGbk(icNo))
        return {false, kUnstorableInput};
    const QString sub = subIDs(in.subjects);
    // An input of any other length, or 15 characters that are not all digits, comes back unchanged
    // and then fails the size test below.
    QString number = ConvertIDCard15To18(in.idCardNum.trimmed());
    const QString wrong = QStringLiteral("身份证号有误，请核实！");
    if (number.size() != 18)
        return {false, wrong};
    // A trailing lowercase x is uppercased so it matches checkChar and is stored as 'X'.
    if (number.endsWith(QLatin1Char('x')))
        number[17] = QLatin1Char('X');
    if (!plausibleBirthDate(number) || !CheckIDCardNum(number))
        return {false, wrong};
    // acceptedNumber is filled from here on, so duplicate and database failures still report the
    // normalised number.
    EmployeeSaveOutcome out{false, {}, number};
    try {
        vm::Transaction tx(m_conn);
        vm::SqlParams dup{{QStringLiteral("aIDCardNum"), number}};
        if (editingId > 0)
            dup << qMakePair(QStringLiteral("aID"), QVariant(editingId));
        if (m_conn.exec(editingId > 0 ? kDupNumOther : kDupNum, dup).next()) {
            out.message = QStringLiteral("已存在相同身份证号的员工信息，请核实！");
            return out;
        }
        if (!icNum.isEmpty()) {
            // Rebinds the first parameter, aIDCardNum, to the card number; aID stays bound in the
            // edit case.
            dup[0].second = icNum;
            if (m_conn.exec(editingId > 0 ? kDupCardOther : kDupCard, dup).next()) {
                out.message = QStringLiteral("已存在相同员工卡号的员工信息，请核实！");
                return out;
            }
        }
        vm::SqlParams p{{QStringLiteral("aName"), name},
                        {QStringLiteral("aIDCardNum"), number},
                        {QStringLiteral("aICCardNum"), icNum},
                        {QStringLiteral("aICCardNo"), icNo},
                        {QStringLiteral("aSubIDs"), sub}};
        if (editingId > 0)
            p << qMakePair(QStringLiteral("aID"), QVariant(editingId));
        m_conn.exec(editingId > 0 ? kUpdate : kInsert, p);
        // Each early return above leaves the transaction uncommitted.
        tx.commit();
    } catch (const vm::DbError &e) {
        // The error text goes only to the log; the operator sees a retry prompt.
        logFailure(kUnitReg, QStringLiteral("程序异常："), e.message());
        out.message = QStringLiteral("操作失败，请重试！");
        return out;
    }
    out.ok = true;
    out.message = QStringLiteral("保存成功！");
    return out;
}

QList<EmployeeRow> EmployeeFlow::list(int status, const QString &search)
{
    QString filter;
    // Any other status, such as 0, leaves the list unfiltered.
    if (status == 1)
        filter = QStringLiteral(" where IsDel=0");
    else if (status == 2)
        filter = QStringLiteral(" where IsDel=1");
    vm::SqlParams p;
    const QString s = searchTerm(search, kStaffSearchHint);
    // A text the database cannot hold matches nobody (and cannot be compared).
    if (!vm::fitsServerGbk(s))
        return {};
    if (!s.isEmpty()) {
        // The search either joins the status filter with "and" or opens the where clause itself.
        filter += (filter.isEmpty() ? QStringLiteral(" where") : QStringLiteral(" and")) + kSearch;
        p << qMakePair(QStringLiteral("aStr"), QVariant(s));
    }
    QList<EmployeeRow> rows;
    QSqlQuery q = m_conn.exec(kList + filter + QStringLiteral(" order by `Name`"), p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        rows.append({v("id").toInt(), v("Name").toString(), v("IDCardNum").toString(), v("ICCardNo").toString(),
                     v("ICCardNum").toString(), v("SubIDs").toString(), v("ZTStr").toString(), v("Remark").toString(),
                     v("IsDel").toInt()});
    }
    return rows;
}

void EmployeeFlow::setDisabled(int id, bool disabled)
{
    m_conn.exec(kSetState, {{QStringLiteral("aZT"), disabled ? 1 : 0}, {QStringLiteral("aID"), id}});
}

// The value is trimmed before toInt, so text that is not a number reads as 0 and gives false.
bool EmployeeFlow::chargeEnabled() { return m_conn.scalar(kCharge).toString().trimmed().toInt() == 1; }

} // namespace desk
