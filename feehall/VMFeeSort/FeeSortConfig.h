#pragma once
#include "DbConnection.h"
#include "ProgramSettings.h"

#include <QString>

namespace feesort {

inline constexpr const char *kProgram = "VMFeeSort";

// "\Conf\<program>.conf" of the site that holds `exeDir`, section "default",
// one key `Server`.
QString feeSortConfigPath(const QString &exeDir, const QString &program = QString::fromLatin1(kProgram));

vm::ConfigRead readFeeSortConfig(const QString &path, QString &server);

// "确定" of the settings dialog: the message that keeps the dialog open, or an
// empty text once the data module is connected to `host` and the file written.
vm::ConfigAccept acceptConfigDialog(const QString &host, vm::DbConnection &dm, const QString &path);

} // namespace feesort
