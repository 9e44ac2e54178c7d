/*
 * Builds the texts an interrupted import shows. These are the memo-line prefix for a record, the
 * line for a record whose write may or may not have been stored, and the closing message with its
 * counts. The wording of that message depends on why the import stopped.
 */
#include "ImportStop.h"

namespace desk {

QString recordLinePrefix(int i, const QString &name, const QString &number)
{
    return QString::number(i) + QStringLiteral("：考生：") + name + QLatin1Char('(') + number + QStringLiteral(")，");
}

QString ImportStop::unconfirmedLine() const
{
    // 0 marks no unconfirmed record, so no line is produced.
    if (unconfirmedRecord == 0)
        return {};
    return recordLinePrefix(unconfirmedRecord, unconfirmedName, unconfirmedNumber)
           + QStringLiteral("写入时与数据库的连接中断，无法确认是否已导入！");
}

QString ImportStop::markUnconfirmed(int i, const QString &name, const QString &number)
{
    unconfirmedRecord = i;
    unconfirmedName = name;
    unconfirmedNumber = number;
    return unconfirmedLine();
}

QString ImportStop::message() const
{
    const QString reach = QStringLiteral("共%1条记录，已处理%2条，已导入%3人。").arg(total).arg(done).arg(stored);
    // Rows already stored are found by the duplicate test of the next run, so
    // the same file finishes the rest without doubling anyone.
    const QString again = QStringLiteral("重新导入同一文件即可导入其余考生，已导入的考生不会重复导入。");
    // The unconfirmed record is named in the closing message only when one was marked.
    const QString unconfirmed = unconfirmedRecord == 0
                                    ? QString()
                                    : QStringLiteral("第%1条记录（考生：%2(%3)）写入时连接中断，无法确认是否已导入。")
                                          .arg(unconfirmedRecord)
                                          .arg(unconfirmedName, unconfirmedNumber);
    if (reason == Reason::Operator)
        return QStringLiteral("导入已停止！") + reach + unconfirmed + again;
    // ConnectionLost and None both take this wording; only Operator gets the shorter one.
    return QStringLiteral("与数据库的连接已中断，导入已停止！") + reach + unconfirmed + QStringLiteral("请在数据库恢复后")
           + again;
}

} // namespace desk
