#pragma once
#include <QString>

namespace vm {

// An exam subject as the screens name it: "理论考试", "科目二", "科目三",
// "安全文明考试" for 1 to 4; empty for other codes.
QString subjectName(int testSub);

} // namespace vm
