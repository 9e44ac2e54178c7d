#include "QueueFixedFlow.h"

#include "IdLookup.h"

#include <QFile>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitQueueFixed");
const QString kEarlier = QStringLiteral(
    "select GROUP_CONCAT(id) as IDs from student_fixed_sort_rec where CarType=:aCarType and TestSub=:aTestSub and "
    "TestDate=:aTestDate and StartSequence=:StartSequence and EndSequence=:EndSequence order by id desc limit 1");
// Every slot's counter of the group, in slot order: with exam slots the kiosks
// draw from one row per slot, and each of them must go on after the block.
const QString kCounterNoCar = QStringLiteral(
    "select id, MaxSequence, KSCC from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and "
    "CarType = \"\" order by KSCC FOR UPDATE");
const QString kCounterCar = QStringLiteral(
    "select id, MaxSequence, KSCC from student_sort where TestSub=:aTestSub and TestDate=:aTestDate and "
    "CarType=:aCarType and CarModel=0 order by KSCC FOR UPDATE");
const QString kUseKSCC = QStringLiteral("select UseKSCC from baseinfo_set limit 1");
const QString kSlots = QStringLiteral("select KSCC from baseinfo_kscc where KSCC>0 order by KSCC");
const QString kNewCounter = QStringLiteral(
    "insert into student_sort set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "MaxSequence=:aMaxSequence, KSCC=:aKSCC");
const QString kMoveCounter = QStringLiteral("update student_sort set MaxSequence=:aMaxSequence where id=:aID");
const QString kRecord = QStringLiteral(
    "insert into student_fixed_sort_rec set CarType=:aCarType, TestSub=:aTestSub, TestDate=:aTestDate, "
    "StartSequence=:StartSequence, EndSequence=:EndSequence");
const QString kBlockId = QStringLiteral("SELECT LAST_INSERT_ID() as aaa");

const QString kQueueType = QStringLiteral("select QueueType from baseinfo_set limit 1");
const QString kSignIn = QStringLiteral("SignInSequence=:aSortSequence, SingnInTime=Now(),");
const QString kFindMasked = QStringLiteral(
    "select id, SortSequence from student_info where `name`=:aName and (IDCardNum=:aIDCardNum or "
    "IDCardNum=:IDCardNumEX) and TestSub=:aTestSub and TestDate=:aTestDate ");
const QString kFindPlain = QStringLiteral(
    "select id, SortSequence from student_info where `name`=:aName and IDCardNum=:aIDCardNum and "
    "TestSub=:aTestSub and TestDate=:aTestDate ");
// Locked: a kiosk numbering the same candidate meanwhile must not have its
// number overwritten.
const QString kFindTail = QStringLiteral(" order by id limit 1 FOR UPDATE");
const QString kNumber = QStringLiteral(
    "update student_info set SortSequence=:aSortSequence, SortSequenceEX=:SortSequenceEX, SortTime=Now(),%1 "
    "FixedID=:aFixedID where id=:aID");
const QString kInsert = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, CarType=:aCarType, TestSub=:aTestSub, "
    "TestDate=:aTestDate, SortSequence=:aSortSequence,%1 SortSequenceEX=:SortSequenceEX, SortTime=Now(), "
    "FixedID=:aFixedID, KSCC=:aKSCC");
// What a numbered row held before, kept before the numbering overwrites it.
const QString kItemNumbered = QStringLiteral(
    "insert into student_fixed_sort_item (FixedID, InfoID, IsNew, SortSequence, SignInSequence, OldSortSequence, "
    "OldSortSequenceEX, OldSortTime, OldSignInSequence, OldSingnInTime) select :aFixedID, id, 0, :aSortSequence, "
    ":aSignInSequence, SortSequence, SortSequenceEX, SortTime, SignInSequence, SingnInTime from student_info "
    "where id=:aID");
const QString kItemInserted = QStringLiteral(
    "insert into student_fixed_sort_item set FixedID=:aFixedID, InfoID=LAST_INSERT_ID(), IsNew=1, "
    "SortSequence=:aSortSequence, SignInSequence=:aSignInSequence");

// The rows of earlier imports of a block, with what each import did to them.
const QString kEarlierRows = QStringLiteral(
    "select i.id, i.`Name`, i.IDCardNum, i.SortSequence, i.SignInSequence, i.CanVerify, i.HasVerify, "
    "r.id as ItemID, r.IsNew, r.SortSequence as BlockSequence, r.SignInSequence as BlockSignIn, "
    "r.OldSignInSequence from student_info i left join student_fixed_sort_item r on r.InfoID=i.id and "
    "r.FixedID=i.FixedID where i.FixedID in (%1) order by i.id FOR UPDATE");
const QString kDeleteRow = QStringLiteral("delete from student_info where id=:aID");
const QString kRestore = QStringLiteral(
    "update student_info i, student_fixed_sort_item r set i.SortSequence=r.OldSortSequence, "
    "i.SortSequenceEX=r.OldSortSequenceEX, i.SortTime=r.OldSortTime, i.FixedID=0 where i.id=:aID and r.id=:aItemID");
const QString kRestoreSignIn = QStringLiteral(
    "update student_info i, student_fixed_sort_item r set i.SignInSequence=r.OldSignInSequence, "
    "i.SingnInTime=r.OldSingnInTime where i.id=:aID and r.id=:aItemID");
// A row numbered by an import that kept no entry had no number before it.
const QString kClear = QStringLiteral(
    "update student_info set SortSequence=0, SortSequenceEX=0, SortTime=NULL, FixedID=0 where id=:aID");
const QString kClearSignIn = QStringLiteral(
    "update student_info set SignInSequence=0, SingnInTime=NULL where id=:aID");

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

QList<int> QueueFixedFlow::counterSlots()
{
    if (m_conn.scalar(kUseKSCC).toInt() != 1)
        return {0};
    QList<int> slotList;
    QSqlQuery q = m_conn.exec(kSlots);
    while (q.next())
        slotList << q.value(0).toInt();
    return slotList.isEmpty() ? QList<int>{0} : slotList;
}

Reservation QueueFixedFlow::reserve(const FixedBlock &b, bool earlier)
{
    const bool car = b.testSub == 2 || b.testSub == 3;
    const vm::SqlParams group{{QStringLiteral("aTestSub"), b.testSub},
                              {QStringLiteral("aTestDate"), dayText(b.day)},
                              {QStringLiteral("aCarType"), b.groupCarType()}};
    Reservation r;
    try {
        QList<int> missing = counterSlots();
        vm::Transaction tx(m_conn);
        struct Counter {
            int id, max;
        };
        QList<Counter> counters;
        int highest = 0;
        QSqlQuery q = m_conn.exec(car ? kCounterCar : kCounterNoCar, group);
        while (q.next()) {
            counters.append({q.value(0).toInt(), q.value(1).toInt()});
            highest = std::max(highest, q.value(1).toInt());
            missing.removeAll(q.value(2).toInt());
        }
        q.finish();
        if (!counters.isEmpty() && highest >= b.start && !earlier) {
            r.message = QStringLiteral("当前已排最大考试序号(") + QString::number(highest)
                        + QStringLiteral(")包含起始序号，请重新选择序号范围！");
            tx.commit();
            return r;
        }
        for (const Counter &c : counters) {
            if (c.max < b.end)
                m_conn.exec(kMoveCounter, {{QStringLiteral("aMaxSequence"), b.end}, {QStringLiteral("aID"), c.id}});
        }
        for (int slot : missing) {
            vm::SqlParams p = group;
            p << qMakePair(QStringLiteral("aMaxSequence"), QVariant(b.end))
              << qMakePair(QStringLiteral("aKSCC"), QVariant(slot));
            m_conn.exec(kNewCounter, p);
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

QueueFixedFlow::Released QueueFixedFlow::releaseEarlier(const QList<int> &earlier)
{
    Released out;
    if (earlier.isEmpty())
        return out;
    vm::Transaction tx(m_conn);
    QSqlQuery q = m_conn.exec(kEarlierRows.arg(idList(earlier)));
    struct Row {
        int id, number, itemId;
        bool isNew, signIn;
    };
    QList<Row> rows;
    while (q.next()) {
        auto v = [&q](const char *name) { return q.value(QString::fromLatin1(name)); };
        const bool hasItem = !v("ItemID").isNull();
        const int number = v("SortSequence").toInt();
        const int signIn = v("SignInSequence").toInt();
        const int blockNumber = hasItem ? v("BlockSequence").toInt() : number;
        if (number > 0 && number != blockNumber)
            continue;   // cleared and numbered again since: the number is no longer the block's
        const int blockSignIn = hasItem ? v("BlockSignIn").toInt() : (signIn == number ? number : 0);
        const int signInBefore = hasItem ? v("OldSignInSequence").toInt() : 0;
        QString progress;
        if (v("HasVerify").toInt() == 1)
            progress = QStringLiteral("已核验");
        else if (v("CanVerify").toInt() == 1)
            progress = QStringLiteral("已叫号");
        else if (signIn != (blockSignIn > 0 ? blockSignIn : signInBefore))
            progress = QStringLiteral("已签到");
        if (!progress.isEmpty()) {
            out.lines << v("Name").toString() + QLatin1Char('(') + v("IDCardNum").toString() + QStringLiteral(")：考生")
                             + progress + QStringLiteral("，保留考试序号") + QString::number(number) + QStringLiteral("！");
            out.kept.insert(number);
            continue;
        }
        rows.append({v("id").toInt(), number, hasItem ? v("ItemID").toInt() : 0, v("IsNew").toInt() == 1,
                     blockSignIn > 0});
    }
    q.finish();
    for (const Row &r : rows) {
        const vm::SqlParams p{{QStringLiteral("aID"), r.id}, {QStringLiteral("aItemID"), r.itemId}};
        if (r.isNew)
            m_conn.exec(kDeleteRow, p);
        else if (r.itemId > 0)
            m_conn.exec(kRestore, p);
        else
            m_conn.exec(kClear, p);
        if (!r.isNew && r.signIn)
            m_conn.exec(r.itemId > 0 ? kRestoreSignIn : kClearSignIn, p);
    }
    tx.commit();
    return out;
}

int QueueFixedFlow::insertSlot()
{
    const QList<int> slotList = counterSlots();
    return slotList.first();
}

FixedImportResult QueueFixedFlow::importRows(const vm::Sheet &sheet, const FixedBlock &b, int blockId,
                                             const QList<int> &earlier, const std::function<void(int)> &progress)
{
    FixedImportResult res;
    const bool signsIn = m_conn.scalar(kQueueType).toString().trimmed() == QLatin1String("1");
    const QString signIn = signsIn ? kSignIn : QString();
    const int slot = insertSlot();
    const Released released = releaseEarlier(earlier);
    res.lines = released.lines;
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
                                          {QStringLiteral("aSignInSequence"), signsIn ? n : 0},
                                          {QStringLiteral("aFixedID"), blockId}};
            const bool found = q.next();
            const int id = found ? q.value(0).toInt() : 0;
            const int sorted = found ? q.value(1).toInt() : 0;
            q.finish();
            if (sorted > 0) {
                res.lines << tag + QStringLiteral("：考生已排号！");
            } else if (released.kept.contains(n)) {
                // A candidate who went on with this number keeps it.
                res.lines << tag + QStringLiteral("：考生序号已被其他考生占用！");
            } else if (found) {
                vm::SqlParams u = numbering;
                u << qMakePair(QStringLiteral("aID"), QVariant(id));
                m_conn.exec(kItemNumbered, u);
                m_conn.exec(kNumber.arg(signIn), u);
                ++res.imported;
            } else {
                vm::SqlParams u = numbering;
                u << qMakePair(QStringLiteral("aName"), QVariant(name))
                  << qMakePair(QStringLiteral("aIDCardNum"), QVariant(number))
                  << qMakePair(QStringLiteral("aCarType"), QVariant(b.groupCarType()))
                  << qMakePair(QStringLiteral("aTestSub"), QVariant(b.testSub))
                  << qMakePair(QStringLiteral("aTestDate"), QVariant(dayText(b.day)))
                  << qMakePair(QStringLiteral("aKSCC"), QVariant(slot));
                m_conn.exec(kInsert.arg(signIn), u);
                m_conn.exec(kItemInserted, u);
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
