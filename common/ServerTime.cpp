/*
 * Reads the server's current time in one query; a database error or an invalid time gives no
 * value.
 */
#include "ServerTime.h"

namespace vm {

namespace {
const QString kServerTime = QStringLiteral("select CURRENT_TIMESTAMP as SvrTime");
} // namespace

std::optional<QDateTime> readServerTime(DbConnection &conn)
{
    try {
        const QDateTime t = conn.scalar(kServerTime).toDateTime();
        if (t.isValid())
            return t;
    } catch (const DbError &) {
    }
    return std::nullopt;
}

} // namespace vm
