/*
 * Turns a chosen candidate line into the row the kiosk numbers. Lines of other subjects pass
 * through as they are. A subject-4 line is refused while today's subject 3 is unverified;
 * otherwise it resolves to today's subject-4 row, which is created inside a transaction when
 * missing. Database errors are logged and end with the retry text and no row chosen.
 */
#include "StuChooseFlow.h"

#include "CallableSlot.h"
#include "SortTypes.h"

#include "IdLookup.h"
#include "PersonRow.h"

#include <QSqlQuery>

namespace sorting {
namespace {
const QString kUnit = QStringLiteral("UnitStuChoose");
// His subject-3 row of today decides whether subject 3 is still open: an
// unverified duplicate of a verified row does not.
const QString kSubject3 = QStringLiteral(
    "select id, HasVerify, KSCC from student_info where %1 and Name=:aName and TestSub=3 and TestDate = "
    "CURRENT_DATE");
// Today's subject-4 row of the person, read by column position: 0 id, 1 fee mark, 2 slot.
const QString kToday4 = QStringLiteral(
    "select id, JFBJ, KSCC from student_info where %1 and Name=:aName and TestSub=4 and "
    "TestDate = CURRENT_DATE");
// A created row has FromCG 0, no car type and today's date.
const QString kInsert4 = QStringLiteral(
    "insert into student_info set `Name`=:aName, IDCardNum=:aIDCardNum, FromCG=\"0\", TestSub=4, "
    "TestDate=CURRENT_DATE, CarType=\"\", KSCC=:aKSCC");
// It runs on the same connection and transaction, so it names the row just inserted.
const QString kLastId = QStringLiteral("SELECT LAST_INSERT_ID() as id");
} // namespace

StuChooseFlow::StuChooseFlow(vm::DbConnection &conn, const QString &number, int useKscc)
    : m_conn(conn)
    , m_number(number)
    , m_useKscc(useKscc)
{
}

int StuChooseFlow::todaysSubject4(const StuRow &row, int ownSlot, int &jfbj, int &kscc)
{
    // An empty number read falls back to the line's own identity number.
    const vm::IdCardCondition number = vm::idCardCondition(m_number.isEmpty() ? row.IDCardNum : m_number);
    vm::SqlParams who = number.params;
    who.append({QStringLiteral("aName"), row.Name});
    // This is an unlocked first look: a found row returns its id and hands back its fee mark and
    // slot.
    QSqlQuery q = m_conn.exec(kToday4.arg(number.sql) + vm::personRowTail(), who);
    if (q.next()) {
        jfbj = q.value(1).toInt();
        kscc = q.value(2).toInt();
        return q.value(0).toInt();
    }
    q.finish();
    // The slot is chosen once, before the transaction; with UseKSCC other than 1 it is 0.
    const int slot = m_useKscc == 1 ? vm::slotForNewRow(m_conn, ownSlot) : 0;
    // Looked for again under lock, with the gap where his row would go: a
    // second kiosk serving him meanwhile waits, or deadlocks and runs again,
    // and then takes the row the first one stored.
    return vm::retryLostRace([&] {
        vm::Transaction tx(m_conn);
        QSqlQuery locked = m_conn.exec(kToday4.arg(number.sql) + vm::personRowTail() + QStringLiteral(" FOR UPDATE"), who);
        if (locked.next()) {
            jfbj = locked.value(1).toInt();
            kscc = locked.value(2).toInt();
            const int id = locked.value(0).toInt();
            locked.finish();
            tx.commit();
            return id;
        }
        locked.finish();
        // No row under lock either, so the new row is unpaid and carries the slot chosen above.
        jfbj = 0;
        kscc = slot;
        m_conn.exec(kInsert4, {{QStringLiteral("aName"), row.Name},
                               {QStringLiteral("aIDCardNum"), row.IDCardNum},
                               {QStringLiteral("aKSCC"), slot}});
        QSqlQuery last = m_conn.exec(kLastId);
        const int id = last.next() ? last.value(0).toInt() : -1;
        last.finish();
        tx.commit();
        return id;
    });
}

ChooseOutcome StuChooseFlow::choose(const StuRow &row)
{
    ChooseOutcome out;
    StuChoice &c = out.choice;
    c.rowId = row.id;
    c.subject = row.TestSub;
    c.carType = row.CarType;
    c.sequence = row.SortSequence;
    c.jfbj = row.JFBJ;
    c.kscc = row.KSCC;
    // A subject-4 choice carries no car type and no sequence number.
    if (row.TestSub == 4) {
        c.carType.clear();
        c.sequence = 0;
        try {
            const vm::IdCardCondition number = vm::idCardCondition(m_number.isEmpty() ? row.IDCardNum : m_number);
            vm::SqlParams who = number.params;
            who.append({QStringLiteral("aName"), row.Name});
            // Without a subject-3 row today, the line's own slot stands.
            int ownSlot = row.KSCC;
            {
                QSqlQuery three = m_conn.exec(kSubject3.arg(number.sql) + vm::personRowTail(), who);
                if (three.next()) {
                    // An unverified subject-3 row refuses the choice and keeps the dialog open
                    // with the message.
                    if (three.value(1).toInt() == 0) {
                        out.status = QStringLiteral("您还未参加科目三考试，请选择科目三信息进行排号！");
                        c.rowId = -1;
                        c.jfbj = 0;
                        c.kscc = 0;
                        return out;
                    }
                    // The subject-4 row follows today's subject 3 and its slot.
                    ownSlot = three.value(2).toInt();
                }
            }
            c.rowId = todaysSubject4(row, ownSlot, c.jfbj, c.kscc);
        } catch (const vm::DbError &e) {
            logFailure(kUnit, QStringLiteral("程序异常："), e.message());
            c.rowId = -1;
            out.status = kRetry;
            return out;
        }
    }
    // Lines of other subjects close the dialog with their own values unchanged.
    out.close = true;
    return out;
}

} // namespace sorting
