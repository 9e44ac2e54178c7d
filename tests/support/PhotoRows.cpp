/*
 * Makes photo test data: bmpBytes encodes a one-colour image as BMP bytes in memory, and
 * storePhoto files such bytes in this month's photo table and then points the student row at that
 * table.
 */
#include "PhotoRows.h"

#include "MonthlyTables.h"

#include <QBuffer>
#include <QImage>

namespace vmtest {

QByteArray bmpBytes(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

QString storePhoto(vm::DbConnection &db, int id, const QByteArray &bytes)
{
    const QString table = vm::ensureMonthlyTable(db, vm::MonthlyKind::Photo);
    db.exec(QStringLiteral("insert into %1 set StuInfoID=:aID, StuPhoto=:aPhoto").arg(table),
            {{"aID", id}, {"aPhoto", bytes}});
    // Runs after the insert, so the row never names a table that lacks its photo.
    db.exec(QStringLiteral("update student_info set PhotoTable=:aTable where id=:aID"), {{"aTable", table}, {"aID", id}});
    return table;
}

} // namespace vmtest
