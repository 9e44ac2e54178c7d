#pragma once
#include "ProgramSettings.h"

#include <QString>

#include <array>

namespace examverify {

inline constexpr const char *kProgram = "VMExamVerify";

// The station's own file "\Conf\VMExamVerify.conf", section "default".
struct ExamConfig {
    QString Server;
    // "1": the station serves subject 1 … 4.
    std::array<QString, 4> Sub{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};

    // "0" then ",1" … ",4" for each subject served: only digits and commas,
    // so it may be pasted after "TestSub in (". The leading 0 matches no
    // subject and keeps the list valid when none is served.
    QString SubjectList() const;
};

QString examConfigPath(const QString &exeDir);

// An unreadable file still gives the server text it yields.
vm::ConfigRead readExamConfig(const QString &path, ExamConfig &cfg);

// "确定" of the settings dialog up to the connection: the message that keeps
// the dialog open, or empty once `cfg` took the ticked subjects.
QString checkConfigDialog(const QString &host, const std::array<bool, 4> &ticked, ExamConfig &cfg);
// After the connection succeeded: Server and Sub1 … Sub4.
bool writeExamConfig(const QString &path, const QString &host, const ExamConfig &cfg);

} // namespace examverify
