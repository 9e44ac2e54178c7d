/*
 * Reads and writes the window program's ini settings, and claims a fee window number for this PC
 * for the current day in fee_windowinfo. checkStart reads the file, checks the server and number,
 * takes the PC id from GetMacAddress and points the connection at the server. It then registers,
 * and it closes the connection and returns not ready on any failure. acceptConfigDialog repeats
 * this from the dialog's fields, connecting first and writing the file only once the claim holds.
 * RegisterFeeWindow reads before it inserts and treats a duplicate-key insert as a claim to read
 * again.
 */
#include "FeeWindowConfig.h"

#include "ConfigValues.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "PcIdentity.h"
#include "SitePaths.h"

#include <QDir>
#include <QSqlQuery>

#include <climits>
#include <cmath>

namespace feewindow {

namespace {
const QString kSection = QStringLiteral("default");
const QString kSelectClaim =
    QStringLiteral("select * from fee_windowinfo where FeeDate=CURRENT_DATE and WindowNum=:aNum");
const QString kInsertClaim =
    QStringLiteral("insert into fee_windowinfo set FeeDate=CURRENT_DATE, WindowNum=:aNum, PCMac=:aMac");

// False when nobody holds the window today.
bool holderOf(vm::DbConnection &conn, int windowNum, QString &pcMac)
{
    QSqlQuery q = conn.exec(kSelectClaim, {{QStringLiteral("aNum"), windowNum}});
    if (!q.next())
        return false;
    pcMac = q.value(QStringLiteral("PCMac")).toString();
    return true;
}
} // namespace

QString windowConfigPath(const QString &exeDir)
{
    return vm::programConfigPath(exeDir, QString::fromLatin1(kProgram));
}

QString heldTicketPath(const QString &exeDir, int windowNum)
{
    // For window 3 this gives "<exeDir>/VMFeeWindow_3.held".
    return QDir(exeDir).filePath(QStringLiteral("%1_%2.held").arg(QString::fromLatin1(kProgram)).arg(windowNum));
}

bool readWindowConfig(const QString &path, WindowConfig &cfg)
{
    const vm::IniFile ini(path);
    // Only a missing file counts as failure; any other problem still reads the values with their
    // defaults.
    if (vm::configFileProblem(ini) == vm::ConfigRead::Missing)
        return false;
    const vm::ConfigValues values(ini, kSection, QStringLiteral("VMFeeWindow"));
    cfg.Server = values.text(QStringLiteral("Server"));
    // A number no window can have reads as the missing one, which start-up refuses.
    cfg.WindowNum = values.number({QStringLiteral("WindowNum"), 0, 1, INT_MAX, true});
    cfg.subject = values.number({QStringLiteral("subject"), 7, 0, 7, false});
    return true;
}

bool writeWindowConfig(const QString &path, const WindowConfig &cfg)
{
    vm::IniFile ini(path);
    ini.setString(kSection, QStringLiteral("Server"), cfg.Server);
    ini.setInteger(kSection, QStringLiteral("WindowNum"), cfg.WindowNum);
    ini.setInteger(kSection, QStringLiteral("subject"), cfg.subject);
    return vm::saveSettings(ini, QString::fromLatin1(kProgram));
}

void RegisterFeeWindow(vm::DbConnection &conn, int windowNum, const QString &pcId, QString &message)
{
    // Cleared first, so an empty message after the call means the claim holds.
    message.clear();
    QString holder;
    if (!holderOf(conn, windowNum, holder)) {
        try {
            conn.exec(kInsertClaim, {{QStringLiteral("aNum"), windowNum}, {QStringLiteral("aMac"), pcId}});
            return;
        } catch (const vm::DbError &e) {
            // Another PC claimed the number between our read and our insert:
            // the day's one claim decides, as if it had been read first.
            if (!e.isDuplicateKey() || !holderOf(conn, windowNum, holder))
                throw;
        }
    }
    // A PC that restarts on the same day finds its own id in the row and keeps the window without
    // a message.
    if (holder != pcId)
        message = kWindowTaken;
}

StartCheck checkStart(vm::DbConnection &dm, const QString &path, WindowConfig &cfg)
{
    StartCheck check;
    if (!readWindowConfig(path, cfg)) {
        dm.close();
        return check;
    }
    if (cfg.Server.isEmpty())
        check.message = QStringLiteral("请填写服务器地址！");
    // When both checks fail, the window-number text is the message that is kept.
    if (cfg.WindowNum <= 0)
        check.message = QStringLiteral("请指定正确的缴费窗口号！");
    if (!check.message.isEmpty()) {
        dm.close();
        return check;
    }
    cfg.pcId = vm::GetMacAddress();
    dm.settings().server = cfg.Server;
    QString refused;
    try {
        RegisterFeeWindow(dm, cfg.WindowNum, cfg.pcId, refused);
    } catch (const vm::DbError &) {
        dm.close();
        return check;
    }
    // A refusal is reported only when the dialog tries the claim again.
    if (!refused.isEmpty()) {
        dm.close();
        return check;
    }
    check.ready = true;
    return check;
}

vm::ConfigAccept acceptConfigDialog(const ConfigDialogInput &in, vm::DbConnection &dm, const QString &path,
                                    WindowConfig &cfg)
{
    const double typed = in.windowNum.trimmed().toDouble();
    // The text is read as a number and truncated: "12.9" gives 12. Text that does not parse reads
    // as 0, and a value that is not finite or is beyond ±1e9 becomes 0, which the check below
    // rejects.
    cfg.WindowNum = std::isfinite(typed) && std::abs(typed) < 1e9 ? static_cast<int>(std::trunc(typed)) : 0;
    // Each ticked box sets one bit: ticking subjects 1 and 3 gives 1 | 4 = 5.
    cfg.subject = (in.sub1 ? 1 : 0) | (in.sub2 ? 2 : 0) | (in.sub3 ? 4 : 0);
    const QString host = in.host.trimmed();
    if (host.isEmpty())
        return {QStringLiteral("请填写服务器地址！"), true};
    if (cfg.WindowNum <= 0)
        return {QStringLiteral("请填写缴费窗口号(必须大于0)！"), true};
    // Connection failures and claim errors both return this same result.
    const vm::ConfigAccept unreachable{vm::kServerConnectFailed, false};
    if (!vm::connectServer(dm, host))
        return unreachable;
    QString refused;
    try {
        RegisterFeeWindow(dm, cfg.WindowNum, cfg.pcId, refused);
    } catch (const vm::DbError &) {
        return unreachable;
    }
    if (!refused.isEmpty()) {
        // A refused claim closes the connection before the refusal text is returned.
        dm.close();
        return {refused, true};
    }
    // The host is stored only after the claim holds, and the file then gets the host, the number
    // and the mask together.
    cfg.Server = host;
    if (!writeWindowConfig(path, cfg))
        return {vm::kSettingsNotSaved, true};
    return {};
}

} // namespace feewindow
