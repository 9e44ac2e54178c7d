#include "QueueFixedFlow.h"

#include "IdLookup.h"

#include <QFile>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueFixed");
const QString kEarlier = QStringLiteral(
    "select GROUP_CONCAT(id) as IDs from student_fixed_sort_rec where CarType=:aCarType and TestSub=:aTestSub and "
    "TestDate=:aTestDate and StartSequence=:StartSequence and EndSequence=:EndSequence order by id desc limit 1");
const QString kCounterNoCar = QStringLiteral(
    "select id, MaxSequence from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and CarType = \"\" "
    "FOR UPDATE");
const QString kCounterCar = QStringLiteral(
    "select id, MaxSequence from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and "
    "CarType=:aCarType and CarModel=0 FOR UPDATE");
const QString kNewCounter = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "MaxSequence=:aMaxSequence");
const QString kMoveCounter = QStringLiteral("update student_sort set MaxSequence=:aMaxSequence where id=:aID");
const QString kRecord = QStringLiteral(
    "insert into student_fixed_sort_rec set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "StartSequence=:StartSequence, EndSequence=:EndSequence");
const QString kBlockId = QStringLiteral("SELECT LAST_INSERT_ID() as aaa");

const QString kQueueType = QStringLiteral("select QueueType from baseinfo_set limit 1");
const QString kSignIn = QStringLiteral("SignInSequence=:aSortSequence, SingnInTime=Now(),");
const QString kDeleteEarlier = QStringLiteral("delete from student_info where FixedID in (");
const QString kFindMasked = QStringLiteral(
    "select id, SortSequence from student_info where `name`=:aName and (IDCardNum=:aIDCardNum or "
    "IDCardNum=:IDCardNumEX) and TestSub=:aTestSub and TestDate=:aTestDate ");
const QString kFindPlain = QStringLiteral(
    "select id, SortSequence from student_info where `name`=:aName and IDCardNum=:aIDCardNum and "
    "TestSub=:aTestSub and TestDate=:aTestDate ");
// Locked: a kiosk numbering the same candidate meanwhile must not have its
// number overwritten.
const QString kFindTail = QStringLiteral(" limit 1 FOR UPDATE");
const QString kNumber = QStringLiteral(
    "update student_info set SortSequence=:aSortSequence, SortSequenceEX=:SortSequenceEX, SortTime=Now(),%1 "
    "FixedID=:aFixedID where id=:aID");
const QString kInsert = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, CarType=:aCarType, TestSub=:aTestSub, "
    "TestDate=:aTestDate, SortSequence=:aSortSequence,%1 SortSequenceEX=:SortSequenceEX, SortTime=Now(), "
    "FixedID=:aFixedID");


QString idList(const QList<int> &ids)
{
    QStringList t;
    for (int id : ids)
        t << QString::number(id);
    return t.join(QLatin1Char(','));
}
} // namespace

QString FixedImportResult::countLine() const
{
    return QStringLiteral("导入结束，共计导入信息 ") + QString::number(imported) + QStringLiteral(" 条");
}

QueueFixedFlow::QueueFixedFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QString QueueFixedFlow::check(const QString &file, const FixedBlock &b)
{
    if (file.trimmed().isEmpty())
        return QStringLiteral("请选择需要导入的数据文件！");
    if (!QFile::exists(file.trimmed()))
        return QStringLiteral("要导入的文档不存在，请重新选择！");
    if (b.testSub < 1 || b.testSub > 4)
        return QStringLiteral("请选择考试科目！");
    if ((b.testSub == 2 || b.testSub == 3) && b.carType.isEmpty())
        return QStringLiteral("请选择考试车型！");
    if (b.start <= 0)
        return QStringLiteral("起始序号必须大于0！");
    if (b.end < b.start)
        return QStringLiteral("截止序号不能小于起始序号！");
    return {};
}

QList<int> QueueFixedFlow::earlierImports(const FixedBlock &b)
{
    const QString ids = m_conn
                            .scalar(kEarlier, {{QStringLiteral("aCarType"), b.groupCarType()},
                                               {QStringLiteral("aTestSub"), b.testSub},
                                               {QStringLiteral("aTestDate"), dayText(b.day)},
                                               {QStringLiteral("StartSequence"), b.start},
                                               {QStringLiteral("EndSequence"), b.end}})
                            .toString();
    QList<int> out;
    for (const QString &part : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            out << id;
    }
    return out;
}

Reservation QueueFixedFlow::reserve(const FixedBlock &b, bool earlier)
{
    const bool car = b.testSub == 2 || b.testSub == 3;
    const vm::SqlParams group{{QStringLiteral("aTestSub"), b.testSub},
                              {QStringLiteral("aTestDate"), dayText(b.day)},
                              {QStringLiteral("aCarType"), b.groupCarType()}};
    Reservation r;
    try {
        vm::Transaction tx(m_conn);
        QSqlQuery q = m_conn.exec(car ? kCounterCar : kCounterNoCar, group);
        const bool exists = q.next();
        const int id = exists ? q.value(0).toInt() : 0;
        const int max = exists ? q.value(1).toInt() : 0;
        q.finish();
        if (!exists) {
            vm::SqlParams p = group;
            p << qMakePair(QStringLiteral("aMaxSequence"), QVariant(b.end));
            m_conn.exec(kNewCounter, p);
        } else if (max < b.start) {
            m_conn.exec(kMoveCounter, {{QStringLiteral("aMaxSequence"), b.end}, {QStringLiteral("aID"), id}});
        } else if (!earlier) {
            r.message = QStringLiteral("当前已排最大考试序号(") + QString::number(max)
                        + QStringLiteral(")包含起始序号，请重新选择序号范围！");
            tx.commit();
            return r;
        }
        vm::SqlParams p = group;
        p << qMakePair(QStringLiteral("StartSequence"), QVariant(b.start))
          << qMakePair(QStringLiteral("EndSequence"), QVariant(b.end));
        m_conn.exec(kRecord, p);
        r.blockId = m_conn.scalar(kBlockId).toInt();
        tx.commit();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        return {0, QStringLiteral("操作失败，请重试！")};
    }
    return r;
}

FixedImportResult QueueFixedFlow::importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId,
                                             const QList<int> &earlier, const std::function<void(int)> &progress)
{
    FixedImportResult res;
    const QString signIn = m_conn.scalar(kQueueType).toString().trimmed() == QLatin1String("1") ? kSignIn : QString();
    if (!earlier.isEmpty())
        m_conn.exec(kDeleteEarlier + idList(earlier) + QLatin1Char(')'));
    const bool car = b.testSub == 2 || b.testSub == 3;
    int last = 0;
    for (int j = 1; j < sheet.rowCount(); ++j) {
        const int row = j + 1;
        const QString name = sheet.cell(row, 1).trimmed();
        const QString number = sheet.cell(row, 2).trimmed();
        const QString queue = sheet.cell(row, 3).trimmed();
        const QString tag = QString::number(j);
        if (progress)
            progress(j);
        if (name.isEmpty() || number.isEmpty() || queue.isEmpty()) {
            res.lines << tag + QStringLiteral("：考生信息不完整！");
            continue;
        }
        const int n = queue.toInt();
        if (n == 0 || n < b.start || n > b.end) {
            res.lines << tag + QStringLiteral("：考生序号未指定或超出指定序号范围！");
            continue;
        }
        if (n < last) {
            res.lines << tag + QStringLiteral("：考生序号不正确（请按序号先后顺序对考生进行排序）！");
            continue;
        }
        if (n == last) {
            res.lines << tag + QStringLiteral("：考生序号重复！");
            continue;
        }
        const QString masked = vm::MaskText(number);
        vm::SqlParams p{{QStringLiteral("aName"), name},
                        {QStringLiteral("aIDCardNum"), number},
                        {QStringLiteral("aTestSub"), b.testSub},
                        {QStringLiteral("aTestDate"), dayText(b.day)}};
        if (!masked.isEmpty())
            p << qMakePair(QStringLiteral("IDCardNumEX"), QVariant(masked));
        QString find = masked.isEmpty() ? kFindPlain : kFindMasked;
        if (car) {
            find += QStringLiteral(" and CarType=:aCarType");
            p << qMakePair(QStringLiteral("aCarType"), QVariant(b.carType));
        }
        try {
            vm::Transaction tx(m_conn);
            QSqlQuery q = m_conn.exec(find + kFindTail, p);
            const vm::SqlParams numbering{{QStringLiteral("aSortSequence"), n},
                                          {QStringLiteral("SortSequenceEX"), n},
                                          {QStringLiteral("aFixedID"), blockId}};
            if (q.next()) {
                const int id = q.value(0).toInt();
                const int sorted = q.value(1).toInt();
                q.finish();
                if (sorted > 0) {
                    res.lines << tag + QStringLiteral("：考生已排号！");
                } else {
                    vm::SqlParams u = numbering;
                    u << qMakePair(QStringLiteral("aID"), QVariant(id));
                    m_conn.exec(kNumber.arg(signIn), u);
                    ++res.imported;
                }
            } else {
                q.finish();
                vm::SqlParams u = numbering;
                u << qMakePair(QStringLiteral("aName"), QVariant(name))
                  << qMakePair(QStringLiteral("aIDCardNum"), QVariant(number))
                  << qMakePair(QStringLiteral("aCarType"), QVariant(b.groupCarType()))
                  << qMakePair(QStringLiteral("aTestSub"), QVariant(b.testSub))
                  << qMakePair(QStringLiteral("aTestDate"), QVariant(dayText(b.day)));
                m_conn.exec(kInsert.arg(signIn), u);
                ++res.imported;
            }
            tx.commit();
            last = n;
        } catch (const vm::DbError &e) {
            logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
            res.lines << tag + QStringLiteral("：考生信息导入失败！");
        }
    }
    return res;
}

} // namespace desk
