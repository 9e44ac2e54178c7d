/*
 * Keeps the mock-exam candidate table. QueryMockList and narrowMockList build the list query, load
 * and save handle one row from the add dialog, and importSheet and importPacket feed batches
 * through writeRecord, which retries writeOne and turns its errors into memo lines or a stop. The
 * edit in save and each writeOne run in a transaction that locks the rows they may change, so a
 * row the kiosk numbered is never updated. A batch reports everything in one MockImportResult:
 * failure lines, the count stored and how far it got.
 */
#include "MockFlow.h"

#include "BookingImportFlow.h"
#include "DataPacket.h"
#include "IdLookup.h"
#include "PcIdentity.h"

namespace desk {
namespace {
// Sub, CarTypeStr, InsTypeStr and HasSortEX are display texts built by the server; a CarModel
// other than 0 appends "(新)" to the car type. The query ends inside its where clause, so filters
// are appended as " and ..." clauses.
const QString kList = QStringLiteral(
    "select *, (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" "
    "when TestSub=4 then \"安全文明考试\" end) as Sub, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as "
    "CarTypeStr, if(InsType=1, \"手动添加\", \"批量导入\") as InsTypeStr, if(HasSort=1, \"是\", \"否\") as HasSortEX "
    "from student_mocklist where TestDate>=:aBDate and TestDate<=:aEDate");
const QString kLoad = QStringLiteral("select * from student_mocklist where id=:aID");
// The row stays locked until commit, so no kiosk can number it between this check and kEdit, whose
// HasSort=0 checks once more. An edit changes only subject and car model; name, number, day and
// car type stay as stored.
const QString kLockEdited = QStringLiteral("select HasSort from student_mocklist where ID=:aID FOR UPDATE");
const QString kEdit = QStringLiteral(
    "update student_mocklist set TestSub=:TestSub, CarModel=:CarModel where ID=:aID and HasSort=0");
const QString kAdd = QStringLiteral(
    "insert into student_mocklist set `Name`=:aName, IDCardNum=:IDCardNum, TestSub=:TestSub, TestDate=:TestDate, "
    "CarType=:CarType, CarModel=:CarModel, UserID=:UserID, TrueName=:TrueName, InsType=1, PCMac=:aPCMac");
// Locked, so that a kiosk numbering the candidate meanwhile is seen.
const QString kFindMasked = QStringLiteral(
    "select id, HasSort from student_mocklist where TestSub=:TestSub and TestDate=:TestDate and "
    "(IDCardNum=:IDCardNum or IDCardNum=:aIDCardNum) FOR UPDATE");
const QString kFindPlain = QStringLiteral(
    "select id, HasSort from student_mocklist where IDCardNum=:IDCardNum and TestSub=:TestSub and "
    "TestDate=:TestDate FOR UPDATE");
const QString kBatchAdd = QStringLiteral(
    "insert into student_mocklist set `Name`=:aName, IDCardNum=:IDCardNum, TestSub=:TestSub, TestDate=:TestDate, "
    "CarType=:CarType, CarModel=:CarModel, UserID=:UserID, TrueName=:TrueName, PCMac=:aPCMac");
// Name and IDCardNum are left alone, so a row found through the masked number keeps the number it
// was stored with.
const QString kBatchUpdate = QStringLiteral(
    "update student_mocklist set TestSub=:TestSub, CarType=:CarType, CarModel=:CarModel where ID=:aID");

// The memo line of a record that could not be written.
QString failureLine(int i, const MockEntry &e, const QString &why)
{
    return recordLinePrefix(i, e.name, e.idCardNum) + why;
}

QString exceptionText(const QString &message)
{
    return QStringLiteral("信息导入失败！异常信息：") + message;
}

// The values of a new row, by hand (kAdd) or in a batch (kBatchAdd).
vm::SqlParams addParams(const MockEntry &e, const Operator &op)
{
    return {{QStringLiteral("aName"), e.name},
            {QStringLiteral("IDCardNum"), e.idCardNum},
            {QStringLiteral("TestSub"), e.testSub},
            {QStringLiteral("TestDate"), dayText(e.day)},
            {QStringLiteral("CarType"), e.carType},
            {QStringLiteral("CarModel"), e.carModel},
            {QStringLiteral("UserID"), op.CurUserID.toInt()},
            {QStringLiteral("TrueName"), op.CurTrueName},
            {QStringLiteral("aPCMac"), vm::GetMacAddress()}};
}
} // namespace

// Three failure lines give `done` followed by the sentence with 3 in it; no lines give `done`
// unchanged.
QString MockImportResult::closing(const QString &done) const
{
    if (lines.isEmpty())
        return done;
    return done + QStringLiteral("其中") + QString::number(lines.size()) + QStringLiteral("条记录导入失败，请查看列表！");
}

// Each filter adds its clause and its parameter together; testSub 0 and an empty carType leave sql
// as it was, with only the two days bound.
vm::SqlParams narrowMockList(QString &sql, const QDate &from, const QDate &to, int testSub, const QString &carType)
{
    vm::SqlParams p{{QStringLiteral("aBDate"), dayText(from)}, {QStringLiteral("aEDate"), dayText(to)}};
    if (testSub != 0) {
        sql += QStringLiteral(" and TestSub=:aTestSub");
        p << qMakePair(QStringLiteral("aTestSub"), QVariant(testSub));
    }
    if (!carType.isEmpty()) {
        sql += QStringLiteral(" and CarType=:aCarType");
        p << qMakePair(QStringLiteral("aCarType"), QVariant(carType));
    }
    return p;
}

MockFlow::MockFlow(vm::DbConnection &conn, Operator op)
    : m_conn(conn)
    , m_op(std::move(op))
{
}

QList<MockRow> MockFlow::QueryMockList(const MockFilter &f)
{
    QString sql = kList;
    vm::SqlParams p = narrowMockList(sql, f.from, f.to, f.testSub, f.carType);
    if (f.carModel >= 0) {
        sql += QStringLiteral(" and CarModel=:aCarModel");
        p << qMakePair(QStringLiteral("aCarModel"), QVariant(f.carModel));
    }
    QList<MockRow> rows;
    QSqlQuery q = m_conn.exec(sql, p);
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        rows.append({v("id").toInt(), v("Name").toString(), v("IDCardNum").toString(), dateText(v("TestDate")),
                     v("Sub").toString(), v("CarTypeStr").toString(), dateTimeText(v("InsTime")),
                     v("InsTypeStr").toString(), v("HasSortEX").toString(), v("HasSort").toInt()});
    }
    return rows;
}

std::optional<MockEntry> MockFlow::load(int id)
{
    QSqlQuery q = m_conn.exec(kLoad, {{QStringLiteral("aID"), id}});
    if (!q.next())
        return std::nullopt;
    auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
    return MockEntry{v("Name").toString(), v("IDCardNum").toString(), v("TestSub").toInt(), v("TestDate").toDate(),
                     v("CarType").toString(), v("CarModel").toInt()};
}

QString MockFlow::save(int editingId, const MockEntry &e)
{
    // Checks run subject, car type, name, number and stop at the first failure; only 2 and 3 pass
    // as a subject.
    if (e.testSub != 2 && e.testSub != 3)
        return QStringLiteral("请选择考试科目！");
    if (e.carType.isEmpty())
        return QStringLiteral("请选择考试车型！");
    if (e.name.trimmed().isEmpty())
        return QStringLiteral("请填写学员姓名！");
    if (e.idCardNum.trimmed().isEmpty())
        return QStringLiteral("请填写学员证件号码！");
    try {
        if (editingId != 0) {
            vm::Transaction tx(m_conn);
            QSqlQuery q = m_conn.exec(kLockEdited, {{QStringLiteral("aID"), editingId}});
            // Returning here leaves tx without its commit, so nothing is written.
            if (!q.next())
                return QStringLiteral("保存失败！学员信息已不存在！");
            if (q.value(0).toInt() != 0)
                return QStringLiteral("学员已排号，不允许修改！");
            q.finish();
            m_conn.exec(kEdit, {{QStringLiteral("TestSub"), e.testSub},
                                {QStringLiteral("CarModel"), e.carModel},
                                {QStringLiteral("aID"), editingId}});
            tx.commit();
        } else {
            // Unlike writeOne, a row added by hand is inserted without a lookup, with its name and
            // number trimmed.
            MockEntry row = e;
            row.name = e.name.trimmed();
            row.idCardNum = e.idCardNum.trimmed();
            m_conn.exec(kAdd, addParams(row, m_op));
        }
    } catch (const vm::DbError &err) {
        logFailure(QStringLiteral("UnitMockStuAdd"), QStringLiteral("程序异常："), err.message());
        return QStringLiteral("保存失败！");
    }
    return {};
}

void MockFlow::writeOne(const MockEntry &e, bool *committing)
{
    // With an empty mask only the plain number is searched; otherwise a row stored under either
    // the full or the masked number, for the same subject and day, counts as the same candidate.
    const QString masked = vm::MaskText(e.idCardNum);
    vm::SqlParams find{{QStringLiteral("IDCardNum"), e.idCardNum},
                       {QStringLiteral("TestSub"), e.testSub},
                       {QStringLiteral("TestDate"), dayText(e.day)}};
    if (!masked.isEmpty())
        find << qMakePair(QStringLiteral("aIDCardNum"), QVariant(masked));
    vm::Transaction tx(m_conn);
    QSqlQuery q = m_conn.exec(masked.isEmpty() ? kFindPlain : kFindMasked, find);
    // Only the first locked row is used. A row the kiosk already numbered gets no write, yet the
    // record still commits and counts as stored.
    if (!q.next()) {
        q.finish();
        m_conn.exec(kBatchAdd, addParams(e, m_op));
    } else if (q.value(1).toInt() == 0) {
        const int id = q.value(0).toInt();
        q.finish();
        m_conn.exec(kBatchUpdate, {{QStringLiteral("TestSub"), e.testSub},
                                   {QStringLiteral("CarType"), e.carType},
                                   {QStringLiteral("CarModel"), e.carModel},
                                   {QStringLiteral("aID"), id}});
    }
    // Set just before commit, so an error after this point may have come from the commit itself.
    if (committing)
        *committing = true;
    tx.commit();
}

bool MockFlow::writeRecord(int i, const MockEntry &e, const QString &logPrefix, MockImportResult &res)
{
    bool committing = false;
    try {
        // Two desks importing one list lock the same gaps and one of them
        // deadlocks; the server rolled that record back whole, and run again it
        // finds the other desk's row.
        vm::retryLostRace([&] {
            // Each attempt starts unflagged, so only the last attempt decides whether a lost
            // connection leaves the record unconfirmed.
            committing = false;
            writeOne(e, &committing);
        });
        ++res.stop.stored;
        return true;
    } catch (const vm::DbError &err) {
        logFailure(QStringLiteral("UnitMockStuImport"), logPrefix, err.message());
        // An error the server answered costs only this record: it gets a line and the batch goes
        // on, without counting it as stored.
        if (!err.isConnectionLost()) {
            res.lines << failureLine(i, e, exceptionText(err.message()));
            return true;
        }
        // Before its commit the server rolled the record back; during it, the
        // record may stand or not.
        if (committing)
            res.lines << res.stop.markUnconfirmed(i, e.name, e.idCardNum);
        res.stop.reason = ImportStop::Reason::ConnectionLost;
        return false;
    }
}

MockImportResult MockFlow::importSheet(const vm::Sheet &sheet, const MockEntry &choices,
                                       const std::function<void(int)> &progress)
{
    MockImportResult res;
    // Row 1 is the header, so a sheet of 5 rows gives a total of 4; an empty sheet gives 0, not
    // -1.
    res.stop.total = std::max(sheet.rowCount() - 1, 0);
    for (int row = 2; row <= sheet.rowCount(); ++row) {
        MockEntry e = choices;
        e.name = sheet.cell(row, 1).trimmed();
        e.idCardNum = sheet.cell(row, 2).trimmed();
        // A row missing a name or number is passed over without a line but still counts as done;
        // record numbers are row - 1, so row 2 is record 1.
        if (!e.name.isEmpty() && !e.idCardNum.isEmpty() && !writeRecord(row - 1, e, QStringLiteral("程序异常_1："), res))
            break;
        // A break leaves done at the last row finished: with rows 2 and 3 written and the
        // connection lost on row 4, done stays 2.
        res.stop.done = row - 1;
        if (progress)
            progress(row - 1);
    }
    return res;
}

MockImportResult MockFlow::importPacket(const vm::DataPacket &p, MockSource kind, const MockEntry &choices,
                                        const std::function<void(int)> &progress)
{
    MockImportResult res;
    const bool office = kind == MockSource::Office;
    if (!p.hasField(office ? QStringLiteral("XM") : QStringLiteral("Name"))) {
        res.error = QStringLiteral("文件格式不正确！");
        return res;
    }
    res.stop.total = p.recordCount();
    for (int i = 0; i < p.recordCount(); ++i) {
        // Progress and done are set before the record is worked, so a return on a lost connection
        // leaves done at the count of records before it.
        if (progress)
            progress(i + 1);
        res.stop.done = i;
        MockEntry e = choices;
        if (office) {
            e.name = p.value(i, QStringLiteral("XM"));
            e.idCardNum = p.value(i, QStringLiteral("SFZMHM"));
            const QString subject = p.value(i, QStringLiteral("KSKM"));
            // KSCX must equal the dialog's car type exactly, and subjects 1 and 4 are skipped;
            // such records are passed over without a line.
            if (e.name.isEmpty() || e.idCardNum.isEmpty() || p.value(i, QStringLiteral("KSCX")) != choices.carType
                || subject == QLatin1String("1") || subject == QLatin1String("4"))
                continue;
            const QString ykrq = p.value(i, QStringLiteral("YKRQ"));
            const std::optional<QDate> day = BookingImportFlow::toDate(ykrq);
            if (!day) {
                res.lines << failureLine(i + 1, e, QStringLiteral("考试日期(") + ykrq + QStringLiteral(")不正确！"));
                continue;
            }
            // Only records of the dialog's day go on; the subject then comes from the record,
            // while the car model comes from the choices.
            if (*day != choices.day)
                continue;
            e.testSub = subject.toInt();
        } else {
            // Kind 0 takes only name and number from the record; subject, day, car type and model
            // all come from the dialog.
            e.name = p.value(i, QStringLiteral("Name"));
            e.idCardNum = p.value(i, QStringLiteral("IDCardNum"));
        }
        if (e.name.isEmpty() || e.idCardNum.isEmpty())
            continue;
        if (!writeRecord(i + 1, e, QStringLiteral("程序异常："), res))
            return res;
    }
    res.stop.done = p.recordCount();
    return res;
}

} // namespace desk
