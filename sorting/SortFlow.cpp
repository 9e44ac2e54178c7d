/*
 * Runs one sorting request from an identity number to a numbered slip. StuSortEX reopens the
 * connection, makes sure the site settings are read and wraps StuSort, turning any exception into
 * a status line and an outage log entry. StuSort passes a Run through runChecks: lookup, then the
 * booking, fee, station and car-model routing checks, then an optional locked insert of a new row,
 * the charge check and the numbering. Each check returns false to stop the chain, usually after
 * refuse has shown and spoken the reason. finalWrite is attempted after runChecks on every run,
 * whether or not the checks threw.
 */
#include "SortFlow.h"

#include "CallableSlot.h"
#include "NumberingFlow.h"
#include "SortTypes.h"

#include "Gbk.h"
#include "IdLookup.h"
#include "PersonRow.h"
#include "SoapClient.h"
#include "Speech.h"
#include "SubjectName.h"
#include "UnitWebCheck.h"

#include <QSqlQuery>

#include <exception>

namespace sorting {
namespace {
// Unit names handed to logFailure: kUnitSort for a failed insert of a new row, kUnitSortEX for the
// outage lines of m_outage.
const QString kUnitSort = QStringLiteral("StuSort");
const QString kUnitSortEX = QStringLiteral("StuSortEX");

// One row of each subject, chosen explicitly: the newest day (subject 4 may be
// of an earlier day), and of that day his row, the one the charge station,
// sign-in and gate take too. The server ignores an ORDER BY inside a derived
// table, so a GROUP BY over one would keep any row of the subject.
const QString kLookupHead = QStringLiteral(
    "select * from (select *, CASE WHEN TestSub=1 THEN \"理论考试\" WHEN TestSub=2 THEN \"科目二\" WHEN TestSub=3 "
    "THEN \"科目三\" WHEN TestSub=4 THEN \"安全文明考试\" END as Sub, ROW_NUMBER() OVER (PARTITION BY TestSub "
    "ORDER BY TestDate desc, %1) as SubjectRank from student_info where ");
// A card read also matches the name on the card. Both forms keep only today's rows of subjects 1
// to 3 and subject-4 rows of any date.
const QString kDateManual = QStringLiteral(" and ((TestDate=CURRENT_DATE and TestSub<4) or TestSub=4)");
const QString kDateCard = QStringLiteral(" and `Name`=:aName and ((TestDate=CURRENT_DATE and TestSub<4) or TestSub=4)");
const QString kLookupTail = QStringLiteral(") as x where x.SubjectRank=1 order by x.TestSub asc");

// Today's subject-4 row under either form of his number: his row of it.
const QString kToday4AfterVerify = QStringLiteral(
    "select id, TestDate, SortSequence, JFBJ, KSCC from student_info where %1 and Name=:aName and "
    "TestSub=4 and TestDate=CURRENT_DATE");
// The same search as the one above without its date and number columns; lookup reads the result by
// position: id, JFBJ, KSCC.
const QString kToday4 = QStringLiteral(
    "select id, JFBJ, KSCC from student_info where %1 and Name=:aName and TestSub=4 and "
    "TestDate=CURRENT_DATE");

// routingCheck uses the masked form when the masked number is non-empty, matching either form of
// the number; otherwise it uses the plain form.
const QString kMockMasked = QStringLiteral(
    "select id, CarModel from student_mocklist where TestSub=:aTestSub and TestDate=Current_date and "
    "CarType=:aCarType and (IDCardNum=:aIDCardNum or IDCardNum=:aIDCardNumEX) ");
const QString kMockPlain = QStringLiteral(
    "select id, CarModel from student_mocklist where IDCardNum=:aIDCardNum and TestSub=:aTestSub and "
    "TestDate=Current_date and CarType=:aCarType");
// AllowNo is the quota still free for the model; routingCheck refuses the candidate when it is
// below 1.
const QString kQuota = QStringLiteral(
    "select id, (MaxNo-SortNo) as AllowNo from sort_unmock_limit where CarModel=:aCarModel and TestSub=:aTestSub "
    "and TestDate=Current_date and CarType=:aCarType");

// KSCC receives the slot that insertNewRow chooses before its transaction opens; FromCG is always
// stored as "0".
const QString kInsertRow = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, FromCG=\"0\", TestSub=:aTestSub, "
    "TestDate=CURRENT_DATE, CarType=:aCarType, KSCC=:aKSCC");
// His row of the subject today, looked for again under lock just before a new
// row is stored: the lock takes the gap where his row would go, so of two
// kiosks serving him at once the later one waits, or deadlocks and runs again,
// and then finds the other's row.
const QString kHisRowToday = QStringLiteral(
    "select id, SortSequence, JFBJ, KSCC from student_info where %1%2 and TestSub=:aTestSub and "
    "TestDate=CURRENT_DATE");
// Appended only when the lookup that found his rows also matched by name.
const QString kByName = QStringLiteral(" and `Name`=:aName");
// Reads the id of the row just inserted on the same connection, inside the insert's transaction.
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
// Rereads the chosen row so the charge check sees the current number and charge flag, not those
// from the lookup.
const QString kChargeRead = QStringLiteral("select SortSequence, ChargeVerify, TestSub from student_info where id=:aID");
// Stores the number exactly as read or typed, together with the fee flag decided during the run.
const QString kFinalWrite = QStringLiteral("update student_info set IDCardNumEX=:aIDCardNum, JFBJ=:aJFBJ where id=:aID");

// Turns a captured exception into log text. The two project error types give their own message,
// other standard exceptions give what() decoded in the local 8-bit encoding, and anything else
// gives a fixed text.
QString exceptionText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const vm::DbError &err) {
        return err.message();
    } catch (const vm::SoapError &err) {
        return err.message();
    } catch (const std::exception &err) {
        return QString::fromLocal8Bit(err.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Copies one lookup row into a StuRow by column name; a NULL column converts to empty text or to
// 0.
StuRow rowOf(const QSqlQuery &q)
{
    auto text = [&](const char *c) { return q.value(QLatin1String(c)).toString(); };
    auto number = [&](const char *c) { return q.value(QLatin1String(c)).toInt(); };
    StuRow r;
    r.id = number("id");
    r.TestSub = number("TestSub");
    r.Sub = text("Sub");
    r.Name = text("Name");
    r.IDCardNum = text("IDCardNum");
    r.SchoolName = text("SchoolName");
    r.CarType = text("CarType");
    r.HasVerify = number("HasVerify");
    r.SortSequence = number("SortSequence");
    r.JFBJ = number("JFBJ");
    r.KSCC = number("KSCC");
    return r;
}

// The area a candidate is sent to when his car model is served elsewhere.
struct Area {
    QString shown, spoken;
};
// Subject 2 names the Jetta areas and every other subject the Santana areas. Model 1 picks the new
// area and any other value the old one. The spoken text is a separate string from the shown text.
Area routingArea(int testSub, int model)
{
    if (testSub == 2)
        return model == 1 ? Area{QStringLiteral("请到新捷达排号区"), QStringLiteral("寝到新捷达牌号区")}
                          : Area{QStringLiteral("请到老捷达排号区"), QStringLiteral("寝到老捷达牌号区")};
    return model == 1 ? Area{QStringLiteral("请到新桑塔纳排号区"), QStringLiteral("寝到新桑塔纳牌号区")}
                      : Area{QStringLiteral("请到老桑塔纳排号区"), QStringLiteral("寝到老桑塔纳牌号区")};
}
} // namespace

// The working values of one run.
struct SortFlow::Run {
    // req is kept by reference, so the SortRequest must outlive the Run. The masked form is
    // computed once, here.
    explicit Run(const SortRequest &r)
        : req(r)
        , masked(vm::MaskText(r.number))
    {
    }
    const SortRequest &req;
    QString masked;
    // 0 means no row yet. -1 marks a refusal or failure and stops the numbering and the final
    // write. A positive value is a student_info id.
    int rowId = 0;
    // -1: nothing chosen; 0: an existing row; 1: a new row to insert. Every path where lookup
    // succeeds sets it, and chargeCheck runs only when it is 0 or above.
    int chosen = -1;
    bool newRow = false;
    int newSub = 0;
    QString newCarType;
    QString foundName;      // Name of the single row found, for a new row of a manual entry
    bool haveFoundRow = false;
    int rowSub = 0;
    QString rowCarType;
    int subject = 0;
    QString carType;
    int sequence = 0;
    int jfbj = 0;
    // -2 means unset, and finalWrite then falls back to jfbj. The online fee query may set it.
    int jfbjWrite = -2;
    int kscc = 0;
    int mockId = 0;
    QString mockModel;
    int quotaId = 0;
    // Set to 1 when a quota row exists; it is passed on to the numbering together with quotaId.
    int quotaFound = 0;
    bool written = false;   // the final write is done
};

// m_outage logs through logFailure under kUnitSortEX and is timed by m_clock. m_clock is declared
// before m_outage, so it is built first.
SortFlow::SortFlow(vm::DbConnection &conn, const SortConfig &cfg, SiteSettings &site, vm::Voice &voice,
                   SortScreens &screens, NumberingFlow &numbering)
    : m_conn(conn)
    , m_cfg(cfg)
    , m_site(site)
    , m_voice(voice)
    , m_screens(screens)
    , m_numbering(numbering)
    , m_outage(m_clock, [](const QString &line) { logFailure(kUnitSortEX, QString(), line); })
{
}

// Without a web base, the fee service address is derived from the database server's host. With
// one, it is the base followed by the service path.
QString SortFlow::feeAddress() const
{
    return m_webBase.isEmpty() ? vm::FeeCheckAddress(m_conn.settings().server)
                               : m_webBase + QStringLiteral("/wsKSPD.asmx?wsdl");
}

QString SortFlow::bookingAddress() const
{
    // CheckYY_UseDef "1" keeps the derived booking address even when a web base is set.
    if (m_webBase.isEmpty() || m_cfg.CheckYY_UseDef == QLatin1String("1"))
        return vm::BookingCheckAddress(m_conn.settings().server, m_cfg.CheckYY_UseDef);
    return m_webBase + QStringLiteral("/services/cgsOutAccess.asmx?wsdl");
}

void SortFlow::refuse(const QString &shown, const QString &spoken)
{
    m_screens.showStatus(shown);
    m_voice.speak(spoken, true);
}

bool SortFlow::StuSortEX(const SortRequest &request)
{
    try {
        // The connection is closed and opened again before every run, so a dropped connection is
        // replaced here.
        m_conn.close();
        m_conn.open();
        // A network-fault status left by an earlier run is cleared once the connection opens
        // again.
        if (m_screens.status() == kNetworkFault)
            m_screens.showStatus(QString());
        if (!siteKnown())
            return false;
        StuSort(request);
        m_outage.success();
        return true;
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        m_conn.close();
        // kRetry is shown when the site settings are known, and the network-fault text is shown
        // otherwise.
        m_screens.showStatus(m_site.known ? kRetry : kNetworkFault);
        m_outage.failure(QStringLiteral("程序异常：") + text);
        return false;
    }
}

// The first run on a connection after a start without the server reads the
// site settings; until they are read nobody is numbered.
bool SortFlow::siteKnown()
{
    // The settings are read only until the first success; after that the flag short-circuits this
    // check.
    if (m_site.known)
        return true;
    try {
        readSiteSettings(m_conn, m_site);
        return true;
    } catch (const vm::DbError &e) {
        m_conn.close();
        m_screens.showStatus(kNetworkFault);
        m_outage.failure(QStringLiteral("程序异常：") + e.message());
        return false;
    }
}

// SortCarModel is reset to 0 so that a run that skips the routing check hands 0 to the numbering,
// not the previous run's model.
void SortFlow::StuSort(const SortRequest &request)
{
    SortCarModel = 0;
    Run r(request);
    std::exception_ptr failure;
    try {
        runChecks(r);
    } catch (...) {
        failure = std::current_exception();
    }
    // finalWrite runs even when the checks threw. Only the first exception is kept and rethrown
    // afterwards, so a failing write cannot hide a failing check.
    try {
        finalWrite(r);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SortFlow::runChecks(Run &r)
{
    if (!lookup(r))
        return;
    // For a new row, the subject and car type come from lookup's choice; otherwise they come from
    // the found row. Example: subject 3 past the gate with no subject-4 row today gives newSub 4
    // and an empty car type.
    r.subject = (r.newRow && r.newSub > 0) ? r.newSub : r.rowSub;
    r.carType = (r.newRow && r.newSub > 0) ? r.newCarType : r.rowCarType;
    if (!bookingCheck(r) || !feeCheck(r) || !stationCheck(r) || !routingCheck(r))
        return;
    // The insert happens only after every admission check, so a refused candidate leaves no new
    // row behind.
    if (r.newRow && !insertNewRow(r))
        return;
    // Only an existing or freshly inserted row with a positive id is checked against the charge
    // station.
    if (r.rowId > 0 && r.chosen >= 0 && !chargeCheck(r))
        return;
    numberAndSlip(r);
}

bool SortFlow::lookup(Run &r)
{
    const vm::IdCardCondition number = vm::idCardCondition(r.req.number);
    // The id-number condition and its parameters come from idCardCondition; the row order inside
    // the rank is personRowOrder.
    QString sql = kLookupHead.arg(vm::personRowOrder()) + number.sql + (r.req.fromCard ? kDateCard : kDateManual);
    vm::SqlParams params = number.params;
    if (r.req.fromCard)
        params.append({QStringLiteral("aName"), r.req.cardName()});

    // A name or number the tables' GBK cannot hold is on no row, and cannot
    // be stored as a walk-in's either; the server would refuse the comparison.
    const bool searchable = vm::fitsServerGbk(r.req.number) && (!r.req.fromCard || vm::fitsServerGbk(r.req.cardName()));
    const bool storable = searchable && vm::fitsServerGbk(r.req.typedName);
    QList<StuRow> rows;
    if (searchable) {
        QSqlQuery q = m_conn.exec(sql + kLookupTail, params);
        while (q.next())
            rows.append(rowOf(q));
    }

    // A single row is used directly. Its name is kept for a later insert, and chosen is 0 unless a
    // new subject-4 row is needed.
    if (rows.size() == 1) {
        const StuRow &row = rows.first();
        r.foundName = row.Name;
        r.haveFoundRow = true;
        r.sequence = row.SortSequence;
        r.jfbj = row.JFBJ;
        r.kscc = row.KSCC;
        r.chosen = 0;
        vm::SqlParams who = number.params;
        who.append({QStringLiteral("aName"), row.Name});
        // Subjects 1 and 2, and subject 3 not yet past the gate (HasVerify other than 1), use the
        // found row itself. Any other row leads to today's subject-4 row, or to a new one with
        // chosen 1.
        if (row.TestSub == 1 || row.TestSub == 2 || (row.TestSub == 3 && row.HasVerify != 1)) {
            r.rowId = row.id;
            r.rowSub = row.TestSub;
            r.rowCarType = row.CarType;
        } else if (row.TestSub == 3) {
            // Today's subject 3 passed the gate: he goes on to subject 4.
            QSqlQuery q = m_conn.exec(kToday4AfterVerify.arg(number.sql) + vm::personRowTail(), who);
            if (q.next()) {
                r.rowId = q.value(QStringLiteral("id")).toInt();
                r.sequence = q.value(QStringLiteral("SortSequence")).toInt();
                r.jfbj = q.value(QStringLiteral("JFBJ")).toInt();
                r.kscc = q.value(QStringLiteral("KSCC")).toInt();
                r.rowSub = 4;
            } else {
                r.newRow = true;
                r.newSub = 4;
                // A new subject-4 row has no number yet, so the sequence of the subject-3 row is
                // dropped.
                r.sequence = 0;
                r.chosen = 1;
            }
        } else {
            QSqlQuery q = m_conn.exec(kToday4.arg(number.sql) + vm::personRowTail(), who);
            if (q.next()) {
                r.rowId = q.value(0).toInt();
                r.jfbj = q.value(1).toInt();
                r.kscc = q.value(2).toInt();
                r.rowSub = 4;
            } else {
                r.newRow = true;
                r.newSub = 4;
                r.chosen = 1;
            }
        }
        return true;
    }

    // With several rows, the operator picks one; the chooser screen runs its own lookups and
    // insert through StuChooseFlow.
    if (rows.size() > 1) {
        // The chooser offers the same newest row of each subject.
        StuChooseFlow chooser(m_conn, r.req.number, m_site.UseKSCC);
        const StuChoice c = m_screens.chooseRow(rows, chooser);
        r.rowId = c.rowId;
        // A negative id means no row was picked, and the run stops without a refusal message.
        if (c.rowId < 0)
            return false;
        r.chosen = 0;
        r.rowSub = c.subject;
        r.rowCarType = c.carType;
        r.sequence = c.sequence;
        r.jfbj = c.jfbj;
        r.kscc = c.kscc;
        return true;
    }

    // No row found: with UseKSCC 1, or with AllowNoInfo other than "1" or "2", the candidate is
    // refused. "2" asks for the subject and car type; "1" offers only a subject-4 row with an
    // empty car type.
    if (m_site.UseKSCC == 1
        || (m_site.AllowNoInfo != QLatin1String("1") && m_site.AllowNoInfo != QLatin1String("2"))) {
        refuse(QStringLiteral("您没有预约"), QStringLiteral("您没有预约"));
        return false;
    }
    int result = -1;
    if (m_site.AllowNoInfo == QLatin1String("2")) {
        const WalkInChoice w = m_screens.askWalkInEx();
        result = w.result;
        r.newSub = w.subject;
        r.newCarType = w.carType;
    } else {
        result = m_screens.askWalkIn();
        r.newSub = 4;
        r.newCarType.clear();
    }
    // Any answer other than 1 stops the run without a message.
    if (result != 1)
        return false;
    // The GBK check runs only after the operator says yes, so the refusal matches what the server
    // would have given.
    if (!storable) {
        // As an insert the server refused, without a fault: nothing is wrong
        // with the kiosk.
        refuse(QStringLiteral("操作失败"), QStringLiteral("操作失败"));
        return false;
    }
    r.newRow = true;
    r.chosen = 1;
    r.sequence = 0;
    return true;
}

bool SortFlow::bookingCheck(Run &r)
{
    // CheckYY_NOT4 "1" clears the site code for subject 4, and an empty code skips the booking
    // check.
    QString code = m_cfg.siteCode(r.subject);
    if (r.subject == 4 && m_cfg.CheckYY_NOT4 == QLatin1String("1"))
        code.clear();
    // The booking service is asked only when CheckYY is "1" and JKXLH, QQLX and the site code are
    // all non-empty.
    if (m_cfg.CheckYY != QLatin1String("1") || m_cfg.CheckYY_JKXLH.isEmpty() || m_cfg.CheckYY_QQLX.isEmpty()
        || code.isEmpty())
        return true;
    QString result;
    vm::StuYYCheck(m_cfg.CheckYY_JKXLH, m_cfg.CheckYY_QQLX, code, r.req.number, QString(), QString::number(r.subject),
                   bookingAddress(), result);
    // Any other result text is shown and spoken as the reason for the refusal.
    if (result == QLatin1String("1"))
        return true;
    refuse(result, result);
    return false;
}

bool SortFlow::feeCheck(Run &r)
{
    // Applies only at fee steps 1 or 3 and only to subjects 1 to 3.
    if ((m_site.CheckFeeStep != 1 && m_site.CheckFeeStep != 3) || r.subject < 1 || r.subject > 3)
        return true;
    // A row counts as paid when JFBJ is above 1, or exactly 1 with AllowJFBJ1 nonzero. Example:
    // JFBJ 1 with AllowJFBJ1 0 goes on to the online query.
    if (!(r.jfbj < 1 || (r.jfbj == 1 && m_cfg.AllowJFBJ1 == 0)))
        return true;
    if (m_cfg.OnlineCheckJFBJ == 1) {
        bool paid = false;
        try {
            // The query may set jfbjWrite, which finalWrite then stores instead of the row's JFBJ.
            paid = vm::QueryFeeCheck(r.subject, r.req.number, r.jfbjWrite, feeAddress());
        } catch (const std::exception &) {
            paid = false;   // an unanswered or unreadable fee service counts as not paid
        }
        if (paid)
            return true;
    }
    refuse(QStringLiteral("您没有缴费"), QStringLiteral("您没有缴费"));
    // An unpaid candidate is always told so, but the run stops only when LimitSort is 1; otherwise
    // numbering goes on.
    if (m_site.LimitSort == 1) {
        r.rowId = -1;
        return false;
    }
    return true;
}

bool SortFlow::stationCheck(Run &r)
{
    // Subject 0 passes. Any other subject needs its Sub key to be "1", so subjects outside 1 to 4
    // get an empty key and are refused.
    if (r.subject <= 0 || m_cfg.subjectKey(r.subject) == QLatin1String("1"))
        return true;
    r.rowId = -1;
    const QString name = vm::subjectName(r.subject);
    refuse(QStringLiteral("请到") + name + QStringLiteral("排号区"), QStringLiteral("寝到") + name + QStringLiteral("牌号区"));
    return false;
}

bool SortFlow::routingCheck(Run &r)
{
    // Routing applies only to subjects 2 and 3 with car type C1 and no number yet.
    if ((r.subject != 2 && r.subject != 3) || r.carType != QLatin1String("C1") || r.sequence != 0)
        return true;
    vm::SqlParams params{{QStringLiteral("aTestSub"), r.subject},
                         {QStringLiteral("aCarType"), r.carType},
                         {QStringLiteral("aIDCardNum"), r.req.number}};
    if (!r.masked.isEmpty())
        params.append({QStringLiteral("aIDCardNumEX"), r.masked});
    {
        QSqlQuery q = m_conn.exec(r.masked.isEmpty() ? kMockPlain : kMockMasked, params);
        if (q.next()) {
            r.mockId = q.value(0).toInt();
            r.mockModel = q.value(1).toString();
        }
    }
    const int kioskModel = r.subject == 2 ? m_cfg.CarModel : m_cfg.CarModelEX;
    if (!r.mockModel.isEmpty()) {
        // A kiosk set to 2 (all) follows the mock list's model, and 0 or 1 is the kiosk's own.
        // Example: mock "1" at a kiosk set 0 gives SortCarModel 0 and sends him to the new-model
        // area.
        SortCarModel = kioskModel == 2 ? r.mockModel.toInt() : kioskModel;
        if ((r.mockModel == QLatin1String("0") && SortCarModel == 1)
            || (r.mockModel == QLatin1String("1") && SortCarModel == 0)) {
            const Area a = routingArea(r.subject, r.mockModel.toInt());
            refuse(a.shown, a.spoken);
            return false;
        }
        return true;
    }
    // Off the mock list, an all-model kiosk counts as model 0 when it looks up the quota.
    SortCarModel = kioskModel == 2 ? 0 : kioskModel;
    QSqlQuery q = m_conn.exec(kQuota, {{QStringLiteral("aCarModel"), SortCarModel},
                                       {QStringLiteral("aTestSub"), r.subject},
                                       {QStringLiteral("aCarType"), r.carType}});
    // No quota row for the model means no limit, and the candidate passes.
    if (!q.next())
        return true;
    r.quotaId = q.value(0).toInt();
    r.quotaFound = 1;
    if (q.value(1).toInt() < 1) {
        // A full quota sends him to the other model's area: kiosk model 1 sends him to the old
        // area and any other value to the new area.
        const Area a = routingArea(r.subject, SortCarModel == 1 ? 0 : 1);
        refuse(a.shown, a.spoken);
        return false;
    }
    return true;
}

bool SortFlow::insertNewRow(Run &r)
{
    // The name is the card's, else the found row's, else the typed name, so the new row matches
    // the row the lookup matched.
    const QString name = r.req.fromCard ? r.req.cardName() : (r.haveFoundRow ? r.foundName : r.req.typedName);
    // Looked for as the lookup found his rows: by name too where it used one.
    const bool byName = r.req.fromCard || r.haveFoundRow;
    const vm::IdCardCondition number = vm::idCardCondition(r.req.number);
    vm::SqlParams his = number.params;
    his << qMakePair(QStringLiteral("aTestSub"), QVariant(r.newSub));
    if (byName)
        his << qMakePair(QStringLiteral("aName"), QVariant(name));
    const QString look = kHisRowToday.arg(number.sql, byName ? kByName : QString()) + vm::personRowTail()
                         + QStringLiteral(" FOR UPDATE");
    try {
        // The slot is chosen before the transaction, and only when UseKSCC is 1; otherwise 0 is
        // stored.
        const int slot = m_site.UseKSCC == 1 ? vm::slotForNewRow(m_conn, r.kscc) : 0;
        // The lambda may run again after a lost race, so each pass opens its own transaction and
        // sets the result fields itself.
        vm::retryLostRace([&] {
            vm::Transaction tx(m_conn);
            QSqlQuery q = m_conn.exec(look, his);
            // Another kiosk's row of the same subject today is taken over and committed without
            // inserting a second one.
            if (q.next()) {
                r.rowId = q.value(0).toInt();
                r.sequence = q.value(1).toInt();
                r.jfbj = q.value(2).toInt();
                r.kscc = q.value(3).toInt();
                q.finish();
                tx.commit();
                return;
            }
            q.finish();
            m_conn.exec(kInsertRow, {{QStringLiteral("aName"), name},
                                     {QStringLiteral("aIDCardNum"), r.req.number},
                                     {QStringLiteral("aTestSub"), r.newSub},
                                     {QStringLiteral("aCarType"), r.newCarType},
                                     {QStringLiteral("aKSCC"), slot}});
            QSqlQuery last = m_conn.exec(kLastId);
            // -1 when the id cannot be read back, which stops the numbering and the final write.
            r.rowId = last.next() ? last.value(0).toInt() : -1;
            last.finish();
            tx.commit();
        });
        return true;
    } catch (const vm::DbError &e) {
        // After a database error, -1 keeps finalWrite from touching any row, and the candidate
        // sees a plain failure.
        r.rowId = -1;
        refuse(QStringLiteral("操作失败"), QStringLiteral("操作失败"));
        logFailure(kUnitSort, QStringLiteral("程序异常_1："), e.message());
        return false;
    }
}

bool SortFlow::chargeCheck(Run &r)
{
    QSqlQuery q = m_conn.exec(kChargeRead, {{QStringLiteral("aID"), r.rowId}});
    // If the row has vanished, the sequence is set to 0 and the run continues.
    if (!q.next()) {
        r.sequence = 0;
        return true;
    }
    r.sequence = q.value(0).toInt();
    // The row's own ChargeVerify and TestSub from the fresh read decide the check, not the values
    // from the lookup.
    if (awaitsChargeCheck(m_site, q.value(1).toInt(), q.value(2).toInt())) {
        refuse(kChargeFirstShown, kChargeFirstSpoken);
        return false;
    }
    return true;
}

void SortFlow::numberAndSlip(Run &r)
{
    if (r.rowId <= 0)
        return;
    // A row that already has a number shows its slip with result 1 and is not numbered again.
    if (r.sequence >= 1) {
        showSlip(r, 1);
        return;
    }
    NumberingHandover h;
    h.rowId = r.rowId;
    h.mockModel = r.mockModel;
    h.quotaFound = r.quotaFound;
    h.quotaId = r.quotaId;
    h.mockId = r.mockId;
    h.sortCarModel = SortCarModel;
    h.request = &r.req;
    NumberingResult result;
    // Manual entries, and card reads when FingerTimes is above 0, go through the numbering form;
    // other card reads are numbered directly, with their status and speech shown here.
    if (!r.req.fromCard || m_site.FingerTimes > 0) {
        result = m_screens.numberWithForm(h);
    } else {
        const QuickNumbering q = m_numbering.sortWithOutFinger(h);
        if (!q.status.isEmpty())
            m_screens.showStatus(q.status);
        if (!q.spoken.isEmpty())
            m_voice.speak(q.spoken, true);
        result = q.result;
    }
    // The numbering's row id replaces the run's; a value of 0 or below also stops the final write
    // in StuSort.
    r.rowId = result.rowId;
    if (result.result >= 0 && r.rowId > 0)
        showSlip(r, result.result);
}

// The slip builds the push from the row, so the full number as read is on the
// row before it opens.
void SortFlow::showSlip(Run &r, int result)
{
    finalWrite(r);
    m_screens.showSlip(r.rowId, result);
}

void SortFlow::finalWrite(Run &r)
{
    // Writes at most once per run, guarded by written, so the write before the slip and the one in
    // StuSort do not repeat. A row id of 0 or below writes nothing.
    if (r.rowId <= 0 || r.written)
        return;
    if (r.jfbjWrite == -2)
        r.jfbjWrite = r.jfbj;
    m_conn.exec(kFinalWrite, {{QStringLiteral("aIDCardNum"), r.req.number},
                              {QStringLiteral("aJFBJ"), r.jfbjWrite},
                              {QStringLiteral("aID"), r.rowId}});
    r.written = true;
}

} // namespace sorting
