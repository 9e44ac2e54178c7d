/*
 * Numbers a candidate row at the sorting desk, either from the numbering form or straight from a
 * card read. setup reads the server date, queue settings and the row. drawFor turns a handover and
 * that setup into a DrawRequest, choosing the exam slot the number is counted in. draw then takes
 * the number in one transaction together with the quota, the row update, and the photo and
 * fingerprint inserts. formOK and sortWithOutFinger gather and check inputs, run draw, and turn
 * its outcome into warnings, status text, speech and log entries. setup must run before drawFor,
 * because the request takes its subject, car type, slot and queue settings from it.
 */
#include "NumberingFlow.h"

#include "CallableSlot.h"
#include "SortTypes.h"

#include "DayCounter.h"
#include "MonthlyTables.h"
#include "UnitCardReader.h"
#include "UnitSdtApi.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <stdexcept>

namespace sorting {
namespace {
// Unit names under which formOK and sortWithOutFinger log their failures.
const QString kUnitForm = QStringLiteral("QueueOP");
const QString kUnitQuick = QStringLiteral("SortWithOutFinger");

// Returns a row only when student_info has the SortSequenceEX column; setup turns that into
// hasSortSequenceEX, which decides whether the numbering statement also writes that column.
const QString kHasSortSequenceEX = QStringLiteral("show columns from `student_info` like \"SortSequenceEX\"");
const QString kSetup = QStringLiteral(
    "select CURRENT_DATE as SvrDate, (select QueueType from baseinfo_set limit 1) as QueueType, (select FingerTimes "
    "from baseinfo_set limit 1) as FingerTimes");
const QString kRow = QStringLiteral(
    "select *, CASE WHEN TestSub<2 THEN \"理论考试\" WHEN TestSub=2 THEN \"科目二\" WHEN TestSub=3 THEN \"科目三\" "
    "WHEN TestSub=4 THEN \"安全文明考试\" END as Sub from student_info where id=:aID");
// A row comes back only while the quota still has room (MaxNo>SortNo), so no row means the quota
// ran out; kQuotaUse repeats the condition, so SortNo is not raised past MaxNo.
const QString kQuotaLock = QStringLiteral("select * from sort_unmock_limit where id=:aID and MaxNo>SortNo FOR UPDATE");
const QString kQuotaUse = QStringLiteral("update sort_unmock_limit set SortNo=SortNo+1 where id=:aID and MaxNo>SortNo");
// Locks the candidate row for the rest of the transaction; draw reads the columns by position: 1
// SortSequence, 2 ChargeVerify, 3 TestSub.
const QString kLockRow =
    QStringLiteral("select id, SortSequence, ChargeVerify, TestSub from student_info where id=:aID FOR UPDATE");
// Both numberings file the number as read with the number: the slip and its
// push are built from the row before the run's final write.
const QString kNumber = QStringLiteral(
    "update student_info set `Name`=:aName, SortSequence=:aSortSequence, IDCardNumEx=:IDCardNumEx,%1 SortTime=Now(), "
    "PhotoTable=:aPhotoTable, IsMock=:aIsMock, CarModel=:aCarModel where id=:aID");
// Used when QueueType is 1: numbering also signs the candidate in, and SignInSequence gets the
// same value as the sort number.
const QString kNumberQueue1 = QStringLiteral(
    "update student_info set `Name`=:aName, SortTime=Now(), SingnInTime=Now(), SortSequence=:aSortSequence, "
    "IsMock=:aIsMock, IDCardNumEX=:IDCardNumEX,%1 SignInSequence=:aSortSequence, PhotoTable=:aPhotoTable, "
    "CarModel=:aCarModel where id=:aID");
const QString kSortSequenceEX = QStringLiteral("SortSequenceEX=:aSortSequence,");
// %1 is the month's table name from ensureMonthlyTable; a table name cannot be a bound parameter,
// so it is spliced into the text.
const QString kPhotoInsert = QStringLiteral("insert into %1(StuInfoID, StuPhoto) values(:aID, :aStuPhoto)");
const QString kFingerInsert = QStringLiteral("insert into %1 set `StuInfoID`=:aID, `Finger`=:aFinger, TestDate=CURRENT_DATE");
const QString kMockSorted = QStringLiteral("update student_mocklist set HasSort=1, SortTime=Now() where id=:aID");
const QString kFileSlot = QStringLiteral("update student_info set KSCC=:aKSCC where id=:aID");

// A failed encoding throws DbError, so draw's handler reports it as a failed numbering instead of
// letting it escape.
QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw vm::DbError(QStringLiteral("the photo could not be stored"));
    return bytes;
}

// With the SortSequenceEX column present, %1 becomes " SortSequenceEX=:aSortSequence," and that
// column gets the same number; without it, %1 vanishes and the text reads
// "IDCardNumEx=:IDCardNumEx, SortTime=Now()".
QString numberStatement(const DrawRequest &req)
{
    const QString &text = req.queueType == 1 ? kNumberQueue1 : kNumber;
    return text.arg(req.hasSortSequenceEX ? QStringLiteral(" ") + kSortSequenceEX : QString());
}

// What a draw takes from the handover and the row's setup, with or without the form.
DrawRequest drawRequest(const NumberingHandover &h, const NumberingSetup &s, int kscc)
{
    DrawRequest req;
    req.rowId = h.rowId;
    req.testSub = s.TestSub;
    req.carType = s.CarType;
    req.kscc = kscc;
    req.sortCarModel = h.sortCarModel;
    req.mockModel = h.mockModel;
    req.quotaFound = h.quotaFound;
    req.quotaId = h.quotaId;
    req.mockId = h.mockId;
    req.hasSortSequenceEX = s.hasSortSequenceEX;
    req.queueType = s.QueueType;
    return req;
}
} // namespace

NumberingFlow::NumberingFlow(vm::DbConnection &conn, const SiteSettings &site)
    : m_conn(conn)
    , m_site(site)
{
}

// The counter of the slot stored on the row (a subject-4 row made after
// subject 3 carries a slot of its own); a row whose slot the desk cannot call
// is numbered, and filed, in a slot it can.
DrawRequest NumberingFlow::drawFor(const NumberingHandover &h, const NumberingSetup &s)
{
    // Sites that do not count per exam slot count every row in slot 0 and never refile the row.
    if (m_site.UseKSCC != 1)
        return drawRequest(h, s, 0);
    // callableSlot is given the row's stored slot and returns the slot the number is counted in;
    // when the two differ, fileSlot makes draw write the chosen slot onto the row in the same
    // transaction.
    DrawRequest req = drawRequest(h, s, vm::callableSlot(m_conn, {s.KSCC}));
    req.fileSlot = req.kscc != s.KSCC;
    return req;
}

int NumberingFlow::countedCarModel(int testSub, const QString &carType, int sortCarModel)
{
    // Only C1 rows of a car subject are split by car model: a car subject with "C1" and
    // sortCarModel 1 counts under 1, while any other car type counts under 0.
    return (vm::isCarSubject(testSub) && carType == QLatin1String("C1")) ? sortCarModel : 0;
}

QString NumberingFlow::quotaRefusal(int testSub, int sortCarModel)
{
    // Subject 2 points to the Jetta areas and any other subject to the Santana areas; sortCarModel
    // 1 picks the 老 (old) area, any other value the 新 (new) one.
    if (testSub == 2)
        return sortCarModel == 1 ? QStringLiteral("请到老捷达排号区") : QStringLiteral("请到新捷达排号区");
    return sortCarModel == 1 ? QStringLiteral("请到老桑塔纳排号区") : QStringLiteral("请到新桑塔纳排号区");
}

QString NumberingFlow::quotaRefusalSpoken(int testSub, int sortCarModel)
{
    // Same choice of area as quotaRefusal, with the text meant for speech instead of the status
    // line.
    if (testSub == 2)
        return sortCarModel == 1 ? QStringLiteral("寝到老捷达排号区") : QStringLiteral("寝到新捷达排号区");
    return sortCarModel == 1 ? QStringLiteral("寝到老桑塔纳排号区") : QStringLiteral("寝到新桑塔纳排号区");
}

NumberingSetup NumberingFlow::setup(int rowId)
{
    NumberingSetup s;
    s.hasSortSequenceEX = m_conn.exec(kHasSortSequenceEX).next();
    QSqlQuery q = m_conn.exec(kSetup);
    if (q.next()) {
        s.SvrDate = q.value(0).toDate();
        s.QueueType = q.value(1).toInt();
        // A NULL FingerTimes, including an empty baseinfo_set, gives 3 enrolments.
        s.FingerTimes = q.value(2).isNull() ? 3 : q.value(2).toInt();
    }
    // Releases the setup result before the row query runs on the same connection.
    q.finish();
    QSqlQuery r = m_conn.exec(kRow, {{QStringLiteral("aID"), rowId}});
    // A missing row throws DbError before any field of the row is filled.
    if (!r.next())
        throw vm::DbError(QStringLiteral("no candidate row %1").arg(rowId));
    auto text = [&](const char *c) { return r.value(QLatin1String(c)).toString(); };
    s.TestSub = r.value(QStringLiteral("TestSub")).toInt();
    s.Sub = text("Sub");
    s.Name = text("Name");
    s.Sex = text("Sex");
    s.IDCardNum = text("IDCardNum");
    s.SchoolName = text("SchoolName");
    s.CarType = text("CarType");
    s.TestDate = r.value(QStringLiteral("TestDate")).toDate();
    s.KSCC = r.value(QStringLiteral("KSCC")).toInt();
    return s;
}

DrawOutcome NumberingFlow::draw(const DrawRequest &req)
{
    DrawOutcome out;
    const int carModel = countedCarModel(req.testSub, req.carType, req.sortCarModel);
    // The car-model quota applies only to a C1 draw that is not a mock, with a quota row found
    // (quotaFound 1) and a positive quotaId; any other draw never touches sort_unmock_limit.
    const bool quota = req.mockModel.isEmpty() && req.quotaFound == 1 && req.quotaId > 0
                       && req.carType == QLatin1String("C1");
    const vm::SqlParams quotaRow{{QStringLiteral("aID"), req.quotaId}};
    const vm::SqlParams candidate{{QStringLiteral("aID"), req.rowId}};
    try {
        // A deadlock with another program's transaction was rolled back whole:
        // numbering again is safe.
        return vm::retryLostRace([&]() -> DrawOutcome {
            out = DrawOutcome{};
            // The month's tables are created first: DDL inside the transaction would commit it.
            QString photoTable;
            QString fingerTable;
            if (!req.photo.isNull())
                photoTable = vm::ensureMonthlyTable(m_conn, vm::MonthlyKind::Photo);
            if (!req.fingerTemplate.isEmpty())
                fingerTable = vm::ensureMonthlyTable(m_conn, vm::MonthlyKind::Finger);
            // The photo is encoded before the transaction opens, so an encoding failure happens
            // with no lock held.
            const QByteArray photo = req.photo.isNull() ? QByteArray() : bmpBytes(req.photo);
            vm::CounterGroup group;
            group.testSub = req.testSub;
            // Non-car subjects count with an empty car type, so their rows fall into one group
            // whatever CarType the row holds.
            group.carType = vm::isCarSubject(req.testSub) ? req.carType : QString();
            group.carModel = carModel;
            group.kscc = req.kscc;
            vm::ensureSortRow(m_conn, group);

            vm::Transaction tx(m_conn);
            // Locking the quota row before the counter keeps two desks from both taking the last
            // place; a refusal returns before any number is drawn and without committing.
            if (quota && !m_conn.exec(kQuotaLock, quotaRow).next()) {
                out.quotaRefused = true;
                out.result = 0;
                return out;
            }
            out.number = vm::nextSortNumberLocked(m_conn, group);
            if (quota)
                m_conn.exec(kQuotaUse, quotaRow);

            // From here on a failure is reported as a row-stage failure, before it as a counter
            // failure; the callers pick their log label from this.
            out.failedAt = DrawStage::Row;
            QSqlQuery row = m_conn.exec(kLockRow, candidate);
            if (!row.next())
                throw vm::DbError(QStringLiteral("no candidate row %1").arg(req.rowId));
            // A SortSequence of 1 or more means the row was already numbered.
            if (row.value(1).toInt() >= 1) {
                // Numbered elsewhere meanwhile: he keeps his first number and the
                // counter is rolled back with the rest.
                out.result = 1;
                out.number = 0;
                return out;
            }
            // The charge station withdraws a mark only from an unnumbered row:
            // one withdrawn since the checks is seen here, under the lock, and
            // the row is not numbered without it.
            if (awaitsChargeCheck(m_site, row.value(2).toInt(), row.value(3).toInt())) {
                out.chargeWithdrawn = true;
                out.result = 0;
                out.number = 0;
                return out;
            }
            // The row result is released before the update runs; the lock itself lasts until
            // commit.
            row.finish();
            vm::SqlParams values{{QStringLiteral("aName"), req.name},
                                 {QStringLiteral("aSortSequence"), out.number},
                                 {QStringLiteral("aPhotoTable"), photoTable},
                                 {QStringLiteral("aIsMock"), req.mockModel.isEmpty() ? 0 : 1},
                                 {QStringLiteral("aCarModel"), vm::isCarSubject(req.testSub) ? carModel : 0},
                                 {QStringLiteral("aID"), req.rowId}};
            // The number as read is bound under IDCardNumEX.
            values.append({QStringLiteral("IDCardNumEX"), req.idNumberEX});
            m_conn.exec(numberStatement(req), values);
            // Refiles the row under the slot it was counted in, so the stored slot matches the
            // counter that issued the number.
            if (req.fileSlot)
                m_conn.exec(kFileSlot, {{QStringLiteral("aKSCC"), req.kscc}, {QStringLiteral("aID"), req.rowId}});
            if (!photoTable.isEmpty())
                m_conn.exec(kPhotoInsert.arg(photoTable), {{QStringLiteral("aID"), req.rowId},
                                                           {QStringLiteral("aStuPhoto"), photo}});
            if (!fingerTable.isEmpty())
                m_conn.exec(kFingerInsert.arg(fingerTable), {{QStringLiteral("aID"), req.rowId},
                                                             {QStringLiteral("aFinger"), req.fingerTemplate}});
            // A draw for a mock-list entry also marks that entry sorted, in the same transaction.
            if (req.mockId > 0)
                m_conn.exec(kMockSorted, {{QStringLiteral("aID"), req.mockId}});
            // Only this commit makes the number, the quota use, the row update, the photo, the
            // fingerprint and the mock mark visible; every earlier return leaves them uncommitted.
            tx.commit();
            out.result = 0;
            return out;
        });
    } catch (const vm::DbError &e) {
        // A DbError that escapes retryLostRace gives result -1 and number 0; failedAt keeps the
        // stage the last attempt reached.
        out.result = -1;
        out.number = 0;
        out.quotaRefused = false;
        out.chargeWithdrawn = false;
        out.error = e.message();
        return out;
    }
}

FormNumbering NumberingFlow::formOK(const NumberingHandover &h, const NumberingSetup &s, const FormInput &in)
{
    FormNumbering out;
    out.result.rowId = h.rowId;
    // Checks stop at the first problem: name, then identity number, then the fingerprint when
    // enrolCount asks for one.
    if (in.name.trimmed().isEmpty()) {
        out.message = QStringLiteral("请填写姓名！");
        return out;
    }
    if (in.idText.trimmed().isEmpty()) {
        out.message = QStringLiteral("请填写证件号码！");
        return out;
    }
    if (in.enrolCount > 0 && !in.enrolled) {
        out.message = QStringLiteral("请采集指纹！");
        return out;
    }
    DrawRequest req = drawFor(h, s);
    req.name = in.name;
    // The number as read comes from the card read when there is one; a form without a read files
    // an empty one.
    req.idNumberEX = h.request ? h.request->number : QString();
    req.photo = in.photo;
    // A template is filed only when enrolment finished.
    if (in.enrolled)
        req.fingerTemplate = in.templateText;
    const DrawOutcome d = draw(req);
    if (d.quotaRefused) {
        // A quota refusal is not a failure: the status line names the other area and the same text
        // is spoken.
        out.result = {0, 0};
        out.status = quotaRefusal(s.TestSub, h.sortCarModel);
        out.spoken = out.status;
        return out;
    }
    if (d.chargeWithdrawn) {
        out.result = {0, 0};
        out.status = kChargeFirstShown;
        out.spoken = kChargeFirstSpoken;
        return out;
    }
    out.result.result = d.result;
    if (d.result == -1) {
        // The log label tells a counter-stage failure from a row-stage one.
        logFailure(kUnitForm, d.failedAt == DrawStage::Counter ? QStringLiteral("程序异常：") : QStringLiteral("程序异常_1："),
                   d.error);
        out.message = kRetry;
    }
    return out;
}

QImage NumberingFlow::loadCardPhoto(const SortRequest &request)
{
    QString why;
    // A nonzero readerType reads the photo file the reader library left in the current directory.
    if (request.readerType != 0) {
        const QString path = QDir::current().filePath(QString::fromLatin1(vm::kSdtPhotoFile));
        const QImage image = vm::loadCardPhoto(path, &why);
        if (image.isNull())
            throw std::runtime_error(("photo.bmp of the card reader could not be loaded: " + why).toStdString());
        // The reader's file is deleted only after it loaded.
        QFile::remove(path);
        return image;
    }
    const QImage image = vm::loadCardPhoto(vm::cardPhotoPath(request.card), &why);
    if (image.isNull())
        throw std::runtime_error(("card photo could not be loaded: " + why).toStdString());
    vm::DeletePhotoFile();
    return image;
}

QuickNumbering NumberingFlow::sortWithOutFinger(const NumberingHandover &h)
{
    QuickNumbering out;
    out.result.rowId = h.rowId;
    const NumberingSetup s = setup(h.rowId);
    // setup and loadCardPhoto both throw and neither is caught here, so a missing row or photo
    // ends the call before any number is drawn; h.request must not be null.
    const QImage photo = loadCardPhoto(*h.request);

    DrawRequest req = drawFor(h, s);
    req.name = h.request->cardName();
    req.idNumberEX = h.request->number;
    req.photo = photo;
    const DrawOutcome d = draw(req);
    if (d.quotaRefused) {
        out.result = {0, 0};
        out.status = quotaRefusal(s.TestSub, h.sortCarModel);
        out.spoken = quotaRefusalSpoken(s.TestSub, h.sortCarModel);
        return out;
    }
    if (d.chargeWithdrawn) {
        out.result = {0, 0};
        out.status = kChargeFirstShown;
        out.spoken = kChargeFirstSpoken;
        return out;
    }
    out.result.result = d.result;
    if (d.result == -1) {
        out.status = kRetry;
        out.spoken = QStringLiteral("操作失败");
        // Each failure writes two log entries, labelled by the stage draw reached.
        if (d.failedAt == DrawStage::Counter) {
            logFailure(kUnitQuick, QStringLiteral("程序异常_1："), d.error);
            logFailure(kUnitQuick, QStringLiteral("排号失败_1："), QString::number(d.number));
        } else {
            logFailure(kUnitQuick, QStringLiteral("程序异常_2："), d.error);
            logFailure(kUnitQuick, QStringLiteral("排号失败："), QString::number(d.result));
        }
    }
    return out;
}

} // namespace sorting
