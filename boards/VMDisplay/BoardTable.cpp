/*
 * Builds the candidate query and drives the board table's refresh. Each TimerPaintTimer tick takes
 * the pending call from CallState. When a call was raised or the previous set of rows is used up,
 * requery fetches rows again over a connection made for that tick. The tick then hands out the
 * next page of rows and renders them through CallTableDrawer into the tick's image. Fetched rows
 * stay in m_rows and are paged across ticks by m_rowsDrawn, and m_requery asks for a new query.
 * Query failures are reported through m_queryFailure, which each successful query marks with
 * success().
 */
#include "BoardTable.h"

#include "CallTableDrawer.h"

#include "UnitDebugLog.h"

#include <QSqlQuery>

namespace display {

namespace {
// Only the first row is read: column 0 is the row limit, column 1 the refresh time in seconds, and
// column 2 the KSCC flag.
const QString kReadSettings = QStringLiteral("select StuNo, ReFreshTimeSpace, UseKSCC from baseinfo_set limit 1");
// Today's candidates that have a sort and a sign-in sequence and are not yet verified. CarType
// gets "(新)" when CarModel is non-zero, and the subject number becomes the name shown.
const QString kSelectCandidates = QStringLiteral(
    "select Name, IDCardNum, SortSequence, KSCC, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as CarType,"
    " (case when TestSub=1 then \"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\""
    " when TestSub=4 then \"安全文明\" end) as TestSubEX"
    " from student_info where TestDate=CURRENT_DATE and SortSequence>0 and SignInSequence>0 and HasVerify=0");
constexpr int kDefaultLimit = 100;
// Used when baseinfo_set has no row. The interval default also replaces a refresh time of zero or
// less.
constexpr int kDefaultInterval = 5000;
} // namespace

// Without a narrowed call the subject list is pasted in: "0,2,3" gives "and TestSub in (0,2,3)
// order by …". A narrowed call binds its subject instead. Subjects 1 and 4 ignore the car type,
// and the others also filter by it. The row limit is always bound last.
CandidateQuery candidateQuery(const QString &subjectList, const CallState::Snapshot &call, int maxRows)
{
    CandidateQuery q;
    q.sql = kSelectCandidates;
    if (!call.narrowed()) {
        q.sql += QStringLiteral(" and TestSub in (") + subjectList + QStringLiteral(")")
                 + QStringLiteral(" order by KSCC, TestSub, CarType, SortSequence");
    } else {
        q.sql += QStringLiteral(" and TestSub=:aTestSub");
        q.params << qMakePair(QStringLiteral("aTestSub"), QVariant(call.CallingSubject));
        if (call.CallingSubject == QLatin1String("1") || call.CallingSubject == QLatin1String("4")) {
            q.sql += QStringLiteral(" order by KSCC, SortSequence");
        } else {
            // The stored car type: both car models of the type are shown.
            q.sql += QStringLiteral(" and student_info.CarType=:aCarType order by KSCC, CarType, SortSequence");
            // Never NULL: a null text would match no row at all.
            const QString carType = call.CallingCarType.isNull() ? QStringLiteral("") : call.CallingCarType;
            q.params << qMakePair(QStringLiteral("aCarType"), QVariant(carType));
        }
    }
    q.sql += QStringLiteral(" limit :aMaxNo");
    q.params << qMakePair(QStringLiteral("aMaxNo"), QVariant(maxRows));
    return q;
}

// m_cfg and m_state are held by reference and must outlive the flow. Repeated failure lines go out
// through this flow's own log.
BoardTableFlow::BoardTableFlow(const DisplayConfig &cfg, CallState &state, const vm::TickClock &clock)
    : m_cfg(cfg)
    , m_state(state)
    , m_queryFailure(clock, [this](const QString &line) { log(line); })
{
}

void BoardTableFlow::log(const QString &text) const
{
    // Every line this flow writes, including the failure log's, is tagged TimerPaintTimer.
    vm::WriteDebugLog(this, QString::fromLatin1(kProgram), QStringLiteral("TimerPaintTimer"), text);
}

TableTick BoardTableFlow::TimerPaintTimer()
{
    TableTick tick;
    // Read and cleared in one step: a call raised while this tick queries
    // stays raised and forces the next tick to query again.
    const CallState::Snapshot call = m_state.takeNewCall();
    bool failed = false;
    // A new call arriving in the middle of paging discards the remaining rows, because requery
    // clears them first.
    if (m_requery || call.NewCallFlag) {
        const Requery r = requery(call, tick);
        // The tick goes back as requery built it: a blank table or nothing drawn, with the
        // interval possibly set.
        if (r == Requery::TickEnds)
            return tick;
        failed = r == Requery::Failed;
    }
    tick.UseKSCC = m_useKSCC;
    if (m_rows.isEmpty()) {
        // After a failed query this says nothing the failure's own line did not;
        // while the server is down it would be written on every tick.
        if (!failed)
            log(QStringLiteral("未查到待呼叫的考生信息，结束本次循环"));
        // Forces a query on the next tick. tick.draw stays Nothing, so the form keeps its picture.
        m_requery = true;
        return tick;
    }
    log(m_cfg.HideColumn == 1 ? QStringLiteral("查询到待呼叫的考生信息，开始绘制（不显示车型列）")
                              : QStringLiteral("查询到待呼叫的考生信息，开始绘制"));
    tick.draw = TableTick::Draw::Page;
    const int pageRows = tableGeometry(m_cfg).pageRows;
    // With 25 rows and 10 per page, the ticks draw rows 1–10, 11–20 and 21–25. On the third tick
    // m_rowsDrawn reaches 26 and the loop breaks. With exactly 20 rows, the second tick ends with
    // m_rowsDrawn at 20, which equals m_rowCount.
    for (int k = 1; k <= pageRows; ++k) {
        ++m_rowsDrawn;
        if (m_rowsDrawn > m_rowCount)
            break;
        tick.page << m_rows.at(m_rowsDrawn - 1);
    }
    // A drawing error is only logged; tick.image then stays null.
    draw(tick);
    log(QStringLiteral("绘制完成，结束本次循环"));
    // Set once the last page is out, so the next tick queries again.
    m_requery = m_rowsDrawn >= m_rowCount;
    return tick;
}

// Drawer exceptions are logged under the drawing routine's tag (DrawTableEX when the car-type
// column is hidden) and do not leave the tick.
void BoardTableFlow::draw(TableTick &tick) const
{
    try {
        tick.image = CallTableDrawer(m_cfg).draw(tick.page, tick.UseKSCC);
    } catch (const std::exception &e) {
        vm::WriteDebugLog(this, QString::fromLatin1(kProgram),
                          m_cfg.HideColumn == 1 ? QStringLiteral("DrawTableEX") : QStringLiteral("DrawTable"),
                          QStringLiteral("程序异常：") + QString::fromUtf8(e.what()));
    }
}

// Paging state is reset before anything can fail, so a failed query leaves no rows to page.
BoardTableFlow::Requery BoardTableFlow::requery(const CallState::Snapshot &call, TableTick &tick)
{
    m_rows.clear();
    m_rowsDrawn = 0;
    m_rowCount = 0;
    try {
        // A freshly named connection owned by this scope, released on every return and on a throw.
        const std::unique_ptr<vm::DbConnection> conn = tickConnection(m_cfg, "Paint");
        conn->open();
        log(QStringLiteral("开始查询呼叫参数"));
        int limit = kDefaultLimit;
        int interval = kDefaultInterval;
        // Reset first, so a missing settings row means KSCC is off.
        m_useKSCC = 0;
        {
            QSqlQuery q = conn->exec(kReadSettings);
            if (q.next()) {
                limit = q.value(0).toInt();
                m_useKSCC = q.value(2).toInt();
                // The setting is in seconds: 3 becomes 3000 ms, and 0 or less falls back to 5000.
                // A limit of 0 in the row is used as it is.
                const int ms = q.value(1).toInt() * 1000;
                interval = ms > 0 ? ms : kDefaultInterval;
            }
        }
        // Set before the early returns so the form can retime even when the tick ends here.
        tick.interval = interval;
        const QString subjects = m_cfg.SubjectList();
        // SubjectList always starts with "0", so "0" alone means no subject is enabled.
        if (subjects.isEmpty() || subjects == QLatin1String("0")) {
            // Reaching the database counts as success for the failure log, even though nothing is
            // queried.
            m_queryFailure.success();
            log(QStringLiteral("科目信息为空，结束呼叫查询"));
            return Requery::TickEnds;
        }
        log(QStringLiteral("开始查询待呼叫的考生信息"));
        const CandidateQuery cq = candidateQuery(subjects, call, limit);
        QSqlQuery q = conn->exec(cq.sql, cq.params);
        while (q.next()) {
            m_rows << CandidateRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                   q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
        }
        m_rowCount = int(m_rows.size());
        m_queryFailure.success();
        // An empty result draws the blank table at once and ends the tick. m_requery stays true,
        // so every later tick queries again.
        if (m_rows.isEmpty()) {
            const bool hide = m_cfg.HideColumn == 1;
            log(hide ? QStringLiteral("未查到待呼叫的考生信息，开始绘制空白框（不显示车型列）")
                     : QStringLiteral("未查到待呼叫的考生信息，开始绘制空白框"));
            tick.draw = TableTick::Draw::EmptyTable;
            tick.UseKSCC = m_useKSCC;
            draw(tick);
            log(QStringLiteral("空白框绘制结束，退出"));
            return Requery::TickEnds;
        }
        conn->close();
    } catch (const vm::DbError &e) {
        // The screen keeps what it shows; the next tick tries again.
        m_queryFailure.failure(QStringLiteral("查询大屏显示内容异常：") + e.message());
        // Only vm::DbError is caught here; m_rows stays empty and the tick draws nothing.
        return Requery::Failed;
    }
    return Requery::Rows;
}

} // namespace display
