#include "DbError.h"

namespace vm {
DbError::DbError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
{
}

bool DbError::isConnectionLostCode(int code)
{
    switch (code) {
    case 2006:   // server has gone away
    case 2013:   // lost connection during query
    case 2055:   // lost connection (extended)
    case 1053:   // server shutdown in progress
    case 1158:   // network read error
    case 1159:   // network read time-out
    case 1160:   // network write error
    case 1161:   // network write time-out
    case 1927:   // connection was killed
    case 4031:   // disconnected for inactivity (wait_timeout)
        return true;
    default:
        return false;
    }
}
} // namespace vm
