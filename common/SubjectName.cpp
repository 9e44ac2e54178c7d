/*
 * Maps exam subject codes 1 to 4 to their screen names, and any other code to empty.
 */
#include "SubjectName.h"

namespace vm {

QString subjectName(int testSub)
{
    switch (testSub) {
    case 1: return QStringLiteral("理论考试");
    case 2: return QStringLiteral("科目二");
    case 3: return QStringLiteral("科目三");
    case 4: return QStringLiteral("安全文明考试");
    default: return {};
    }
}

} // namespace vm
