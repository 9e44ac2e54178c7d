#pragma once
#include "DbConnection.h"
#include "ProgramSettings.h"

#include <QString>

namespace feewindow {

inline constexpr const char *kProgram = "VMFeeWindow";
inline const QString kWindowTaken = QStringLiteral("指定的窗口号已被占用！");

// The program-wide settings: "\Conf\VMFeeWindow.conf", section "default", and
// the PC identifier once computed. Fixed for the run after start.
struct WindowConfig {
    QString Server;
    int WindowNum = 0;
    int subject = 7;   // bit mask: 1 subject 1, 2 subject 2, 4 subject 3
    QString pcId;
};

QString windowConfigPath(const QString &exeDir);
// Where window `windowNum` keeps the ticket it holds: in the program's own
// folder, one file per window number.
QString heldTicketPath(const QString &exeDir, int windowNum);
// False when there is no file; keys missing keep the defaults.
bool readWindowConfig(const QString &path, WindowConfig &cfg);
bool writeWindowConfig(const QString &path, const WindowConfig &cfg);

// The window claim: today's holder of `windowNum` is this PC, or becomes it.
// `message` stays empty when the claim holds, else it is the refusal text.
// Throws DbError when the server cannot be reached or a statement fails.
void RegisterFeeWindow(vm::DbConnection &conn, int windowNum, const QString &pcId, QString &message);

// LoadConfig up to its dialog: `ready` when the file holds usable values and the
// claim held (the connection is then open); otherwise the settings dialog
// opens, after `message` is shown when there is one.
struct StartCheck {
    bool ready = false;
    QString message;
};
StartCheck checkStart(vm::DbConnection &dm, const QString &path, WindowConfig &cfg);

// The settings dialog's fields as entered.
struct ConfigDialogInput {
    QString host;
    QString windowNum;   // the numeric edit's text
    bool sub1 = true, sub2 = true, sub3 = true;
};
// "确定": takes the number and mask, checks, connects, claims, writes.
vm::ConfigAccept acceptConfigDialog(const ConfigDialogInput &in, vm::DbConnection &dm, const QString &path,
                                WindowConfig &cfg);

} // namespace feewindow
