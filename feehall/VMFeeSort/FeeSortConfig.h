#pragma once
#include "DbConnection.h"

#include <QString>

namespace feesort {

inline constexpr const char *kProgram = "VMFeeSort";

// "\Conf\<program>.conf" of the site that holds `exeDir`, section "default",
// one key `Server`.
QString feeSortConfigPath(const QString &exeDir, const QString &program = QString::fromLatin1(kProgram));

enum class ConfigRead {
    Missing,      // the settings dialog decides
    Unreadable,   // the dialog opens with what was read (nothing)
    NoServer,     // the program ends without a window or message
    Ready,
};
ConfigRead readFeeSortConfig(const QString &path, QString &server);

// "确定" of the settings dialog: the message that keeps the dialog open, or an
// empty text once the data module is connected to `host` and the file written.
struct ConfigAccept {
    QString message;
    bool warningIcon = false;   // the connection failure has no icon
};
ConfigAccept acceptConfigDialog(const QString &host, vm::DbConnection &dm, const QString &path);

} // namespace feesort
