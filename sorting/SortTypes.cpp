/*
 * Writes a caught failure to the debug log under the program's name.
 */
#include "SortTypes.h"

#include "UnitDebugLog.h"

namespace sorting {

void logFailure(const QString &unit, const QString &prefix, const QString &text)
{
    vm::WriteDebugLog(nullptr, kProgram, unit, prefix + text);
}

} // namespace sorting
