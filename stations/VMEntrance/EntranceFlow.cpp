#include "EntranceFlow.h"

#include "Gbk.h"
#include "PersonRow.h"

#include "CardDetect.h"
#include "GateDevices.h"
#include "IdLookup.h"
#include "UnitDebugLog.h"
#include "UnitWebCheck.h"

#include "PTR516.h"

#include <QSqlQuery>

#include <stdexcept>

namespace entrance {

namespace {
const QString kStartQuery = QStringLiteral(
    "select CURRENT_TIMESTAMP as SvrTime, (select GroundName from ground_info limit 1) as GroundName");

const QString kStaffCardLookup = QStringLiteral(
    "select id, `Name`, IDCardNum, cast(1 as unsigned) as sType, \"工作人员\" as TypeStr from employee "
    "where IsDel=0 and ICCardNum=:aIDCardNum order by id");

// Staff before candidates; of a candidate's rows of today his row (the union's
// columns carry its progress, staff rows none), so that the person shown does
// not depend on the index the server reads the rows through. Candidates are
// found under either form of the number, staff under the full number only;
// both conditions name the number :aIDCardNum.
const QString kCandidateHalf = QStringLiteral(
    "select id, `Name`, IDCardNum, cast(0 as unsigned) as sType, \"考生\" as TypeStr, HasVerify, SignInSequence, "
    "SortSequence, ChargeVerify from student_info where TestDate=CURRENT_DATE and `name`=:aName and ");
const QString kStaffHalf = QStringLiteral(
    " Union select id, `Name`, IDCardNum, cast(1 as unsigned) as sType, \"工作人员\" as TypeStr, 0, 0, 0, 0 "
    "from employee where IsDel=0 and ");
const QString kStaffFirst = QStringLiteral(" order by sType desc, ");

const QString kPassRecord = QStringLiteral("insert into employee_pass_rec set EmployeeID=:aID, EnterTime=Now()");

const QString kWelcome = QStringLiteral("欢迎您！");
const QString kNetworkFault = QStringLiteral("网络故障");
const QString kRefused = QStringLiteral("验证失败");
const QString kPassed = QStringLiteral("验证通过！");
const QString kPassSpoken = QStringLiteral("请通行");
const QString kFailureSpoken = QStringLiteral("程序异常");
const QString kPassRecordFailed = QStringLiteral("程序异常，请检查(1)");
const QString kBookingConfirmed = QStringLiteral("1");
const QString kPhotoUnreadable = QStringLiteral("程序异常：读卡器的照片文件无法读取");

QString failureText(const QString &stepMarker)
{
    return QStringLiteral("程序异常，请检查(") + stepMarker + QStringLiteral(")！");
}
} // namespace

EntranceFlow::EntranceFlow(vm::DbConnection &dm, EntranceConfig &cfg, vm::Voice &voice, const vm::TickClock &clock,
                           Sleeper sleep)
    : m_dm(dm)
    , m_cfg(cfg)
    , m_voice(voice)
    , m_sleep(std::move(sleep))
    , m_filter(clock)
    , m_gateSpacing(clock)
    // A card left on the reader fails the same way every five seconds.
    , m_photoFailure(clock, [](const QString &line) {
        vm::WriteDebugLog(nullptr, QString::fromLatin1(kProgram), QStringLiteral("CheckEntry"), line);
    })
{
}

void EntranceFlow::FormShow()
{
    ClearPersonInfo();
    try {
        m_dm.open();
        QSqlQuery q = m_dm.exec(kStartQuery);
        const QString ground = q.next() ? q.value(QStringLiteral("GroundName")).toString() : QString();
        m_screen.LabelTopLeft = ground.isEmpty() ? QString() : ground + kWelcome;
    } catch (const vm::DbError &) {
        m_screen.LabelStr = kNetworkFault;
    }
    if (!m_cfg.gateConfigured())
        return;
    m_controller = std::make_unique<vm::ControllerPort>(m_cfg.iPort, [](const QString &line) {
        vm::WriteDebugLog(nullptr, QString::fromLatin1(kProgram), QStringLiteral("FormShow"), line);
    });
    m_gateReady = true;
    // Settings the controller cannot use were said at start.
    if (!m_controller->open() && m_cfg.controllerProblem().isEmpty()) {
        m_gateStartMessage = m_controller->startMessage();
        vm::WriteDebugLog(nullptr, QString::fromLatin1(kProgram), QStringLiteral("FormShow"),
                          QStringLiteral("程序异常：") + m_gateStartMessage);
    }
}

void EntranceFlow::TimerCardTimer()
{
    m_screen.LabelStr.clear();
    QString readerId;
    vm::DetectCardReader(m_card, m_readerError, readerId);
    m_screen.LabelReadCardStr = m_readerError;
    const QString number = vm::cardNumber(m_card);
    if (m_readerError.isEmpty() && !number.isEmpty()) {
        ClearPersonInfo();
        TryCheckEntry(number, EntrySource::IdCard);
    }
    if (!vm::cardNumber(m_card).isEmpty())
        vm::ClearIDCardInfo(m_card);
}

void EntranceFlow::KeyDigit(QChar digit)
{
    if (digit >= QLatin1Char('0') && digit <= QLatin1Char('9'))
        m_keyBuffer += digit;
}

void EntranceFlow::KeyEnter()
{
    m_screen.LabelStr.clear();
    if (!m_keyBuffer.isEmpty())
        TryCheckEntry(m_keyBuffer, EntrySource::StaffCard);
    m_keyBuffer.clear();
}

void EntranceFlow::ClearPersonInfo()
{
    m_screen.LabelName.clear();
    m_screen.LabelIDCardNum.clear();
    m_screen.LabelType.clear();
    m_screen.ImagePhoto = QImage();
}

void EntranceFlow::TryCheckEntry(const QString &number, EntrySource source)
{
    ClearPersonInfo();
    try {
        m_dm.close();
        m_dm.open();
        CheckEntry(number, source);
    } catch (const std::exception &) {
        m_screen.LabelStr = failureText(m_stepMarker);
        speak(kFailureSpoken);
        m_dm.close();
        m_keyBuffer.clear();
    }
}

void EntranceFlow::CheckEntry(const QString &number, EntrySource source)
{
    m_stepMarker = QStringLiteral("0");
    const bool idCard = source == EntrySource::IdCard;
    QString lookup = kStaffCardLookup;
    vm::SqlParams params{{QStringLiteral("aIDCardNum"), number}};
    if (idCard) {
        const vm::IdCardCondition candidate = vm::idCardCondition(number);
        const vm::IdCardCondition staff = vm::fullIdCardCondition(number);
        lookup = kCandidateHalf + candidate.sql + kStaffHalf + staff.sql + kStaffFirst + vm::personRowOrder()
               + QStringLiteral(" limit 1");
        params = candidate.params + staff.params;
        params.append({QStringLiteral("aName"), vm::cardName(m_card)});
    }
    // A name or number the tables' GBK cannot hold is on no row; the server
    // would refuse the comparison.
    const bool searchable = vm::fitsServerGbk(number) && (!idCard || vm::fitsServerGbk(vm::cardName(m_card)));
    QSqlQuery q;
    if (searchable)
        q = m_dm.exec(lookup, params);
    Person person;
    QString message;
    if (searchable && q.next()) {
        person.id = q.value(QStringLiteral("id")).toInt();
        person.name = q.value(QStringLiteral("Name")).toString();
        person.idCardNum = q.value(QStringLiteral("IDCardNum")).toString();
        person.kind = q.value(QStringLiteral("sType")).toInt() == 1 ? vm::PersonKind::Staff : vm::PersonKind::Candidate;
        person.typeStr = q.value(QStringLiteral("TypeStr")).toString();
    } else {
        message = kRefused;
        if (idCard && m_cfg.CheckYY == QStringLiteral("1")) {
            message = askBookingService(number);
            if (message.isEmpty()) {
                person.id = kBookedWithoutRow;
                person.name = vm::cardName(m_card);
            }
        }
    }
    if (!message.isEmpty()) {
        m_screen.LabelStr = message;
        speak(message);
        return;
    }

    if (m_filter.accepts(person.kind, number)) {
        // A gate that cannot open lets nobody through: no pass is announced
        // (nor recorded) while its port is shut and cannot be opened again.
        if (m_gateReady && !m_controller->prepare()) {
            m_stepMarker = QStringLiteral("5");
            throw vm::GateDeviceError(QStringLiteral("the door controller's port COM%1 cannot be opened").arg(m_cfg.iPort));
        }
        // One pass record for each time the gate lets a staff member through:
        // a card left on the reader is read on every tick, but passes once.
        const bool staff = person.kind == vm::PersonKind::Staff;
        if (staff) {
            try {
                m_dm.exec(kPassRecord, {{QStringLiteral("aID"), person.id}});
            } catch (const vm::DbError &) {
                m_screen.LabelStr = kPassRecordFailed;
                speak(kFailureSpoken);
                return;
            }
        }
        showPerson(person, source, staff);
        if (m_gateReady)
            pulseGate();
        m_filter.shown();
    }
    m_filter.remember(person.kind, number);
}

QString EntranceFlow::askBookingService(const QString &number)
{
    QString message = kRefused;
    if (m_cfg.CheckYY_JKXLH.isEmpty() || m_cfg.CheckYY_QQLX.isEmpty())
        return message;
    const QString address = vm::BookingCheckAddress(m_dm.settings().server, m_cfg.CheckYY_UseDef);
    for (int subject = 1; subject <= 4; ++subject) {
        const QString &kcdm = m_cfg.CheckYY_KCDM[subject - 1];
        if (kcdm.isEmpty())
            continue;
        QString answer;
        vm::StuYYCheck(m_cfg.CheckYY_JKXLH, m_cfg.CheckYY_QQLX, kcdm, number, QString(), QString::number(subject),
                       address, answer);
        message = answer;
        if (answer == kBookingConfirmed)
            return QString();
    }
    return message;
}

void EntranceFlow::showPerson(const Person &person, EntrySource source, bool passRecorded)
{
    m_screen.LabelName = person.name;
    m_screen.LabelIDCardNum = person.idCardNum;
    m_screen.LabelType = person.typeStr;
    m_stepMarker = QStringLiteral("2");
    if (source == EntrySource::IdCard)
        showPhoto(passRecorded);
    m_stepMarker = QStringLiteral("3");
    m_screen.LabelStr = kPassed;
    speak(kPassSpoken);
    m_stepMarker = QStringLiteral("4");
    if (StartClearTimer)
        StartClearTimer();
}

void EntranceFlow::showPhoto(bool passRecorded)
{
    QString why;
    const QImage photo = vm::loadCardPhoto(vm::cardPhotoPath(m_card), &why);
    if (!photo.isNull()) {
        m_photoFailure.success();
        m_screen.ImagePhoto = photo;
        vm::DeletePhotoFile();
        return;
    }
    // Once the pass record is written the person has passed: a failed pass
    // here would leave a record without a gate opening, and the card still on
    // the reader would write another on the next tick.
    if (!passRecorded)
        throw std::runtime_error(("the reader's photo file cannot be read: " + why).toStdString());
    m_photoFailure.failure(kPhotoUnreadable);
}

void EntranceFlow::pulseGate()
{
    if (const std::uint32_t wait = m_gateSpacing.waitBeforePulse(); wait > 0 && m_sleep)
        m_sleep(wait);
    m_stepMarker = QStringLiteral("5");
    bool okPort = false, okAddress = false, okRelay = false, okDelay = false;
    const int port = m_cfg.iPort.toInt(&okPort);
    const int address = m_cfg.iJQH.toInt(&okAddress);
    const int relay = m_cfg.iNo.toInt(&okRelay);
    const int delay = m_cfg.iDelay.toInt(&okDelay);
    // The pass stands whatever the controller answers.
    if (okPort && okAddress && okRelay && okDelay)
        GX_MjOpenDoor(port, address, relay, delay);
    m_stepMarker = QStringLiteral("6");
    m_gateSpacing.pulsed();
}

void EntranceFlow::FormCloseQuery()
{
    if (m_controller)
        m_controller->close();
}

} // namespace entrance
