#pragma once
#include "DbConnection.h"

#include <QDateTime>

#include <optional>

namespace vm {

// The boards' clock read, "select CURRENT_TIMESTAMP as SvrTime"; empty when
// the server cannot be reached or gives no time.
std::optional<QDateTime> readServerTime(DbConnection &conn);

} // namespace vm
