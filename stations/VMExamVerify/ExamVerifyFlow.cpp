/*
 * Holds the exam verify station's logic. At start it reads the server time and site name, loads
 * the fingerprint cache and starts fingerprint capture. Afterwards, an ID card tick or a
 * fingerprint match leads to VerifyStudent. It looks up today's row among the served subjects and
 * gives a shown and a spoken verdict. For a verified candidate, ShowStudentInfo adds the details
 * and photo and calls the StartClearTimer hook. All results land in m_screen for the form.
 */
#include "ExamVerifyFlow.h"

#include "CardDetect.h"
#include "Gbk.h"
#include "IdLookup.h"
#include "MonthlyTableName.h"
#include "PersonRow.h"

#include <QSqlQuery>

namespace examverify {

namespace {
// One row: the server time and the first ground name.
const QString kStartQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");

// Of each subject his row (a verified row before an unverified duplicate of
// it); of those an unverified subject first, the lowest id among equals, so the
// verdict does not depend on the index the server reads the rows through.
const QString kVerifyHead = QStringLiteral(
    "select x.* from (select id, IDCardNum, TestSub, CarType, SortSequence, SignInSequence, HasVerify, ROW_NUMBER() "
    "OVER (PARTITION BY TestSub ORDER BY %1) as SubjectRank from student_info "
    "where TestDate=CURRENT_DATE and TestSub in (");
const QString kVerifyTail = QStringLiteral(") as x where x.SubjectRank=1 order by x.HasVerify, x.id limit 1");
const QString kFingerCondition = QStringLiteral(" and id=:aIDCardNum");
// Ends in "and " so that the SQL from idCardCondition completes it.
const QString kCardCondition = QStringLiteral(" and `name`=:aName and ");

// CarTypeEX adds "(新)" when CarModel is nonzero. Sub names subjects 1 to 4, and any other TestSub
// gives null.
const QString kStudentQuery = QStringLiteral(
    "select *, if(CarModel=0, CarType, concat(CarType, \"(新)\")) as CarTypeEX, (case when TestSub=1 then "
    "\"理论考试\" when TestSub=2 then \"科目二\" when TestSub=3 then \"科目三\" when TestSub=4 then "
    "\"安全文明考试\" end) as Sub from student_info where ID=:aID");
// %1 is a table name, filled in only after isMonthlyTableName accepts it.
const QString kPhotoQuery = QStringLiteral("select * from %1 where StuInfoID=:aID");

const QString kWelcome = QStringLiteral("欢迎您！");
const QString kNetworkFault = QStringLiteral("网络故障");
const QString kNoExam = QStringLiteral("您没有考试信息");
// The spoken texts are stored with other characters than the shown ones and
// are spoken as stored.
const QString kNoExamSpoken = QStringLiteral("您美友考试信息");
const QString kVerified = QStringLiteral("通过认证，祝您成功");
const QString kNotVerified = QStringLiteral("您没有通过认证");
const QString kNotVerifiedSpoken = QStringLiteral("您美友通过认证");
const QString kFailed = QStringLiteral("验证失败，请重试！");
} // namespace

ExamVerifyFlow::ExamVerifyFlow(vm::DbConnection &dm, const ExamConfig &cfg, vm::FingerEngine &engine,
                               vm::Voice &voice)
    : m_dm(dm)
    , m_cfg(cfg)
    , m_engine(engine)
    , m_voice(voice)
    , m_cache(engine, dm,
              vm::FingerCacheHooks{
                  [this] {
                      // Clears only the poll-failure text and leaves any verdict in place.
                      if (m_screen.LabelStr == vm::kFingerPollFailed)
                          m_screen.LabelStr.clear();
                  },
                  [this](const QString &siteLabel) { m_screen.LabelTopLeft = siteLabel; },
                  [this](const QString &) { m_screen.LabelStr = vm::kFingerPollFailed; }})
{
}

void ExamVerifyFlow::FormShow(std::function<void(bool, const QString &)> fingerCapture)
{
    // Clears the person before the start query, so nothing old stays visible after a network
    // fault.
    ClearStudentInfo();
    try {
        m_dm.open();
        QSqlQuery q = m_dm.exec(kStartQuery);
        // A missing row counts as a database failure, so "网络故障" is shown and the finger table is
        // not initialised.
        if (!q.next())
            throw vm::DbError(QStringLiteral("no server time"));
        const QString ground = q.value(QStringLiteral("GroundName")).toString();
        m_screen.LabelTopLeft = ground.isEmpty() ? QString() : ground + kWelcome;
        m_cache.InitFingerTable(m_dm, q.value(QStringLiteral("SvrTime")).toDateTime());
    } catch (const vm::DbError &) {
        m_screen.LabelStr = kNetworkFault;
    }
    // Fingerprint initialisation runs even after a network fault. When it fails, the message is
    // shown and the cache's finger timer is started.
    if (!m_cache.InitFingerprint(std::move(fingerCapture))) {
        m_screen.LabelFingerStr = vm::kFingerInitFailed;
        m_cache.TimerFinger().start();
    }
}

void ExamVerifyFlow::TimerCardTimer()
{
    // Each tick wipes the previous verdict text.
    m_screen.LabelStr.clear();
    QString readerId;
    vm::DetectCardReader(m_card, m_readerError, readerId);
    m_screen.LabelReadCardStr = m_readerError;
    const QString number = vm::cardNumber(m_card);
    // The student is checked only when the reader reported no error and a number was read.
    if (m_readerError.isEmpty() && !number.isEmpty()) {
        ClearStudentInfo();
        VerifyStudent(number, VerifySource::IdCard);
    }
    // The card data is cleared whenever it holds a number, including after a reader error.
    if (!vm::cardNumber(m_card).isEmpty())
        vm::ClearIDCardInfo(m_card);
}

void ExamVerifyFlow::FingerCapture(const QString &templateText)
{
    m_screen.LabelStr.clear();
    const std::optional<QString> stuInfoId = m_cache.identify(templateText);
    // No match gives the no-exam verdict and leaves any person on screen.
    if (!stuInfoId) {
        m_screen.LabelStr = kNoExam + QStringLiteral("！");
        m_voice.speak(kNoExamSpoken, true);
        return;
    }
    ClearStudentInfo();
    VerifyStudent(*stuInfoId, VerifySource::Finger);
}

void ExamVerifyFlow::VerifyStudent(const QString &value, VerifySource source)
{
    try {
        // The connection is closed and reopened before every check.
        m_dm.close();
        m_dm.open();
        vm::SqlParams params;
        QString condition;
        if (source == VerifySource::Finger) {
            condition = kFingerCondition;
            bool isNumber = false;
            // A numeric value is bound as an int and anything else as text.
            const int id = value.toInt(&isNumber);
            params << qMakePair(QStringLiteral("aIDCardNum"), isNumber ? QVariant(id) : QVariant(value));
        } else {
            // A name or number the table's GBK cannot hold is on no row; the
            // server would refuse the comparison.
            if (!vm::fitsServerGbk(value) || !vm::fitsServerGbk(vm::cardName(m_card))) {
                verdict(kNoExam, kNoExamSpoken);
                return;
            }
            const vm::IdCardCondition card = vm::idCardCondition(value);
            condition = kCardCondition + card.sql;
            params << qMakePair(QStringLiteral("aName"), QVariant(vm::cardName(m_card)));
            params += card.params;
        }
        // With Sub = {"1","1","0","0"} the list reads "TestSub in (0,1,2)", followed by the
        // condition and the tail.
        QSqlQuery q = m_dm.exec(kVerifyHead.arg(vm::personRowOrder()) + m_cfg.SubjectList() + QLatin1Char(')')
                                    + condition + kVerifyTail,
                                params);
        if (!q.next()) {
            verdict(kNoExam, kNoExamSpoken);
            return;
        }
        const int id = q.value(QStringLiteral("id")).toInt();
        // HasVerify 1 means verified, and only then are details shown. Otherwise a SortSequence of
        // 0 or less counts as no exam, and the rest as not verified.
        if (q.value(QStringLiteral("HasVerify")).toInt() == 1) {
            verdict(kVerified, kVerified);
            ShowStudentInfo(id);
        } else if (q.value(QStringLiteral("SortSequence")).toInt() <= 0) {
            verdict(kNoExam, kNoExamSpoken);
        } else {
            verdict(kNotVerified, kNotVerifiedSpoken);
        }
    } catch (const vm::DbError &) {
        // Any database failure gives the retry verdict and closes the connection.
        verdict(kFailed, kFailed);
        m_dm.close();
    }
}

void ExamVerifyFlow::verdict(const QString &shown, const QString &spoken)
{
    m_screen.LabelStr = shown;
    m_voice.speak(spoken, true);
}

void ExamVerifyFlow::ShowStudentInfo(int id)
{
    // An active fingerprint capture is cancelled before the details are shown.
    if (m_engine.Active())
        m_engine.CaptureCancel();
    QSqlQuery q = m_dm.exec(kStudentQuery, {{QStringLiteral("aID"), id}});
    // When no row is found, nothing is shown and the clear timer is not started.
    if (!q.next())
        return;
    m_screen.LabelSequence = q.value(QStringLiteral("SortSequence")).toString();
    m_screen.LabelName = q.value(QStringLiteral("Name")).toString();
    m_screen.LabelIDCardNum = q.value(QStringLiteral("IDCardNum")).toString();
    m_screen.LabelSub = q.value(QStringLiteral("Sub")).toString();
    m_screen.LabelCarType = q.value(QStringLiteral("CarTypeEX")).toString();
    const QString photoTable = q.value(QStringLiteral("PhotoTable")).toString();
    // The photo is queried only from a name accepted as a monthly photo table; any other name
    // leaves no photo.
    if (vm::isMonthlyTableName(photoTable, vm::MonthlyKind::Photo)) {
        QSqlQuery photo = m_dm.exec(kPhotoQuery.arg(photoTable), {{QStringLiteral("aID"), id}});
        if (photo.next()) {
            const QByteArray bytes = photo.value(QStringLiteral("StuPhoto")).toByteArray();
            QImage image;
            // Empty or undecodable bytes leave ImagePhoto null, as ClearStudentInfo set it.
            if (!bytes.isEmpty() && image.loadFromData(bytes))
                m_screen.ImagePhoto = image;
        }
    }
    // The hook may be unset, so it is checked before the call.
    if (StartClearTimer)
        StartClearTimer();
}

void ExamVerifyFlow::ClearStudentInfo()
{
    m_screen.LabelSequence.clear();
    m_screen.LabelName.clear();
    m_screen.LabelIDCardNum.clear();
    m_screen.LabelSub.clear();
    m_screen.LabelCarType.clear();
    m_screen.ImagePhoto = QImage();
}

} // namespace examverify
