/*
 * Decides whether the person presented at the verification gate may pass. Card, typed staff
 * number, finger id and TCP number all enter through TryVerify, which reconnects and runs
 * VerifyStudent: staff are checked first for card and keypad keys, then today's candidate row is
 * found, checked against the online booking and fee, and locked, judged and marked verified in one
 * transaction. An acceptance announces the pass, shows the student and opens the gate, unless the
 * repeat filter keeps a repeat silent. In card-first mode CardRead stores the matched number and
 * flag that FingerCapture and findCandidate read, and TryVerify clears the flag after each
 * attempt.
 */
#include "VerifyFlow.h"

#include "ErrorText.h"

#include "Gbk.h"
#include "IdLookup.h"
#include "MonthlyTableName.h"
#include "PersonRow.h"
#include "UnitDebugLog.h"

#include <QSqlQuery>

#include <tuple>

namespace verify {

namespace {
// A select without FROM always yields one row, and each setting is a limit-1 subquery, so an empty
// settings table gives null columns rather than no row.
const QString kShowQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName, "
    "(select CheckFeeStep from baseinfo_set limit 1) as CheckFeeStep, (select LimitPass from baseinfo_set limit 1) as "
    "LimitPass, (select VerifyType from baseinfo_set limit 1) as VerifyType");

// Sub maps TestSub 1 to 4 to a label and is null for any other value; CarTypeEX appends "(新)"
// whenever CarModel is not 0.
const QString kStudentQuery = QStringLiteral(
    "select *, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as CarTypeEX, (case when TestSub=1 then \"理论考试\" "
    "when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" when TestSub=4 then \"安全文明考试\" end) as Sub "
    "from student_info where ID=:aID");

// Rows marked deleted never match. Both employee queries bind the same parameter name, so the
// caller picks the statement and binds the key once.
const QString kEmployeeByIdCard = QStringLiteral(
    "select id, `Name`, IDCardNum, SubIDs, cast(1 as unsigned) as sType, \"工作人员\" as TypeStr from employee "
    "where IsDel=0 and IDCardNum=:aIDCardNum");
// Used for keypad keys: the typed number is compared with ICCardNum instead of IDCardNum.
const QString kEmployeeByICCard = QStringLiteral(
    "select id, `Name`, IDCardNum, SubIDs, cast(1 as unsigned) as sType, \"工作人员\" as TypeStr from employee "
    "where IsDel=0 and ICCardNum=:aIDCardNum");

// The trailing space matters because callers append "where ..." directly after it.
const QString kCandidateColumns = QStringLiteral(
    "select id, `Name`, IDCardNum, IDCardNumEX, TestSub, CarType, SortSequence, SignInSequence, JFBJ from student_info ");
// Card-first mode restricts the lookup to the row the card check found. The
// number is bound, never pasted into the text.
const QString kMatchedCondition = QStringLiteral(" and IDCardNum=:aMatchedIDCardNum");

// Only today's rows decide: a booking of another day under the other form of
// the number must not hide today's row.
const QString kToday = QStringLiteral(" and TestDate=CURRENT_DATE");

// The person's rows of today under either form of his number: of his lowest
// subject, his row.
const QString kTodayRow = QStringLiteral(
    "select id, IDCardNum, IDCardNumEX, TestSub, CarType, SortSequence, SignInSequence, HasVerify, JFBJ from "
    "student_info where `name`=:aName and %1 and TestDate=CURRENT_DATE order by testsub, %2 limit 1");
// %1 is the person-rows condition; only today's subject-4 row qualifies, for the hand-over from a
// verified subject 3.
const QString kHandOver = QStringLiteral(
    "select id, SortSequence, IDCardNumEX, JFBJ from student_info where `name`=:aName and %1 and "
    "TestDate=CURRENT_DATE and testsub=4");

// For Update holds the row lock until the transaction ends, so another transaction deciding the
// same row waits for this one.
const QString kLockRow = QStringLiteral("select * from student_info where id=:aID For Update");
const QString kSetVerified = QStringLiteral("Update student_info set HasVerify=1, VerifyTime=Now() where ID=:aID");
// Run only after a fault, once the transaction's scope has ended, to see whether this decision's
// write is on the row.
const QString kStillVerified =
    QStringLiteral("select id from student_info where ID=:aID and CanVerify=1 and HasVerify=1");

// A person booked twice today (full and masked number) is judged by his row of
// the subject the decision then takes.
const QString kCardQueued = QStringLiteral(
    "select id, IDCardNum, CanVerify, HasVerify, SortSequence, SignInSequence from student_info where "
    "TestDate=CURRENT_DATE and %1 order by TestSub, %2");

const QString kProgramName = QString::fromLatin1(kProgram);
const QString kUnitMain = QStringLiteral("UnitMain");

const QString kFailed = QStringLiteral("验证失败");
const QString kFailedMark = QStringLiteral("验证失败！");
const QString kRetry = QStringLiteral("验证失败，请重试！");
const QString kNoFee = QStringLiteral("您没有缴费");

// A missing or null column reads as an empty string here and as 0 in number().
QString text(const QSqlQuery &q, const char *column) { return q.value(QString::fromLatin1(column)).toString(); }
int number(const QSqlQuery &q, const char *column) { return q.value(QString::fromLatin1(column)).toInt(); }

// The queue state of a row that was not called yet: shown and spoken texts.
std::pair<QString, QString> waitingTexts(int sortSequence, int signInSequence)
{
    // Sort order is tested before sign-in, so an unnumbered row asks for a number even when signed
    // in. With sort 12 and sign-in 3 the texts are "12号请等候！" and its spoken form.
    if (sortSequence <= 0)
        return {QStringLiteral("请先排号！"), QStringLiteral("请先牌号！")};
    if (signInSequence <= 0)
        return {QStringLiteral("请先签到！"), QStringLiteral("请先签到！")};
    const QString n = QString::number(sortSequence);
    return {n + QStringLiteral("号请等候！"), n + QStringLiteral("号寝等候！")};
}
} // namespace

// Without a row the defaults stand: VerifyType 0, CheckFeeStep 0, LimitPass 1.
ShowInfo readShowInfo(vm::DbConnection &db)
{
    QSqlQuery q = db.exec(kShowQuery);
    ShowInfo info;
    if (!q.next())
        return info;
    info.svrTime = q.value(QStringLiteral("SvrTime")).toDateTime();
    const QString ground = text(q, "GroundName");
    // An empty site name gives an empty label rather than a bare greeting.
    info.siteLabel = ground.isEmpty() ? QString() : ground + QStringLiteral("欢迎您！");
    // A null or empty column leaves the default in place instead of turning it into 0.
    auto setting = [&](const char *column, int &target) {
        if (!text(q, column).isEmpty())
            target = number(q, column);
    };
    setting("VerifyType", info.site.VerifyType);
    setting("CheckFeeStep", info.site.CheckFeeStep);
    setting("LimitPass", info.site.LimitPass);
    return info;
}

// sqlText is set before each statement runs, so a caller that catches the throw logs the statement
// that failed.
StudentDisplay readStudentDisplay(vm::DbConnection &db, int id, QString &sqlText)
{
    sqlText = kStudentQuery;
    StudentDisplay s;
    QString photoTable;
    {
        QSqlQuery q = db.exec(kStudentQuery, {{QStringLiteral("aID"), id}});
        if (q.next()) {
            s.sequence = text(q, "SortSequence");
            s.name = text(q, "Name");
            s.idCardNum = text(q, "IDCardNum");
            s.sub = text(q, "Sub");
            s.carType = text(q, "CarTypeEX");
            photoTable = text(q, "PhotoTable");
        }
    }
    if (photoTable.isEmpty())
        return s;
    // The table name is pasted into the text, so it must pass the monthly photo-table name check
    // before the statement runs; sqlText already holds it for the log when the check throws.
    sqlText = QStringLiteral("select * from ") + photoTable + QStringLiteral(" where StuInfoID=:aID");
    if (!vm::isMonthlyTableName(photoTable, vm::MonthlyKind::Photo))
        throw vm::DbError(QStringLiteral("not a photo table: ") + photoTable);
    QSqlQuery q = db.exec(sqlText, {{QStringLiteral("aID"), id}});
    if (q.next()) {
        const QByteArray bytes = q.value(QStringLiteral("StuPhoto")).toByteArray();
        // An empty blob leaves the photo null; bytes that do not load as an image throw.
        if (!bytes.isEmpty() && !s.photo.loadFromData(bytes))
            throw vm::DbError(QStringLiteral("the stored photo is not an image"));
    }
    return s;
}

// The repeat filter and all three failure logs share the device clock; each failure log writes
// through debugLog under UnitMain.
VerifyFlow::VerifyFlow(vm::DbConnection &db, const VerifyConfig &cfg, const SiteSettings &site, VerifyDevices devices)
    : m_db(db)
    , m_cfg(cfg)
    , m_site(site)
    , m_dev(devices)
    , m_repeat(devices.clock)
    , m_tryFailures(devices.clock, [this](const QString &line) { debugLog(kUnitMain, line); })
    , m_lockFailures(devices.clock, [this](const QString &line) { debugLog(kUnitMain, line); })
    , m_queuedFailures(devices.clock, [this](const QString &line) { debugLog(kUnitMain, line); })
{
}

void VerifyFlow::say(const QString &shown, const QString &spoken, bool async)
{
    m_dev.screen.showStatus(shown);
    m_dev.voice.speak(spoken, async);
}

void VerifyFlow::debugLog(const QString &routine, const QString &text)
{
    vm::WriteDebugLog(this, kProgramName, routine, text);
}

void VerifyFlow::passed(vm::PersonKind kind, int id)
{
    m_repeat.shown();
    m_repeat.remember(kind, QString::number(id));
}

// result starts at "0" and only accept sets it to "1". Closing before opening gives every attempt
// a fresh connection. A fault shows the retry text, closes the connection and reaches
// m_tryFailures; a "1" that accept set before a later relay fault still comes back.
QString VerifyFlow::TryVerify(const QString &key, VerifySource source, const QString &cardName)
{
    QString result = QStringLiteral("0");
    m_repeatKeptSilent = false;
    m_db.close();
    try {
        m_db.open();
        VerifyStudent(key, source, cardName, result);
        m_tryFailures.success();
    } catch (const std::exception &e) {
        m_dev.screen.showStatus(kRetry);
        m_db.close();
        m_tryFailures.failure(QStringLiteral("程序异常_8：") + errorText(e));
    }
    // The flag is cleared after every attempt, so in card-first mode each finger needs a new card
    // check.
    m_dev.screen.tryVerifyEnded();
    m_cardMatched = false;
    return result;
}

// m_repeatKeptSilent is reset at the start of TryVerify, so the flag describes this call only.
TcpVerdict VerifyFlow::VerifyOverTcp(const QString &number)
{
    const QString result = TryVerify(number, VerifySource::Tcp);
    return {result, m_repeatKeptSilent};
}

void VerifyFlow::VerifyStudent(const QString &key, VerifySource source, const QString &cardName, QString &result)
{
    // Card and keypad keys are tried as staff first; a keypad key never reaches the candidate
    // path, whether or not it matched an employee.
    if (source == VerifySource::Card || source == VerifySource::Keypad) {
        if (CheckEmployee(key, source) || source == VerifySource::Keypad)
            return;
    }
    const std::optional<Candidate> found = findCandidate(key, source, cardName);
    if (!found)
        return;
    const Candidate c = *found;
    // Short-circuit order: the fee is not checked once the booking was refused.
    if (bookingRefused(key, source, c) || feeStops(c))
        return;

    QString shown, spoken, logText;
    verifyLocked(key, c, shown, spoken, logText);
    // A non-empty shown text is a refusal; verifyLocked leaves it empty only when its write was
    // committed or still stands after a fault.
    if (!shown.isEmpty()) {
        if (logText.isEmpty())
            logText = shown;
        if (source == VerifySource::Tcp)
            m_dev.log.AddLog(QStringLiteral("错误信息: ") + logText);
        say(shown, spoken);
        return;
    }
    accept(c.id, result);
}

// The key's meaning depends on the source. Card matches name and number, Tcp matches the number
// only, and Finger binds the student_info id as aIDCardNum. Card-first mode adds the matched
// number for Card and Finger, but not for Tcp.
std::optional<VerifyFlow::Candidate> VerifyFlow::findCandidate(const QString &key, VerifySource source,
                                                               const QString &cardName)
{
    const vm::IdCardCondition card = vm::idCardCondition(key);
    const QString condition = m_site.VerifyType == 1 ? kMatchedCondition : QString();
    const QString idMatch = QStringLiteral(" and ") + card.sql + kToday + vm::personRowTail();
    QString sql;
    switch (source) {
    case VerifySource::Card:
        sql = kCandidateColumns + QStringLiteral("where `name`=:aName ") + condition + idMatch;
        break;
    case VerifySource::Tcp:
        sql = kCandidateColumns + QStringLiteral("where ") + card.sql + kToday + vm::personRowTail();
        break;
    case VerifySource::Finger:
        sql = kCandidateColumns + QStringLiteral("where id=:aIDCardNum ") + condition;
        break;
    case VerifySource::Keypad:
        return std::nullopt;
    }
    // A number the server's GBK cannot hold is on no row (and cannot be compared).
    if (!vm::fitsServerGbk(key)) {
        say(kFailed, kFailed);
        return std::nullopt;
    }
    QString name;
    vm::IdCardCondition his = card;
    {
        vm::SqlParams params{{QStringLiteral("aName"), cardName},
                             {QStringLiteral("aMatchedIDCardNum"), m_matchedIDCardNum}};
        if (source == VerifySource::Finger)
            params.append({QStringLiteral("aIDCardNum"), key});
        else
            params += card.params;
        QSqlQuery q = m_db.exec(sql, params);
        if (!q.next()) {
            say(kFailed, kFailed);
            return std::nullopt;
        }
        name = text(q, "Name");
        // A finger leads to the row it was filed with; from it the shared rule
        // of one person's rows finds his other rows, a masked-only row
        // included, as a card finds them.
        if (source == VerifySource::Finger)
            his = vm::personRowsCondition(text(q, "IDCardNum"), text(q, "IDCardNumEX"), name);
    }

    vm::SqlParams person = his.params;
    person.append({QStringLiteral("aName"), name});
    Candidate c;
    {
        // personRowOrder decides among rows of the same lowest subject; limit 1 keeps the first.
        QSqlQuery q = m_db.exec(kTodayRow.arg(his.sql, vm::personRowOrder()), person);
        if (!q.next()) {
            say(kFailed, kFailed);
            return std::nullopt;
        }
        c.id = number(q, "id");
        c.subject = number(q, "TestSub");
        c.hasVerify = number(q, "HasVerify");
        c.jfbj = number(q, "JFBJ");
        c.idCardNumEX = text(q, "IDCardNumEX");
    }
    // A candidate who passed subject 3 today and holds a numbered subject-4 row
    // goes on to subject 4.
    if (c.subject == 3 && c.hasVerify == 1) {
        QSqlQuery q = m_db.exec(kHandOver.arg(his.sql) + vm::personRowTail(), person);
        // Only a subject-4 row that already has a queue number takes over; otherwise the candidate
        // stays on his verified subject-3 row.
        if (q.next() && number(q, "SortSequence") > 0) {
            c.id = number(q, "id");
            c.jfbj = number(q, "JFBJ");
            c.idCardNumEX = text(q, "IDCardNumEX");
            c.subject = 4;
        }
    }
    return c;
}

// Checked only when CheckYY is "1", both service settings are set and the subject has an exam site
// code; any other case lets the candidate on.
bool VerifyFlow::bookingRefused(const QString &key, VerifySource source, const Candidate &c)
{
    const QString code = m_cfg.examSiteCode(c.subject);
    if (m_cfg.CheckYY != QLatin1String("1") || m_cfg.CheckYY_JKXLH.isEmpty() || m_cfg.CheckYY_QQLX.isEmpty()
        || code.isEmpty())
        return false;
    // A finger's key is a row id, so the row's IDCardNumEX is sent instead.
    const QString number = source == VerifySource::Finger ? c.idCardNumEX : key;
    const QString message = m_dev.web.booking(m_cfg.CheckYY_JKXLH, m_cfg.CheckYY_QQLX, code, number,
                                              QString::number(c.subject), m_cfg.CheckYY_UseDef);
    if (message == QLatin1String("1"))
        return false;
    say(message, message);
    return true;
}

// Only for CheckFeeStep 2 or 3, a row not marked paid (JFBJ 0) and subjects below 4. feePaid may
// throw, which ends the attempt in TryVerify.
bool VerifyFlow::feeStops(const Candidate &c)
{
    if ((m_site.CheckFeeStep != 2 && m_site.CheckFeeStep != 3) || c.jfbj != 0 || c.subject >= 4)
        return false;
    const bool paid = m_cfg.OnlineCheckJFBJ == 1 && m_dev.web.feePaid(c.subject, c.idCardNumEX);
    if (paid)
        return false;
    say(kNoFee, kNoFee);
    // The warning is always said, but only LimitPass 1 stops the candidate: with CheckFeeStep 3,
    // JFBJ 0, subject 2 and LimitPass 0, "您没有缴费" is said and the verification goes on.
    return m_site.LimitPass == 1;
}

void VerifyFlow::verifyLocked(const QString &key, const Candidate &c, QString &shown, QString &spoken,
                              QString &logText)
{
    QString logKey = key;
    bool reachedWrite = false;
    try {
        vm::Transaction tx(m_db);
        QSqlQuery q = m_db.exec(kLockRow, {{QStringLiteral("aID"), c.id}});
        if (!q.next()) {
            shown = spoken = kFailedMark;
            logText = key + QStringLiteral("：考生信息不存在");
            return;   // rolled back by the scope
        }
        const int subject = number(q, "TestSub");
        const int carModel = number(q, "CarModel");
        const QString carType = text(q, "CarType");
        // From here the log names the row's number rather than the key, which for a finger is a
        // row id.
        logKey = text(q, "IDCardNum");
        if (!m_cfg.admits(subject)) {
            static const QString places[] = {QString(), QStringLiteral("请到理论考试考区！"),
                                             QStringLiteral("请到科目二考区！"), QStringLiteral("请到科目三考区！"),
                                             QStringLiteral("请到安全文明考区！")};
            // A subject outside 1 to 4 has no place text and gets the failure mark.
            shown = spoken = subject >= 1 && subject <= 4 ? places[subject] : kFailedMark;
        } else if (number(q, "CanVerify") == 0) {
            std::tie(shown, spoken) = waitingTexts(number(q, "SortSequence"), number(q, "SignInSequence"));
        } else if (subject == 2 && carType == QLatin1String("C1") && m_cfg.CarModel != 2 && carModel != m_cfg.CarModel) {
            if (m_cfg.CarModel == 1)
                shown = QStringLiteral("请到老捷达考区"), spoken = QStringLiteral("寝到老捷达考区");
            else
                shown = QStringLiteral("请到新捷达考区"), spoken = QStringLiteral("寝到新捷达考区");
        } else if (subject == 3 && carType == QLatin1String("C1") && m_cfg.CarModelEX != 2
                   && carModel != m_cfg.CarModelEX) {
            if (m_cfg.CarModelEX == 1)
                shown = QStringLiteral("请到老桑塔纳考区"), spoken = QStringLiteral("寝到老桑塔纳考区");
            else
                shown = QStringLiteral("请到新桑塔纳考区"), spoken = QStringLiteral("寝到新桑塔纳考区");
        } else {
            // An already verified row is not written again but is still committed and accepted.
            const bool verified = number(q, "HasVerify") != 0;
            // The locking query's result is released before the update runs on the same
            // connection.
            q.finish();
            if (!verified)
                m_db.exec(kSetVerified, {{QStringLiteral("aID"), c.id}});
            // Set before commit, so a commit that throws still leads to the check of whether the
            // write stands.
            reachedWrite = true;
            tx.commit();
        }
        logText = logKey + QStringLiteral("：") + shown;
        m_lockFailures.success();
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        m_lockFailures.failure(QStringLiteral("程序异常_7：") + error);
        // Only this decision's own write may stand, and only when the row shows
        // it: a fault before the write (a lock that timed out) means this gate's
        // checks never ran, whatever another gate made of the row.
        bool stands = false;
        // The check runs after the transaction scope has ended; when the row shows the write,
        // shown stays empty and the candidate is accepted.
        if (reachedWrite) {
            QSqlQuery check = m_db.exec(kStillVerified, {{QStringLiteral("aID"), c.id}});
            stands = check.next();
        }
        if (!stands)
            shown = spoken = kFailedMark;
        logText = logKey + QStringLiteral("：") + error;
    }
}

void VerifyFlow::accept(int id, QString &result)
{
    // Set before the repeat check, so a repeat kept silent also answers "1".
    result = QStringLiteral("1");
    // A repeat within the filter's window is remembered again and flagged, and nothing is shown,
    // spoken or opened for it.
    if (!m_repeat.accepts(vm::PersonKind::Candidate, QString::number(id))) {
        m_repeat.remember(vm::PersonKind::Candidate, QString::number(id));
        m_repeatKeptSilent = true;
        return;
    }
    // The verification is written and the answer stays "1". A display, a
    // controller or a turnstile that fails from here on is logged and the
    // success stands; a relay frame that fails is TryVerify's failure.
    announcePass(QStringLiteral("祝您考试成功！"), QStringLiteral("祝您成功"));
    // Order: the pass is announced, the student shown and the gate opened, and only then does
    // passed start the repeat window.
    InitStuInfoEX(id);
    OpenGate(id, vm::PersonKind::Candidate);
    passed(vm::PersonKind::Candidate, id);
}

void VerifyFlow::announcePass(const QString &shown, const QString &spoken)
{
    // A relay whose frame cannot even be formed lets nobody through: no pass is
    // announced for it.
    m_dev.gate.checkOpening();
    say(shown, spoken);
}

// Returns true when the key belongs to an employee, whether he passed or was refused; false hands
// a card key on to the candidate path.
bool VerifyFlow::CheckEmployee(const QString &key, VerifySource source)
{
    m_dev.screen.clearStudent();
    // A key outside the server's GBK is never looked up, so a card goes on to findCandidate, which
    // then says the failure.
    if (!vm::fitsServerGbk(key))
        return false;
    int id = 0;
    QString name, subIds;
    {
        QSqlQuery q = m_db.exec(source == VerifySource::Keypad ? kEmployeeByICCard : kEmployeeByIdCard,
                                {{QStringLiteral("aIDCardNum"), key}});
        if (!q.next())
            return false;
        id = number(q, "id");
        name = text(q, "Name");
        subIds = text(q, "SubIDs");
    }
    bool admitted = false;
    // SubIDs is searched for the digit of each subject the gate admits; with SubIDs "23" and a
    // gate admitting subject 3, k 3 admits.
    for (int k = 1; k <= 4 && !admitted; ++k)
        admitted = m_cfg.admits(k) && subIds.contains(QChar(u'0' + k));
    if (!admitted) {
        say(kFailed, kFailed);
        return true;
    }
    if (!m_repeat.accepts(vm::PersonKind::Staff, QString::number(id))) {
        m_repeat.remember(vm::PersonKind::Staff, QString::number(id));
        return true;
    }
    announcePass(name + QStringLiteral("，请通行！"), QStringLiteral("请通行"));
    OpenGate(id, vm::PersonKind::Staff);
    passed(vm::PersonKind::Staff, id);
    return true;
}

void VerifyFlow::OpenGate(int id, vm::PersonKind kind)
{
    // A gate that is not ready is logged to the day log for candidates only; staff pass without a
    // log line.
    if (!m_dev.gate.ready()) {
        if (kind == vm::PersonKind::Candidate)
            m_dev.log.AddLog(QStringLiteral("闸机端口未连接成功：") + QString::number(id));
        return;
    }
    // A controller's or turnstile's fault is the gate's, not the verification's:
    // logged. A relay frame that fails is thrown on to TryVerify.
    const std::optional<QString> fault = m_dev.gate.open();
    if (!fault)
        return;
    // Candidate faults go to the day log and staff faults to the debug log; neither undoes the
    // pass.
    if (kind == vm::PersonKind::Candidate)
        m_dev.log.AddLog(QStringLiteral("开闸异常: ") + QString::number(id) + QStringLiteral(", ") + *fault);
    else
        debugLog(kUnitMain, QStringLiteral("程序异常：") + *fault);
}

// Display faults are caught and logged with the failing statement, so they never undo an
// acceptance already written.
void VerifyFlow::InitStuInfoEX(int id)
{
    QString sqlText;
    try {
        m_dev.screen.cancelCapture();
        m_dev.screen.showStudent(readStudentDisplay(m_db, id, sqlText));
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("InitStuInfoEX"), QStringLiteral("初始化学员信息异常: ") + QString::number(id)
                                                      + QStringLiteral(", ") + errorText(e) + QStringLiteral("; ")
                                                      + sqlText);
    }
}

bool VerifyFlow::CheckCardQueued(const QString &IDNumber)
{
    // Cleared first, so a failed check leaves no number from an earlier card for findCandidate to
    // bind.
    m_matchedIDCardNum.clear();
    const vm::IdCardCondition card = vm::idCardCondition(IDNumber);
    QString shown, spoken;
    try {
        // Rows come ordered by subject and personRowOrder, so the first row decides; its number is
        // stored even when it is not yet callable.
        QSqlQuery q = m_db.exec(kCardQueued.arg(card.sql, vm::personRowOrder()), card.params);
        m_queuedFailures.success();
        if (!q.next()) {
            shown = spoken = kFailedMark;
        } else {
            m_matchedIDCardNum = text(q, "IDCardNum");
            if (number(q, "CanVerify") != 0)
                return true;
            std::tie(shown, spoken) = waitingTexts(number(q, "SortSequence"), number(q, "SignInSequence"));
        }
    } catch (const std::exception &e) {
        shown = spoken = kFailedMark;
        m_queuedFailures.failure(QStringLiteral("程序异常_6：") + errorText(e));
    }
    say(shown, spoken);
    return false;
}

// VerifyType 0 verifies with the card at once; any other type only runs the card-first check and,
// on a match, prompts for the finger.
void VerifyFlow::CardRead(const QString &number, const QString &name)
{
    m_matchedIDCardNum.clear();
    m_cardMatched = false;
    m_dev.screen.clearStudent();
    if (m_site.VerifyType != 0) {
        m_cardMatched = CheckCardQueued(number);
        if (m_cardMatched)
            m_dev.voice.speak(QStringLiteral("请按指纹"), true);
        return;
    }
    TryVerify(number, VerifySource::Card, name);
}

void VerifyFlow::FingerCapture(const std::optional<QString> &stuInfoId)
{
    // Only VerifyType 1 needs a matched card first; a finger id under types other than 0 and 1
    // starts no verification.
    const bool awaitingCard = m_site.VerifyType == 1 && !m_cardMatched;
    if (awaitingCard) {
        m_dev.screen.showStatus(QStringLiteral("请刷二代身份证！"));
        m_dev.voice.speak(QStringLiteral("请刷身奋证"), false);
        return;
    }
    if (!stuInfoId) {
        say(kFailedMark, kFailed);
        return;
    }
    if (m_site.VerifyType == 0 || m_site.VerifyType == 1) {
        m_dev.screen.clearStudent();
        TryVerify(*stuInfoId, VerifySource::Finger);
    }
}

} // namespace verify
