#pragma once
#include "DbConnection.h"
#include "ProgramSettings.h"

#include <QSize>
#include <QString>

namespace status {

inline constexpr const char *kProgram = "VMStatus";
inline constexpr int kExtraRows = 2;   // rows of the screen the table does not use
inline constexpr int kPanelHeight = 30;   // the title panel
inline const QString kNetworkFault = QStringLiteral("网络故障");

// The board's own file "\Conf\VMStatus.conf", section "default".
struct StatusConfig {
    QString Server;
    int W = 0;
    int H = 0;
    int S = 0;   // table font height, 0: derived from the row height
};

QString statusConfigPath(const QString &exeDir);

// Keys missing keep their defaults; W or H 0 take the screen's size.
vm::ConfigRead readStatusConfig(const QString &path, QSize screen, StatusConfig &cfg);
bool writeStatusConfig(const QString &path, const StatusConfig &cfg);

// The settings dialog's fields as typed.
struct ConfigDialogInput {
    QString host;
    bool customWindow = false;
    QString width, height, fontSize;
};
// "确定": the first failing check's message (the dialog stays open), or empty
// once `cfg` has taken the fields, the host is the data module's server and the
// file is written. No connection test.
QString acceptConfigDialog(const ConfigDialogInput &in, QSize screen, const QString &path, StatusConfig &cfg,
                           vm::DbConnection &dm);

} // namespace status
