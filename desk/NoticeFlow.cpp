/*
 * Keeps the two notices the call boards show, in two tables of today's rows. The top-line notice
 * lives in call_param per subject and car type: topPrefix, topBody and topText put the "subject: "
 * prefix on exactly once, loadTop strips it again for the editor, and saveTop writes back only
 * what changed. The full-screen notice lives in fulldisplay_rec as one row per subject of a set,
 * all sharing the set's TestSubStr. subjectSet or storedSet builds the set, idsOf finds its rows
 * for an edit, saveFull adds or edits, and deleteFull only marks the rows deleted.
 */
#include "NoticeFlow.h"

#include "SubjectName.h"

namespace desk {
namespace {
const QString kLoadTop = QStringLiteral(
    "select TopContent from call_param where TestDate=CURRENT_DATE and TestSub=:aTestSub and CarType=:aCarType "
    "order by id");
// Joins the distinct bodies of several rows in loadTop; saveTop writes a joined text back as one
// body.
const QString kTopSeparator = QStringLiteral("; ");
// Locks the key's rows, or the gap where they would go, so two desks saving one key cannot both
// insert.
const QString kLockTop = QStringLiteral(
    "select * from call_param where TestDate=CURRENT_DATE and TestSub=:aTestSub and CarType=:aCarType FOR UPDATE");
const QString kInsertTop = QStringLiteral(
    "insert into call_param set TestDate=CURRENT_DATE, TestSub=:aTestSub, CarType=:aCarType, "
    "TopContent=:TopContent, HasCall=1");
// Has no id condition: every row of the key takes the same text.
const QString kUpdateTop = QStringLiteral(
    "update call_param set TopContent=:TopContent where TestDate=current_date and TestSub=:TestSub and "
    "CarType=:CarType");

// Groups by TestSubStr so a set stored as one row per subject lists once.
const QString kLoadFull = QStringLiteral(
    "select * from fulldisplay_rec where TestDate=CURRENT_DATE and IsDel=0 group by TestSubStr");
const QString kIds = QStringLiteral(
    "select GROUP_CONCAT(id) as IDs from fulldisplay_rec where TestDate=CURRENT_DATE and TestSubStr=:TestSubStr "
    "and IsDel=0");
// Locked, so that two desks adding the same set at once cannot both pass.
const QString kExists = QStringLiteral(
    "select id from fulldisplay_rec where TestDate=CURRENT_DATE and TestSubStr=:TestSubStr and IsDel=0 limit 1 "
    "FOR UPDATE");
// This prefix and kUpdateFull are finished with a comma-joined id list and ')'.
const QString kLockActive = QStringLiteral("select id from fulldisplay_rec where IsDel=0 and id in (");
const QString kUpdateFull = QStringLiteral(
    "update fulldisplay_rec set DisplayContent=:DisplayContent where IsDel=0 and id in (");
// %1 is filled with one subject number; the trailing ';' lets one insert per subject run as a
// single exec.
const QString kInsertFull = QStringLiteral(
    "insert into fulldisplay_rec set TestSub=%1, TestSubStr=:TestSubStr, TestSubStrEX=:TestSubStrEX, "
    "DisplayContent=:DisplayContent, TestDate=CURRENT_DATE;");
// Only sets IsDel, so every row of the set leaves every list, which all filter on IsDel=0.
const QString kDeleteFull = QStringLiteral(
    "update fulldisplay_rec set IsDel=1 where TestDate=CURRENT_DATE and IsDel=0 and TestSubStr=:TestSubStr");
} // namespace

NoticeFlow::NoticeFlow(vm::DbConnection &conn)
    : m_conn(conn)
{
}

QString NoticeFlow::topPrefix(int testSub, const QString &carTypeText)
{
    // Subjects 2 and 3 include the car type, e.g. car type "C1" gives the subject's name, "(C1)",
    // then ": ".
    if (testSub == 2 || testSub == 3)
        return vm::subjectName(testSub) + QLatin1Char('(') + carTypeText + QStringLiteral("): ");
    return vm::subjectName(testSub) + QStringLiteral(": ");
}

QString NoticeFlow::topBody(int testSub, const QString &carTypeText, const QString &stored)
{
    // The prefix is trimmed so that its trailing space does not stop a match after the stored text
    // is trimmed.
    const QString prefix = topPrefix(testSub, carTypeText).trimmed();
    QString t = stored.trimmed();
    // Strips repeated prefixes: with prefix "P:" the text "P: P: hi" loses both and gives "hi". An
    // empty prefix would loop forever, hence the guard.
    while (!prefix.isEmpty() && t.startsWith(prefix))
        t = t.mid(prefix.size()).trimmed();
    return t;
}

QString NoticeFlow::topText(int testSub, const QString &carTypeText, const QString &typed)
{
    const QString t = topBody(testSub, carTypeText, typed);
    // Blank or prefix-only input stays empty rather than becoming a bare prefix.
    if (t.isEmpty())
        return {};
    return topPrefix(testSub, carTypeText) + t;
}

QString NoticeFlow::loadTop(int testSub, const QString &carTypeText)
{
    QStringList texts;
    QSqlQuery q = m_conn.exec(kLoadTop, {{QStringLiteral("aTestSub"), testSub}, {QStringLiteral("aCarType"), carTypeText}});
    // Rows come in id order. Bodies already seen are skipped, so rows "P: a", "P: a", "P: b" give
    // "a; b".
    while (q.next()) {
        const QString t = topBody(testSub, carTypeText, q.value(0).toString());
        if (!t.isEmpty() && !texts.contains(t))
            texts << t;
    }
    return texts.join(kTopSeparator);
}

bool NoticeFlow::saveTop(int testSub, const QString &carTypeText, const QString &typed,
                         const std::optional<QString> &shown)
{
    // Compares trimmed texts: reopening and confirming without edits keeps rows of several slots
    // with their own notices. A missing `shown` always writes.
    if (shown && typed.trimmed() == shown->trimmed())
        return false;
    const QString text = topText(testSub, carTypeText, typed);
    vm::Transaction tx(m_conn);
    QSqlQuery q = m_conn.exec(kLockTop, {{QStringLiteral("aTestSub"), testSub}, {QStringLiteral("aCarType"), carTypeText}});
    const bool exists = q.next();
    // Frees the locking result before the next statement runs on the same connection.
    q.finish();
    if (!exists) {
        // The first save of the key today creates its row with HasCall=1.
        m_conn.exec(kInsertTop, {{QStringLiteral("aTestSub"), testSub},
                                 {QStringLiteral("aCarType"), carTypeText},
                                 {QStringLiteral("TopContent"), text}});
    } else {
        m_conn.exec(kUpdateTop, {{QStringLiteral("TopContent"), text},
                                 {QStringLiteral("TestSub"), testSub},
                                 {QStringLiteral("CarType"), carTypeText}});
    }
    tx.commit();
    return true;
}

QList<FullNotice> NoticeFlow::loadFull()
{
    QList<FullNotice> out;
    QSqlQuery q = m_conn.exec(kLoadFull);
    while (q.next()) {
        out.append({q.value(QStringLiteral("TestSubStr")).toString(), q.value(QStringLiteral("TestSubStrEX")).toString(),
                    q.value(QStringLiteral("DisplayContent")).toString()});
    }
    return out;
}

SubjectSet NoticeFlow::subjectSet(const QList<int> &ticked)
{
    SubjectSet s;
    QStringList digits;
    QStringList names;
    // Walks 1..4 rather than `ticked`: duplicates and numbers outside the range are dropped and
    // the order is ascending. Ticked {3,1} gives subjects [1,3] and str "1,3".
    for (int sub = 1; sub <= 4; ++sub) {
        if (!ticked.contains(sub))
            continue;
        s.subjects.append(sub);
        digits << QString::number(sub);
        names << vm::subjectName(sub);
    }
    s.str = digits.join(QLatin1Char(','));
    s.strEX = names.join(QLatin1Char(','));
    return s;
}

SubjectSet NoticeFlow::storedSet(const QString &testSubStr, const QString &testSubStrEX)
{
    SubjectSet s;
    for (int sub = 1; sub <= 4; ++sub) {
        // Finds each digit anywhere in the stored text, so "1,3" gives [1,3]. str and strEX are
        // kept as stored, so they still match the stored rows.
        if (testSubStr.contains(QString::number(sub)))
            s.subjects.append(sub);
    }
    s.str = testSubStr;
    s.strEX = testSubStrEX;
    return s;
}

QList<int> NoticeFlow::idsOf(const QString &testSubStr)
{
    QList<int> ids;
    const QString text = m_conn.scalar(kIds, {{QStringLiteral("TestSubStr"), testSubStr}}).toString();
    // A NULL GROUP_CONCAT gives empty text and no ids. Parts that are not numbers are skipped.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString NoticeFlow::saveFull(bool editing, const SubjectSet &set, const QString &content, const QList<int> &ids)
{
    if (set.subjects.isEmpty())
        return QStringLiteral("请选择显示科目！");
    const QString text = content.trimmed();
    if (text.isEmpty())
        return QStringLiteral("请输入显示内容！");
    try {
        // The add's test locks the set's index entries and the gap where its
        // rows would go: of two desks adding one set at once, one waits or
        // deadlocks and, run again, finds the other's notice.
        return vm::retryLostRace([&]() -> QString {
            vm::Transaction tx(m_conn);
            if (editing) {
                // Another desk may have deleted the notice since the editor
                // opened: a deleted row never takes the text, which the board
                // would then show nowhere.
                QStringList idText;
                for (int id : ids)
                    idText << QString::number(id);
                const QString in = idText.join(QLatin1Char(',')) + QLatin1Char(')');
                // An empty id list returns before building "in )"; otherwise no active row left
                // among the ids means the notice was deleted.
                if (ids.isEmpty() || !m_conn.exec(kLockActive + in + QStringLiteral(" FOR UPDATE")).next())
                    return noticeGoneText();
                // Writes the text to each still-active row among the ids; rows deleted meanwhile
                // are not touched.
                m_conn.exec(kUpdateFull + in, {{QStringLiteral("DisplayContent"), text}});
            } else {
                if (m_conn.exec(kExists, {{QStringLiteral("TestSubStr"), set.str}}).next())
                    return QStringLiteral("当前选择科目已设置显示内容！");
                QString statements;
                // Set [1,3] gives two inserts, with TestSub 1 and 3, both bound to the same
                // TestSubStr, TestSubStrEX and text.
                for (int sub : set.subjects)
                    statements += kInsertFull.arg(sub);
                m_conn.exec(statements, {{QStringLiteral("TestSubStr"), set.str},
                                         {QStringLiteral("TestSubStrEX"), set.strEX},
                                         {QStringLiteral("DisplayContent"), text}});
            }
            tx.commit();
            return {};
        });
    } catch (const vm::DbError &e) {
        // Any DbError left after the retries is logged and shown as a generic failure message; the
        // caller never sees the exception.
        logFailure(QStringLiteral("UnitFullAdd"), QStringLiteral("程序异常_："), e.message());
        return QStringLiteral("操作失败，请重试！");
    }
}

QString NoticeFlow::noticeGoneText() { return QStringLiteral("该显示信息已被删除，请重新添加！"); }

void NoticeFlow::deleteFull(const QString &testSubStr)
{
    m_conn.exec(kDeleteFull, {{QStringLiteral("TestSubStr"), testSubStr}});
}

} // namespace desk
