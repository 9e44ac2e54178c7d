#include "SignInFlow.h"

#include "SignInConfig.h"

#include "DayCounter.h"
#include "FingerCache.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "MonthlyTableName.h"
#include "PersonRow.h"
#include "UnitDebugLog.h"

#include <QDateTime>
#include <QSqlQuery>

namespace signin {

namespace {
const QString kShowQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName, "
    "(select VerifyType from baseinfo_set limit 1) as VerifyType");
const QString kVerifyType = QStringLiteral("select VerifyType from baseinfo_set limit 1");

const QString kQueued = QStringLiteral(
    "select id, IDCardNum, TestSub, CarType, SortSequence, SignInSequence from student_info where TestDate=CURRENT_DATE and ");

const QString kRowById = QStringLiteral(
    "select id, `Name`, IDCardNum, IDCardNumEX, TestSub, CarType, SortSequence, SignInSequence from student_info where "
    "id=:aIDCardNum ");
// The card-first restriction: only the number the card check found.
const QString kAndMatched = QStringLiteral(" and IDCardNum=:aMatchedIDCardNum");
// Only today's rows of the card: a booking of another day, imported earlier
// under the other form of the number, must not hide today's row.
const QString kRowByName = QStringLiteral(
    "select id, `Name`, IDCardNum, IDCardNumEX, TestSub, CarType, SortSequence, SignInSequence from student_info where "
    "`name`=:aName and TestDate=CURRENT_DATE ");

// The person's rows of today under either form of his number: of his lowest
// subject, his row.
const QString kTodayRow = QStringLiteral(
    "select id, IDCardNum, TestSub, CarType, SortSequence, SignInSequence, HasVerify, CarModel from student_info "
    "where `name`=:aName and %1 and TestDate=CURRENT_DATE order by testsub, %2 limit 1");
const QString kHandOver = QStringLiteral(
    "select id, SortSequence from student_info where `name`=:aName and %1 "
    "and TestDate=CURRENT_DATE and testsub=4");

const QString kLockRow = QStringLiteral("select * from student_info where id=:aID For Update");
// The row as it stands before the lock, to know the counter group it will draw from.
const QString kRowGroup = QStringLiteral(
    "select TestSub, CarType, CarModel, SortSequence, SignInSequence from student_info where id=:aID");
const QString kWriteSignIn = QStringLiteral(
    "update student_info set SignInSequence=:aSequence, SingnInTime=Now() where id=:aID");

const QString kStudentView = QStringLiteral(
    "select *, (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" "
    "when TestSub=4 then \"安全文明考试\" end) as Sub from student_info where ID=:aID");

const QString kNotFound = QStringLiteral("验证失败");
const QString kNoQueueShown = QStringLiteral("请先排号！");
const QString kNoQueueSpoken = QStringLiteral("请先牌号！");
const QString kSuccessShown = QStringLiteral("验证成功！");
const QString kSuccessSpoken = QStringLiteral("验证成功");
const QString kPressFinger = QStringLiteral("请按指纹");
const QString kCardFirstShown = QStringLiteral("请刷二代身份证！");
const QString kCardFirstSpoken = QStringLiteral("请刷身奋证");
const QString kWelcome = QStringLiteral("欢迎您！");

QString field(const QSqlQuery &q, const char *name) { return q.value(QLatin1String(name)).toString(); }
int intField(const QSqlQuery &q, const char *name) { return q.value(QLatin1String(name)).toInt(); }

vm::CounterGroup counterGroup(const QSqlQuery &row)
{
    vm::CounterGroup group;
    group.testSub = intField(row, "TestSub");
    group.carType = field(row, "CarType");
    group.carModel = intField(row, "CarModel");
    return group;
}

// Creates, before the drawing transaction, the counter row of the group that a
// row about to be signed in draws from. Should the row change group before it
// is locked, the draw still creates the counter row it needs, only not
// outside the transaction.
void prepareCounter(vm::DbConnection &conn, int id)
{
    QSqlQuery row = conn.exec(kRowGroup, {{QStringLiteral("aID"), id}});
    if (!row.next() || intField(row, "SignInSequence") >= 1 || intField(row, "SortSequence") < 1)
        return;
    const vm::CounterGroup group = counterGroup(row);
    row.finish();
    vm::ensureSignInRow(conn, group);
}

// The column as the station takes it: a number when it holds text, else 0.
int verifyTypeOf(const QVariant &column)
{
    const QString type = column.toString();
    return type.isEmpty() ? 0 : type.toInt();
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const vm::DbError *>(&e))
        return db->message();
    if (const auto *gate = dynamic_cast<const vm::GateDeviceError *>(&e))
        return gate->message();
    return QString::fromLocal8Bit(e.what());
}

// A message of the sign-in: shown, spoken asynchronously.
void say(Outcome &out, const QString &shown, const QString &spoken)
{
    out.status = shown;
    out.spoken.append({spoken, false});
}
} // namespace

SignInFlow::SignInFlow(vm::DbConnection &conn, const vm::TickClock &clock)
    : m_conn(conn)
    , m_filter(clock)
    , m_relayFailures(clock,
                      [this](const QString &line) {
                          vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("SendMSCommFrame"), line);
                      })
{
}

ShowResult SignInFlow::FormShow(vm::FingerCache *cache)
{
    ShowResult r;
    r.prompt = kPromptAny;
    try {
        m_conn.open();
        QSqlQuery q = m_conn.exec(kShowQuery);
        if (!q.next())
            throw vm::DbError(QStringLiteral("no server time"));
        const QString ground = field(q, "GroundName");
        r.siteLabel = ground.isEmpty() ? QString() : ground + kWelcome;
        m_verifyType = verifyTypeOf(q.value(QStringLiteral("VerifyType")));
        r.prompt = promptText();
        const QDateTime svrTime = q.value(QStringLiteral("SvrTime")).toDateTime();
        q.finish();
        if (cache)
            cache->InitFingerTable(m_conn, svrTime);
    } catch (const std::exception &) {
        r.status = kNetworkFault;
    }
    return r;
}

std::optional<QString> SignInFlow::ReadVerifyType()
{
    try {
        m_verifyType = verifyTypeOf(m_conn.scalar(kVerifyType));
        return promptText();
    } catch (const std::exception &) {
        m_conn.close();
        return std::nullopt;
    }
}

QString SignInFlow::promptText() const { return m_verifyType == 1 ? kPromptCardFirst : kPromptAny; }

bool SignInFlow::modeKnown(Outcome &out)
{
    if (m_verifyType)
        return true;
    out.prompt = ReadVerifyType();
    if (m_verifyType)
        return true;
    // As a sign-in whose reconnect fails.
    out.status = kVerifyFailed;
    return false;
}

Outcome SignInFlow::onCard(const QString &number, const QString &name)
{
    Outcome out;
    m_matchedIdCardNum.clear();
    m_cardMatched = false;
    out.clearStudent = true;
    if (!modeKnown(out))
        return out;
    if (m_verifyType == 0) {
        attempt(number, Source::Card, name, out);
        return out;
    }
    m_cardMatched = CheckCardQueued(number, out);
    if (m_cardMatched) {
        out.spoken.append({kPressFinger, false});
        out.cancelCapture = true;
    }
    return out;
}

Outcome SignInFlow::onFinger(const std::optional<QString> &stuInfoId)
{
    Outcome out;
    if (!modeKnown(out))
        return out;
    const bool cardFirst = m_verifyType == 1;
    if (stuInfoId) {
        if (m_verifyType == 0 || (cardFirst && m_cardMatched)) {
            out.clearStudent = true;
            attempt(*stuInfoId, Source::Finger, {}, out);
        } else if (cardFirst) {
            out.status = kCardFirstShown;
            out.spoken.append({kCardFirstSpoken, true});
        }
        return out;
    }
    if (cardFirst && !m_cardMatched) {
        out.status = kCardFirstShown;
        out.spoken.append({kCardFirstSpoken, true});
    } else {
        out.status = kVerifyFailed;
        out.spoken.append({kNotFound, true});
    }
    return out;
}

Outcome SignInFlow::TrySignIn(const QString &key, Source source, const QString &cardName)
{
    Outcome out;
    attempt(key, source, cardName, out);
    return out;
}

void SignInFlow::attempt(const QString &key, Source source, const QString &cardName, Outcome &out)
{
    try {
        m_conn.close();
        m_conn.open();
        SignIn(key, source, cardName, out);
    } catch (const std::exception &) {
        out.status = kVerifyFailed;
        m_conn.close();
    }
    m_cardMatched = false;
}

bool SignInFlow::CheckCardQueued(const QString &number, Outcome &out)
{
    m_matchedIdCardNum.clear();
    const vm::IdCardCondition cond = vm::idCardCondition(number);
    try {
        // A number the table's GBK cannot hold is on no row; the server would
        // refuse the comparison.
        QSqlQuery q;
        if (vm::fitsServerGbk(number))
            q = m_conn.exec(kQueued + cond.sql + QStringLiteral(" order by TestSub, ") + vm::personRowOrder(),
                            cond.params);
        if (!q.isActive() || !q.next()) {
            say(out, kVerifyFailed, kVerifyFailed);
            return false;
        }
        m_matchedIdCardNum = field(q, "IDCardNum");
        if (intField(q, "SignInSequence") > 0 || intField(q, "SortSequence") > 0)
            return true;
        say(out, kNoQueueShown, kNoQueueSpoken);
    } catch (const std::exception &) {
        say(out, kVerifyFailed, kVerifyFailed);
    }
    return false;
}

std::optional<int> SignInFlow::rowToSignIn(const QString &key, Source source, const QString &cardName)
{
    QSqlQuery q;
    if (source == Source::Finger) {
        bool isId = false;
        const int id = key.toInt(&isId);
        if (!isId)
            return std::nullopt;
        vm::SqlParams params{{QStringLiteral("aIDCardNum"), id}};
        QString sql = kRowById;
        if (m_verifyType == 1) {
            sql += kAndMatched;
            params.append({QStringLiteral("aMatchedIDCardNum"), m_matchedIdCardNum});
        }
        q = m_conn.exec(sql, params);
    } else {
        if (!vm::fitsServerGbk(key) || !vm::fitsServerGbk(cardName))
            return std::nullopt;
        const vm::IdCardCondition cond = vm::idCardCondition(key);
        vm::SqlParams params{{QStringLiteral("aName"), cardName}};
        params += cond.params;
        q = m_conn.exec(kRowByName + QStringLiteral(" and ") + cond.sql + vm::personRowTail(), params);
    }
    if (!q.next())
        return std::nullopt;
    // A finger leads to the row it was filed with; from it the shared rule of
    // one person's rows finds his other rows, a masked-only row included, as a
    // card finds them.
    const vm::IdCardCondition number =
        source == Source::Card
            ? vm::idCardCondition(key)
            : vm::personRowsCondition(field(q, "IDCardNum"), field(q, "IDCardNumEX"), field(q, "Name"));
    vm::SqlParams person = number.params;
    person.append({QStringLiteral("aName"), field(q, "Name")});
    q.finish();

    QSqlQuery today = m_conn.exec(kTodayRow.arg(number.sql, vm::personRowOrder()), person);
    if (!today.next())
        return std::nullopt;
    int id = intField(today, "id");
    const bool handOver = intField(today, "TestSub") == 3 && intField(today, "HasVerify") == 1;
    today.finish();
    if (handOver) {
        // A verified subject-3 candidate goes on to his subject-4 row, once it is numbered.
        QSqlQuery four = m_conn.exec(kHandOver.arg(number.sql) + vm::personRowTail(), person);
        if (four.next() && intField(four, "SortSequence") > 0)
            id = intField(four, "id");
    }
    return id;
}

SignInFlow::Result SignInFlow::signInLocked(int id, QString &shown, QString &spoken)
{
    try {
        // A deadlock with another program's transaction was rolled back whole
        // and runs again.
        return vm::retryLostRace([&]() -> Result {
            prepareCounter(m_conn, id);
            vm::Transaction tx(m_conn);
            QSqlQuery row = m_conn.exec(kLockRow, {{QStringLiteral("aID"), id}});
            if (!row.next()) {
                shown = spoken = kVerifyFailed;
                return Result::Refused;   // rolled back by tx
            }
            const int signInSequence = intField(row, "SignInSequence");
            const int sortSequence = intField(row, "SortSequence");
            const vm::CounterGroup group = counterGroup(row);
            row.finish();
            if (signInSequence >= 1) {
                tx.commit();
                return Result::Success;
            }
            if (sortSequence < 1) {
                tx.commit();
                shown = kNoQueueShown;
                spoken = kNoQueueSpoken;
                return Result::Refused;
            }
            const int number = vm::nextSignInNumberLocked(m_conn, group);
            // A counter that cannot give a number above 0 is a failed draw: nothing of
            // it may be stored, and the candidate must not be told he is signed in.
            if (number < 1)
                throw vm::DbError(QStringLiteral("no sign-in number drawn"));
            m_conn.exec(kWriteSignIn, {{QStringLiteral("aSequence"), number}, {QStringLiteral("aID"), id}});
            tx.commit();
            return Result::Success;
        });
    } catch (const std::exception &) {
        shown = spoken = kVerifyFailed;
        return Result::Refused;
    }
}

void SignInFlow::SignIn(const QString &key, Source source, const QString &cardName, Outcome &out)
{
    const std::optional<int> id = rowToSignIn(key, source, cardName);
    if (!id) {
        say(out, kNotFound, kNotFound);
        return;
    }
    QString shown, spoken;
    if (signInLocked(*id, shown, spoken) == Result::Refused) {
        say(out, shown, spoken);
        return;
    }
    success(*id, out);
}

// The sign-in is committed. A display that fails is logged and the candidate
// still passes; a relay that gets no frame lets nobody through, so the
// station says the sign-in failed rather than send him to a closed gate.
void SignInFlow::success(int id, Outcome &out)
{
    const QString person = QString::number(id);
    if (m_filter.accepts(vm::PersonKind::Candidate, person)) {
        std::optional<StudentView> student;
        try {
            student = ShowStudentInfo(id);
        } catch (const std::exception &e) {
            logFault(QStringLiteral("ShowStudentInfo"), e);
        }
        if (m_relay)
            pulseRelay();
        say(out, kSuccessShown, kSuccessSpoken);
        out.student = student;
        out.gatePulsed = m_relay != nullptr;
        m_filter.shown();
    }
    m_filter.remember(vm::PersonKind::Candidate, person);
    m_lastPassId = id;
}

void SignInFlow::pulseRelay()
{
    try {
        m_relay->send();
        m_relayFailures.success();
    } catch (const std::exception &e) {
        m_relayFailures.failure(QStringLiteral("程序异常：") + errorText(e));
        throw;
    }
}

StudentView SignInFlow::ShowStudentInfo(int id)
{
    StudentView v;
    QSqlQuery q = m_conn.exec(kStudentView, {{QStringLiteral("aID"), id}});
    if (!q.next())
        return v;
    v.sequence = field(q, "SortSequence");
    v.name = field(q, "Name");
    v.idCardNum = field(q, "IDCardNum");
    v.sub = field(q, "Sub");
    v.carType = field(q, "CarType");
    const QString photoTable = field(q, "PhotoTable");
    q.finish();
    if (photoTable.isEmpty())
        return v;
    try {
        v.photo = readPhoto(photoTable, id);
    } catch (const std::exception &e) {
        logFault(QStringLiteral("ShowStudentInfo"), e);
    }
    return v;
}

QImage SignInFlow::readPhoto(const QString &photoTable, int id)
{
    QImage photo;
    // The name comes from the row: only a monthly photo table is ever put into a statement.
    if (!vm::isMonthlyTableName(photoTable, vm::MonthlyKind::Photo))
        throw vm::DbError(QStringLiteral("not a photo table: ") + photoTable);
    QSqlQuery p = m_conn.exec(QStringLiteral("select * from ") + photoTable + QStringLiteral(" where StuInfoID=:aID"),
                              {{QStringLiteral("aID"), id}});
    if (!p.next())
        return photo;
    const QByteArray bytes = p.value(QStringLiteral("StuPhoto")).toByteArray();
    if (!bytes.isEmpty() && !photo.loadFromData(bytes))
        throw vm::DbError(QStringLiteral("the stored photo is no picture"));
    return photo;
}

void SignInFlow::logFault(const QString &routine, const std::exception &e) const
{
    vm::WriteDebugLog(this, QString::fromLatin1(kProgram), routine, QStringLiteral("程序异常：") + errorText(e));
}

} // namespace signin
