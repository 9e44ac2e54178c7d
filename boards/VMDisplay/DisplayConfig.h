#pragma once
#include "DbConnection.h"
#include "TickClock.h"

#include <QSize>
#include <QString>

#include <memory>

namespace display {

inline constexpr const char *kProgram = "VMDisplay";
inline constexpr int kConnectTimeoutSec = 30;
inline constexpr int kExtraRows = 3;   // rows of the screen the table does not use
inline constexpr int kPanelHeight = 30;   // the title panel

// The board's own file "\Conf\VMDisplay.conf", section "default".
struct DisplayConfig {
    QString Server;
    int Port = vm::kDefaultDbPort;
    QString TestA = QStringLiteral("0");
    QString TestB = QStringLiteral("0");
    QString TestB1 = QStringLiteral("0");
    QString TestC = QStringLiteral("0");
    int W = 0;
    int H = 0;
    int L = 10;
    int S = 0;
    int HideColumn = 0;
    int ShowTop = 1;

    bool anySubject() const;
    // "0" then ",1" ... ",4" for each subject shown; only digits, so it may be
    // pasted after "TestSub in (".
    QString SubjectList() const;
    QString subjectsLabel() const;   // names of the subjects shown, joined by ","
};

QString displayConfigPath(const QString &exeDir);

enum class ConfigReadResult {
    Missing,      // no file: the settings dialog decides
    Unreadable,   // the dialog opens with the host filled
    Incomplete,   // no server or no subject: the same
    Ready,
};
// Reads the file into `cfg` (keys missing keep their defaults); W, H 0 take the
// screen's size and L 0 becomes 10. A board whose own file names no port (or
// that has no file yet) takes `sharedPort`, the one of the site's shared file:
// the settings dialog has no port field, so a first start at a site whose
// server listens elsewhere could never connect otherwise.
ConfigReadResult readDisplayConfig(const QString &path, QSize screen, DisplayConfig &cfg,
                                   int sharedPort = vm::kDefaultDbPort);

// The settings dialog's fields as typed.
struct ConfigDialogInput {
    QString host;
    bool sub1 = false, sub2 = false, sub3 = false, sub4 = false;
    bool hideColumn = false;
    bool showTop = true;
    bool customWindow = false;
    QString width, height, lines, fontSize;
};
// "确定": the first failing check's message (the dialog stays), or empty once
// `cfg` has taken the fields. The port stays the one read (the board's file's,
// else the shared file's). The file is written by the dialog only after the
// connection test, so that a board is never left with settings it cannot
// start from.
QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, DisplayConfig &cfg);
bool writeDisplayConfig(const QString &path, const DisplayConfig &cfg);

// Server, port, the fixed account, the database and a 30 s connect time-out.
vm::DbSettings boardDbSettings(const DisplayConfig &cfg);
void SetDbConnectionParams(vm::DbConnection &conn, const DisplayConfig &cfg);
// A connection of its own for one timer tick, under a name no other tick uses.
std::unique_ptr<vm::DbConnection> tickConnection(const DisplayConfig &cfg, const char *purpose);

// The monotonic clock of the board's ticks and thread; tests hand the flows their own.
const vm::TickClock &boardTickClock();

inline const QString kNetworkFault = QStringLiteral("网络异常，请检查网络！");
inline const QString kDbAccessFailed = QStringLiteral("数据库访问失败，请检查网络或数据库服务是否正常运行！");

} // namespace display
