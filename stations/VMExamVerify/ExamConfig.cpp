/*
 * Reads, checks and writes the exam verify station's config and turns its subject flags into an
 * SQL list. Each Sub entry is "1" when the station serves that subject and "0" otherwise.
 */
#include "ExamConfig.h"

#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"


namespace examverify {

namespace {
const QString kSection = QStringLiteral("default");
const QString kOne = QStringLiteral("1");

QString subKey(int i) { return QStringLiteral("Sub%1").arg(i + 1); }
} // namespace

QString ExamConfig::SubjectList() const
{
    // Sub = {"1","0","1","0"} gives "0,1,3".
    QString list = QStringLiteral("0");
    for (int i = 0; i < 4; ++i) {
        // Only the exact text "1" counts; any other value leaves the subject out.
        if (Sub[i] == kOne)
            list += QLatin1Char(',') + QString::number(i + 1);
    }
    return list;
}

QString examConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

vm::ConfigRead readExamConfig(const QString &path, ExamConfig &cfg)
{
    // All four are reset to "1" first, so a missing or unreadable file leaves every subject
    // served.
    for (QString &s : cfg.Sub)
        s = kOne;
    const vm::IniFile ini(path);
    const std::optional<vm::ConfigRead> problem = vm::configFileProblem(ini);
    if (problem == vm::ConfigRead::Missing)
        return vm::ConfigRead::Missing;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    // Server is read before the unreadable check, so an unreadable file still yields its server
    // text.
    cfg.Server = values.text(QStringLiteral("Server"));
    if (problem)
        return vm::ConfigRead::Unreadable;
    for (int i = 0; i < 4; ++i)
        cfg.Sub[i] = values.flagText(subKey(i), 1);
    return cfg.Server.isEmpty() ? vm::ConfigRead::NoServer : vm::ConfigRead::Ready;
}

QString checkConfigDialog(const QString &host, const std::array<bool, 4> &ticked, ExamConfig &cfg)
{
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    // Subjects are reset only after the host check. When nothing is ticked, cfg keeps all four at
    // "1" and the message is returned.
    for (QString &s : cfg.Sub)
        s = kOne;
    if (!(ticked[0] || ticked[1] || ticked[2] || ticked[3]))
        return QStringLiteral("请选择考试科目！");
    for (int i = 0; i < 4; ++i) {
        if (!ticked[i])
            cfg.Sub[i] = QStringLiteral("0");
    }
    return {};
}

bool writeExamConfig(const QString &path, const QString &host, const ExamConfig &cfg)
{
    vm::IniFile ini(path);
    // Writes the dialog's host, not cfg.Server.
    ini.setString(kSection, QStringLiteral("Server"), host);
    for (int i = 0; i < 4; ++i)
        ini.setString(kSection, subKey(i), cfg.Sub[i]);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

} // namespace examverify
