/*
 * Reads, checks and writes the board's settings, and builds its database settings and per-tick
 * connections. readDisplayConfig and acceptConfigDialog both reset the subject flags, HideColumn
 * and ShowTop before anything else, so an early return leaves those defaults rather than older
 * values. SubjectList turns the four "1"/"0" flags into the digit list the queries paste into SQL.
 * tickConnection names each connection with a shared atomic counter so that no two ticks share
 * one.
 */
#include "DisplayConfig.h"

#include "BoardSize.h"
#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"
#include "SubjectName.h"

#include <QAtomicInt>

namespace display {

namespace {
const QString kSection = QStringLiteral("default");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
} // namespace

bool DisplayConfig::anySubject() const
{
    // Only the exact text "1" counts; any other value means off.
    return TestA == kOne || TestB == kOne || TestB1 == kOne || TestC == kOne;
}

QString DisplayConfig::SubjectList() const
{
    // TestB and TestC on give "0,2,4". The leading "0" means the list is never empty.
    QString list = kZero;
    const QString *keys[] = {&TestA, &TestB, &TestB1, &TestC};
    for (int i = 0; i < 4; ++i) {
        if (*keys[i] == kOne)
            list += QLatin1Char(',') + QString::number(i + 1);
    }
    return list;
}

QString DisplayConfig::subjectsLabel() const
{
    const QString *keys[] = {&TestA, &TestB, &TestB1, &TestC};
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        if (*keys[i] == kOne)
            shown << vm::subjectName(i + 1);
    }
    // Gives an empty string when no subject is on.
    return shown.join(QLatin1Char(','));
}

QString displayConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

ConfigReadResult readDisplayConfig(const QString &path, QSize screen, DisplayConfig &cfg, int sharedPort)
{
    cfg.TestA = cfg.TestB = cfg.TestB1 = cfg.TestC = kZero;
    cfg.HideColumn = 0;
    cfg.ShowTop = 1;
    // A non-positive sharedPort falls back to vm::kDefaultDbPort.
    cfg.Port = sharedPort > 0 ? sharedPort : vm::kDefaultDbPort;
    const vm::IniFile ini(path);
    // Returns before any key is read, so Server, W, H, L and S keep whatever `cfg` held.
    if (const auto problem = vm::configFileProblem(ini))
        return *problem == vm::ConfigRead::Missing ? ConfigReadResult::Missing : ConfigReadResult::Unreadable;
    const vm::ConfigValues values(ini, kSection, QString::fromLatin1(kProgram));
    cfg.Server = values.text(QStringLiteral("Server"));
    cfg.Port = values.port(QStringLiteral("Port"), cfg.Port);
    cfg.TestA = values.flagText(QStringLiteral("TestA"), 0);
    cfg.TestB = values.flagText(QStringLiteral("TestB"), 0);
    cfg.TestB1 = values.flagText(QStringLiteral("TestB1"), 0);
    cfg.TestC = values.flagText(QStringLiteral("TestC"), 0);
    vm::readBoardSize(values, screen, cfg.W, cfg.H);
    cfg.L = values.number(vm::boardLinesKey(cfg.H, kExtraRows));
    cfg.S = values.number(vm::boardFontKey(cfg.H));
    cfg.HideColumn = values.flag(QStringLiteral("HideColumn"), 0);
    cfg.ShowTop = values.flag(QStringLiteral("ShowTop"), 1);
    // An incomplete file still leaves every read value in `cfg`.
    if (cfg.Server.isEmpty() || !cfg.anySubject())
        return ConfigReadResult::Incomplete;
    return ConfigReadResult::Ready;
}

bool writeDisplayConfig(const QString &path, const DisplayConfig &cfg)
{
    vm::IniFile ini(path);
    ini.setString(kSection, QStringLiteral("Server"), cfg.Server);
    ini.setInteger(kSection, QStringLiteral("Port"), cfg.Port);
    ini.setString(kSection, QStringLiteral("TestA"), cfg.TestA);
    ini.setString(kSection, QStringLiteral("TestB"), cfg.TestB);
    ini.setString(kSection, QStringLiteral("TestB1"), cfg.TestB1);
    ini.setString(kSection, QStringLiteral("TestC"), cfg.TestC);
    ini.setInteger(kSection, QStringLiteral("W"), cfg.W);
    ini.setInteger(kSection, QStringLiteral("H"), cfg.H);
    ini.setInteger(kSection, QStringLiteral("L"), cfg.L);
    ini.setInteger(kSection, QStringLiteral("S"), cfg.S);
    ini.setInteger(kSection, QStringLiteral("HideColumn"), cfg.HideColumn);
    ini.setInteger(kSection, QStringLiteral("ShowTop"), cfg.ShowTop);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, DisplayConfig &cfg)
{
    // The same resets as on reading, so a rejected dialog leaves subjects off. The checks run in
    // order: host, subjects, width, height. Server is already taken when a later check fails.
    cfg.TestA = cfg.TestB = cfg.TestB1 = cfg.TestC = kZero;
    cfg.HideColumn = 0;
    cfg.ShowTop = 1;
    const QString host = in.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("请填写服务器地址！");
    cfg.Server = host;
    if (!(in.sub1 || in.sub2 || in.sub3 || in.sub4))
        return QStringLiteral("请选择考试科目！");
    // Width and height are required only for a custom window; lines and font size may be left
    // blank.
    if (in.customWindow && in.width.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕宽度");
    if (in.customWindow && in.height.trimmed().isEmpty())
        return QStringLiteral("请填写屏幕高度");
    cfg.TestA = in.sub1 ? kOne : kZero;
    cfg.TestB = in.sub2 ? kOne : kZero;
    cfg.TestB1 = in.sub3 ? kOne : kZero;
    cfg.TestC = in.sub4 ? kOne : kZero;
    cfg.ShowTop = in.showTop ? 1 : 0;
    cfg.HideColumn = in.hideColumn ? 1 : 0;
    if (in.customWindow) {
        cfg.W = vm::boardSizeField(in.width, vm::boardWidthKey(screen), 800);
        cfg.H = vm::boardSizeField(in.height, vm::boardHeightKey(screen), 600);
        cfg.L = vm::boardSizeField(in.lines, vm::boardLinesKey(cfg.H, kExtraRows), 10);
        cfg.S = vm::boardSizeField(in.fontSize, vm::boardFontKey(cfg.H), 20);
    } else {
        // The full screen with 10 lines. S 0 makes the table's font half the row height.
        cfg.W = screen.width();
        cfg.H = screen.height();
        cfg.L = 10;
        cfg.S = 0;
    }
    return {};
}

vm::DbSettings boardDbSettings(const DisplayConfig &cfg)
{
    vm::DbSettings s;
    s.server = cfg.Server;
    s.port = cfg.Port;
    s.connectTimeoutSec = kConnectTimeoutSec;
    return s;
}

void SetDbConnectionParams(vm::DbConnection &conn, const DisplayConfig &cfg)
{
    // Replaces every setting of an existing connection at once.
    conn.settings() = boardDbSettings(cfg);
}

const vm::TickClock &boardTickClock()
{
    // A function-local static, built once on the first call; C++ makes that first construction
    // thread-safe.
    static const vm::SystemTickClock clock;
    return clock;
}

std::unique_ptr<vm::DbConnection> tickConnection(const DisplayConfig &cfg, const char *purpose)
{
    // The atomic counter keeps names distinct across threads: "VMDisplay_Paint_0", then
    // "VMDisplay_Paint_1".
    static QAtomicInt seq;
    const QString name = QStringLiteral("VMDisplay_%1_%2").arg(QLatin1String(purpose)).arg(seq.fetchAndAddRelaxed(1));
    return std::make_unique<vm::DbConnection>(name, boardDbSettings(cfg));
}

} // namespace display
