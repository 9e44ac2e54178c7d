#pragma once
#include "DbConnection.h"
#include "ProgramSettings.h"

#include <QSize>
#include <QString>

namespace feedisplay {

inline constexpr const char *kProgram = "VMFeeDisplay";
inline constexpr int kExtraRows = 2;   // rows of the screen the table does not use
inline constexpr int kPanelHeight = 26;   // the title panel
inline constexpr int kMaxCallTimes = 10;
inline constexpr int kMaxPages = 100;
inline const QString kNetworkFault = QStringLiteral("网络异常，请检查网络！");

// The board's own file "\Conf\VMFeeDisplay.conf", section "default".
struct FeeDisplayConfig {
    QString Server;
    int CallTimes = 2;       // times each call is spoken; passes of the bottom line per text
    int W = 0;
    int H = 0;
    int L = 10;              // table rows per page
    int S = 0;               // table font height, 0: derived from the row height
    int ShowPageNum = 2;     // pages per query, 0: no limit
    bool isCallSortNo = false;
};

QString feeDisplayConfigPath(const QString &exeDir);

// Reads the file into `cfg` (keys missing keep their defaults); W, H 0 take the
// screen's size and L 0 becomes 10; a value a key cannot take counts as its 0
// or missing value and is logged.
vm::ConfigRead readFeeDisplayConfig(const QString &path, QSize screen, FeeDisplayConfig &cfg);
bool writeFeeDisplayConfig(const QString &path, const FeeDisplayConfig &cfg);

// The settings dialog's fields as typed.
struct ConfigDialogInput {
    QString host, callTimes, width, height, lines, fontSize, pages;
    bool callSortNo = false;
};
// "确定": the first failing check's message (the dialog stays open), or empty
// once `cfg` has taken the fields, `host` is the data module's server and the
// file is written. No connection test.
QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, const QString &path, FeeDisplayConfig &cfg,
                           vm::DbConnection &dm);

// The board's further connections reach the data module's server on the data
// module's port.
vm::DbSettings boardDbSettings(const vm::DbConnection &dm);

} // namespace feedisplay
