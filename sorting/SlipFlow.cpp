/*
 * Builds the sorting slip for a numbered row and, when pushing is on, the face-recognition push
 * file. FormShow reads the row with its slot times, fills the headline, sequence and info lines,
 * speaks the number, then loads the photo from the monthly table the row names. writePush writes
 * that photo to conf/stu.bmp and passes the Base64 of the same bytes to writePersonInfoFile, which
 * writes UpData/<number>.txt. FormShow catches DbError and std::exception, logs them and returns
 * whatever it had filled so far.
 */
#include "SlipFlow.h"

#include "SortTypes.h"

#include "IniFile.h"
#include "MonthlyTableName.h"
#include "SitePaths.h"
#include "Speech.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <stdexcept>

namespace sorting {
namespace {
const QString kUnit = QStringLiteral("UnitQueueInfo");
// The left join keeps rows whose slot has no baseinfo_kscc entry, with BTime and ETime NULL;
// CarTypeStr adds "(新)" when CarModel is not 0, e.g. "C1(新)".
const QString kRow = QStringLiteral(
    "select a.*, b.BTime, b.ETime, CASE WHEN a.TestSub<2 THEN \"理论考试\" WHEN a.TestSub=2 THEN \"科目二\" WHEN "
    "a.TestSub=3 THEN \"科目三\" WHEN a.TestSub=4 THEN \"安全文明考试\" END as Sub, IF(a.CarModel=0, a.CarType, "
    "CONCAT(a.CarType, \"(新)\")) as CarTypeStr from student_info a left join baseinfo_kscc b on a.KSCC=b.KSCC where "
    "a.id=:aID");
const QString kPhoto = QStringLiteral("select * from %1 where StuInfoID=:aID");
const QString kCrLf = QStringLiteral("\r\n");

QString timeText(const QVariant &v) { return v.toTime().toString(QStringLiteral("hh:mm")); }
} // namespace

SlipFlow::SlipFlow(vm::DbConnection &conn, vm::Voice &voice)
    : m_conn(conn)
    , m_voice(voice)
{
}

QString SlipFlow::spokenText(const QString &sequence)
{
    return QStringLiteral("您的考试续号围，") + sequence + QStringLiteral("，号)");
}

QString SlipFlow::FileToBase64(const QString &fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return {};
    const QString flat = QString::fromLatin1(f.readAll().toBase64());
    QString out;
    // Example: 152 Base64 characters become two lines of 76 joined by one CR LF; the reservation
    // adds two characters per 76 for those breaks.
    out.reserve(flat.size() + flat.size() / 38);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out += kCrLf;
        out += flat.mid(i, 76);
    }
    return out;
}

QString SlipFlow::writePersonInfoFile(const QString &root, const PersonInfo &info)
{
    // The number names the file: nothing that could leave the folder, and never
    // a masked number, which the service cannot match to a person.
    if (info.idcard.isEmpty() || info.idcard.contains(QLatin1Char('/')) || info.idcard.contains(QLatin1Char('\\'))
        || info.idcard.contains(QLatin1Char('*')) || info.idcard.startsWith(QLatin1Char('.')))
        throw std::runtime_error(("no usable identity number for the push file: " + info.idcard).toStdString());
    const QString folder = vm::resolveSitePath(root, QStringLiteral("UpData"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("UpData cannot be created");
    const QString target = folder + QLatin1Char('/') + info.idcard + QStringLiteral(".txt");
    vm::IniFile ini = vm::IniFile::fromBytes();
    const QString s = QStringLiteral("default");
    ini.WriteString(s, QStringLiteral("idcard"), info.idcard);
    ini.WriteString(s, QStringLiteral("name"), info.name);
    ini.WriteString(s, QStringLiteral("type"), info.type);
    ini.WriteString(s, QStringLiteral("TesterIdPicture"), info.TesterIdPicture);
    ini.WriteString(s, QStringLiteral("clientid"), info.clientid);
    QString error;
    // A link found in its place is replaced: the push reads only this folder.
    if (!vm::writeFileWhole(target, ini.bytes(), &error, vm::AtLink::Replace))
        throw std::runtime_error(error.toStdString());
    return target;
}

void SlipFlow::writePush(const QImage &photo, const QString &number, const QString &name, const QString &root,
                         const QString &machineCode)
{
    const QString bmp = vm::resolveSitePath(root, QStringLiteral("conf/stu.bmp"));
    QDir().mkpath(QFileInfo(bmp).absolutePath());
    QByteArray bytes;
    // With no photo, a stu.bmp left by an earlier candidate is removed, and bytes stay empty, so
    // the push carries an empty picture.
    if (photo.isNull()) {
        QFile::remove(bmp);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!photo.save(&buffer, "BMP"))
            throw std::runtime_error("the photo cannot be made a bitmap");
        QString error;
        if (!vm::writeFileWhole(bmp, bytes, &error))
            throw std::runtime_error(error.toStdString());
    }
    PersonInfo info;
    info.idcard = number;
    info.name = name;
    // The file's Base64 without its line breaks, from the bytes just written.
    info.TesterIdPicture = QString::fromLatin1(bytes.toBase64()).replace(QLatin1Char('+'), QStringLiteral("%2B"));
    info.clientid = machineCode;
    writePersonInfoFile(root, info);
}

SlipContent SlipFlow::FormShow(int rowId, int result, bool allowRL, const QString &root, const QString &machineCode)
{
    SlipContent c;
    // result 1 means the row already had a number, and the slip says so instead of the default
    // success headline.
    if (result == 1)
        c.headline = QStringLiteral("您  已  排  号！");
    bool spoken = false;
    try {
        QSqlQuery q = m_conn.exec(kRow, {{QStringLiteral("aID"), rowId}});
        if (!q.next())
            throw vm::DbError(QStringLiteral("no candidate row %1").arg(rowId));
        auto text = [&](const char *col) { return q.value(QLatin1String(col)).toString(); };
        c.sequence = text("SortSequence");
        const QString date = q.value(QStringLiteral("TestDate")).toDate().toString(QStringLiteral("yyyy年MM月dd日"));
        const QString who = QStringLiteral("考生姓名：") + text("Name") + kCrLf + QStringLiteral("考试科目：") + text("Sub")
                            + QStringLiteral(" 考试车型：") + text("CarTypeStr");
        // A row with a slot shows the slot, the date and the slot's hh:mm times first; a row with
        // KSCC 0 shows the date after subject and car type.
        if (q.value(QStringLiteral("KSCC")).toInt() > 0) {
            c.info = QStringLiteral("考试场次：") + text("KSCC") + QStringLiteral("   考试时间：") + date + QStringLiteral("  ")
                     + timeText(q.value(QStringLiteral("BTime"))) + QLatin1Char('~') + timeText(q.value(QStringLiteral("ETime")))
                     + kCrLf + who;
        } else {
            c.info = who + QStringLiteral(" 考试日期：") + date;
        }
        m_voice.speak(spokenText(c.sequence), true);
        // Once the number is spoken, later failures leave status empty, so the network fault shows
        // only when the candidate heard nothing.
        spoken = true;
        // The number as read at numbering is preferred over the stored IDCardNum.
        const QString number = text("IDCardNumEX").isEmpty() ? text("IDCardNum") : text("IDCardNumEX");
        const QString name = text("Name");
        const QString table = text("PhotoTable");
        q.finish();
        if (table.isEmpty())
            return c;
        // The table name comes from the row and is spliced into SQL, so it must match the monthly
        // photo table pattern first.
        if (!vm::isMonthlyTableName(table, vm::MonthlyKind::Photo))
            throw vm::DbError(QStringLiteral("unexpected photo table name ") + table);
        QSqlQuery p = m_conn.exec(kPhoto.arg(table), {{QStringLiteral("aID"), rowId}});
        // A missing or empty photo leaves c.photo null, and the push then goes out without a
        // picture.
        if (p.next()) {
            const QByteArray bytes = p.value(QStringLiteral("StuPhoto")).toByteArray();
            if (!bytes.isEmpty())
                c.photo.loadFromData(bytes);
        }
        p.finish();
        if (allowRL) {
            writePush(c.photo, number, name, root, machineCode);
            c.pushFileWritten = true;
        }
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        if (!spoken)
            c.status = kNetworkFault;
    } catch (const std::exception &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), QString::fromLocal8Bit(e.what()));
        if (!spoken)
            c.status = kNetworkFault;
    }
    return c;
}

} // namespace sorting
