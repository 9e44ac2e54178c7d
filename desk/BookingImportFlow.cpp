#include "BookingImportFlow.h"

#include "DataPacket.h"
#include "IdLookup.h"
#include "SessionLock.h"

#include <QRegularExpression>

#include <numeric>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitStuImport");
const QString kUseKscc = QStringLiteral("select UseKSCC from baseinfo_set limit 1");
const QString kDupMasked = QStringLiteral(
    "select id from student_info where `name`=:aName and (IDCardNum=:IDCardNum or IDCardNum=:IDCardNumEX) and "
    "TestSub=:TestSub ");
const QString kDupPlain = QStringLiteral(
    "select id from student_info where `name`=:aName and IDCardNum=:IDCardNum and TestSub=:TestSub ");
const QString kDupTail = QStringLiteral(" and TestDate=:TestDate and CarType=:CarType limit 1");
const QString kInsert = QStringLiteral(
    "insert into student_info set FromCG=1, `Name`=:aName, IDCardNum=:IDCardNum, CarType=:CarType, "
    "TestSub=:TestSub, TestDate=:TestDate, JFBJ=:aJFBJ, KSCC=:aKSCC, LSH=:LSH");

// Widths of the sheet reader's fields: longer cells are cut, as its dataset did.
constexpr int kXM = 100, kSFZMHM = 50, kKSCX = 20, kKSKM = 10, kYKRQ = 30, kJFBJ = 10, kLSH = 50, kKSCC = 10;

QString cut(const QString &text, int width) { return text.trimmed().left(width); }

QString prefix(int i, const BookingRecord &r) { return recordLinePrefix(i, r.XM, r.SFZMHM); }

// As long as a row lock may be waited for.
constexpr int kPersonLockWaitSeconds = 10;

// One key for every booking the duplicate test counts as the same person on
// the same day: his name and the masked form of his number (a full and a
// masked number of his give the same), compared as the tables do, without
// regard to case or trailing blanks.
QString personDayKey(const BookingRecord &r, const QString &masked, const QString &testDate)
{
    auto fold = [](const QString &t) {
        QString out = t.toUpper();
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        return out;
    };
    return QStringLiteral("booking\n") + fold(r.XM) + QLatin1Char('\n') + fold(masked.isEmpty() ? r.SFZMHM : masked)
           + QLatin1Char('\n') + testDate;
}
} // namespace

QString ImportResult::countLine() const
{
    return QStringLiteral("考生信息导入完成！科目1考生：%1人，科目2考生：%2人，科目3考生：%3人，科目4考生：%4人")
        .arg(counts[0])
        .arg(counts[1])
        .arg(counts[2])
        .arg(counts[3]);
}

BookingImportFlow::BookingImportFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

std::optional<QDate> BookingImportFlow::toDate(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression ymd(
        QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression serial(QStringLiteral("^(\\d{1,6})(?:\\.\\d+)?$"));
    QRegularExpressionMatch m = ymd.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    m = serial.match(t);
    if (m.hasMatch() && m.captured(1).toInt() > 0) {
        // Day numbers of the 1900 date system count from 1899-12-30.
        return QDate(1899, 12, 30).addDays(m.captured(1).toInt());
    }
    return std::nullopt;
}

QList<BookingRecord> BookingImportFlow::ReadExcelToDataSet(const QString &path, ImportKind kind, const QDate &chosen,
                                                            int subjectIndex)
{
    QList<BookingRecord> out;
    if (path.isEmpty())
        return out;
    const vm::Sheet sheet = vm::readFirstSheet(path);
    const bool vendor = kind == ImportKind::VendorSheet;
    const int first = vendor ? 4 : 2;
    if (sheet.rowCount() < first)
        return out;
    for (int row = first; row <= sheet.rowCount(); ++row) {
        auto cell = [&](int col, int width) { return cut(sheet.cell(row, col), width); };
        BookingRecord r;
        r.id = static_cast<int>(out.size()) + 1;
        if (vendor) {
            r.LSH = cell(2, kLSH);
            r.XM = cell(3, kXM);
            r.SFZMHM = cell(4, kSFZMHM);
            r.KSKM = QString::number(subjectIndex + 1);
            r.KSCX = cell(12, kKSCX);
            r.YKRQ = cell(6, kYKRQ);
            r.KSCC = cell(7, kKSCC);
            if (r.KSCC.isEmpty())
                r.KSCC = QStringLiteral("1");
        } else {
            r.LSH = cell(1, kLSH);
            r.XM = cell(2, kXM);
            r.SFZMHM = cell(3, kSFZMHM);
            r.KSKM = cell(4, kKSKM);
            r.KSCX = cell(7, kKSCX);
            r.YKRQ = dayText(chosen);
            r.KSCC = QStringLiteral("0");
        }
        r.JFBJ = QStringLiteral("0");
        out.append(r);
    }
    return out;
}

QList<BookingRecord> BookingImportFlow::readDataFile(const QString &path, QStringList *missing)
{
    const vm::DataPacket p = vm::readDataPacket(path);
    if (missing) {
        missing->clear();
        for (const char *f : {"XM", "SFZMHM", "KSCX", "KSKM", "YKRQ", "JFBJ", "LSH", "KSCC"}) {
            if (!p.hasField(QString::fromLatin1(f)))
                *missing << QString::fromLatin1(f);
        }
    }
    QList<BookingRecord> out;
    for (int i = 0; i < p.recordCount(); ++i) {
        auto v = [&](const char *f) { return p.value(i, QString::fromLatin1(f)); };
        out.append({i + 1, v("XM"), v("SFZMHM"), v("KSCX"), v("KSKM"), v("YKRQ"), v("JFBJ"), v("LSH"), v("KSCC")});
    }
    return out;
}

QString BookingImportFlow::missingFieldError(const QStringList &missing, int slotMode)
{
    for (const QString &f : missing) {
        if (f != QLatin1String("KSCC") || slotMode == 1)
            return QStringLiteral("ClientDataSetData: Field '%1' not found").arg(f);
    }
    return {};
}

int BookingImportFlow::slotMode() { return m_conn.scalar(kUseKscc).toInt(); }

bool BookingImportFlow::importOne(int i, BookingRecord r, const QDate &chosen, int slotMode, ImportResult &res)
{
    if (slotMode != 1)
        r.KSCC = QStringLiteral("0");
    if (r.XM.isEmpty() || r.SFZMHM.isEmpty())
        return true;
    const std::optional<QDate> day = toDate(r.YKRQ);
    if (!day || *day != chosen) {
        res.lines << prefix(i, r) + QStringLiteral("非") + dayText(chosen) + QStringLiteral("考试学员！");
        return true;
    }
    static const QStringList subjects{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4")};
    if (!subjects.contains(r.KSKM)) {
        res.lines << prefix(i, r) + QStringLiteral("考试科目不正确！");
        return true;
    }
    // The day is written in the one form the database reads, whatever form
    // the source used.
    const QString testDate = dayText(*day);
    const QString masked = vm::MaskText(r.SFZMHM);
    bool writing = false;
    // The duplicate test and the insert are one step under the person's lock:
    // a second desk importing the same sheet meanwhile waits, then finds the
    // row. No transaction: a row stands as soon as its insert returns.
    std::optional<vm::SessionLock> lock;
    try {
        lock.emplace(m_conn, personDayKey(r, masked, testDate), kPersonLockWaitSeconds);
        vm::SqlParams p{{QStringLiteral("aName"), r.XM},
                        {QStringLiteral("IDCardNum"), r.SFZMHM},
                        {QStringLiteral("TestSub"), r.KSKM.toInt()},
                        {QStringLiteral("TestDate"), testDate},
                        {QStringLiteral("CarType"), r.KSCX}};
        if (!masked.isEmpty())
            p << qMakePair(QStringLiteral("IDCardNumEX"), QVariant(masked));
        if (m_conn.exec((masked.isEmpty() ? kDupPlain : kDupMasked) + kDupTail, p).next()) {
            res.lines << prefix(i, r) + r.KSCX + QLatin1Char(' ') + r.YKRQ + QStringLiteral(" 科目") + r.KSKM
                             + QStringLiteral(" 信息已存在！");
        } else {
            writing = true;
            m_conn.exec(kInsert, {{QStringLiteral("aName"), r.XM},
                                  {QStringLiteral("IDCardNum"), r.SFZMHM},
                                  {QStringLiteral("CarType"), r.KSCX},
                                  {QStringLiteral("TestSub"), r.KSKM.toInt()},
                                  {QStringLiteral("TestDate"), testDate},
                                  {QStringLiteral("aJFBJ"), r.JFBJ.trimmed().toInt()},
                                  {QStringLiteral("aKSCC"), r.KSCC.trimmed().toInt()},
                                  {QStringLiteral("LSH"), r.LSH}});
            ++res.counts[r.KSKM.toInt() - 1];
        }
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        if (e.isConnectionLost()) {
            // A lost lock or duplicate test wrote nothing; a lost insert may
            // stand or not. The lock went with the session.
            if (writing)
                res.lines << res.stop.markUnconfirmed(i, r.XM, r.SFZMHM);
            return false;
        }
        // The server answered the failure (or the lock's wait ran out):
        // nothing of this record stands.
        res.lines << prefix(i, r) + QStringLiteral("信息导入失败！异常信息：") + e.message();
    }
    // Released here, not by the scope: a connection lost now ends the loop
    // like any other, never reopened by the next record.
    try {
        if (lock)
            lock->release();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        if (e.isConnectionLost()) {
            res.stop.done = i;   // the record itself is done
            return false;
        }
    }
    return true;
}

ImportResult BookingImportFlow::importRecords(const QList<BookingRecord> &records, const QDate &chosen, int slotMode,
                                              const std::function<void(int)> &progress,
                                              const std::function<bool()> &stopRequested)
{
    ImportResult res;
    res.stop.total = static_cast<int>(records.size());
    for (int i = 1; i <= records.size(); ++i) {
        if (progress)
            progress(i);
        if (!importOne(i, records[i - 1], chosen, slotMode, res)) {
            // A stop that cut a statement short ends the import as the operator asked.
            res.stop.reason = stopRequested && stopRequested() ? ImportStop::Reason::Operator
                                                              : ImportStop::Reason::ConnectionLost;
            break;
        }
        res.stop.done = i;
        if (i < records.size() && stopRequested && stopRequested()) {
            res.stop.reason = ImportStop::Reason::Operator;
            break;
        }
    }
    res.stop.stored = std::accumulate(res.counts.begin(), res.counts.end(), 0);
    res.completed = !res.stop.stopped();
    return res;
}

ImportResult BookingImportFlow::run(const QList<BookingRecord> &records, const QStringList &missing,
                                    const QDate &chosen, const std::function<void(int)> &progress,
                                    const std::function<bool()> &stopRequested)
{
    ImportResult res;
    try {
        const int mode = slotMode();
        res.error = missingFieldError(missing, mode);
        if (res.error.isEmpty())
            res = importRecords(records, chosen, mode, progress, stopRequested);
    } catch (const vm::DbError &e) {
        res.error = e.message();
        // A stop that cut the connection before the first record: nothing was written.
        if (e.isConnectionLost() && stopRequested && stopRequested()) {
            res.error.clear();
            res.stop.reason = ImportStop::Reason::Operator;
            res.stop.total = static_cast<int>(records.size());
        }
    }
    return res;
}

} // namespace desk
