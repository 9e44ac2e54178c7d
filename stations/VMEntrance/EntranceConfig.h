#pragma once
#include "GateDevices.h"
#include "ProgramSettings.h"

#include <QString>

#include <array>

namespace entrance {

inline constexpr const char *kProgram = "VMEntrance";

// The station's own file "\Conf\VMEntrance.conf", section "default". Values
// are kept as the texts the file holds.
struct EntranceConfig {
    QString Server;
    QString iPort;    // serial port of the door controller
    QString iJQH;     // controller address
    QString iNo;      // relay
    QString iDelay = QStringLiteral("10");
    QString CheckYY = QStringLiteral("0");
    QString CheckYY_JKXLH;
    QString CheckYY_QQLX;
    std::array<QString, 4> CheckYY_KCDM;   // exam-site codes of subjects 1 to 4
    QString CheckYY_UseDef = QStringLiteral("0");

    // The gate is used only with all four values set.
    bool gateConfigured() const;
    vm::ControllerTexts controller() const { return {iPort, iJQH, iNo, iDelay}; }
    // What the station says at start about a configured controller it cannot
    // use; empty when there is none or it can be used.
    QString controllerProblem() const;
};

QString entranceConfigPath(const QString &exeDir);

// Resets the booking values, then reads every key of the file into `cfg`. An
// unreadable file still gives the server text it yields.
vm::ConfigRead readEntranceConfig(const QString &path, EntranceConfig &cfg);

// The settings dialog's fields.
struct ConfigDialogInput {
    QString host;
    bool gate = false;
    QString port, address, relay, delay = QStringLiteral("10");
    bool booking = false;
    QString jkxlh, qqlx;
    std::array<QString, 4> kcdm;
};

// What the dialog shows when it opens over `cfg` (the host is the caller's).
ConfigDialogInput dialogFieldsFor(const EntranceConfig &cfg);

enum class ConfigField { None, Host, Port, Address, Relay, Delay, Jkxlh, Qqlx, Kcdm };
struct ConfigCheck {
    QString message;   // empty: every check passed
    ConfigField focus = ConfigField::None;   // where the focus goes back, if anywhere
};

// The checks of "确定" up to the connection, in their order. The gate values
// of `cfg` are emptied and taken over field by field as each check passes, so
// that this run uses them at once; the booking values are only written to the
// file later and take effect at the next start.
ConfigCheck checkConfigDialog(const ConfigDialogInput &in, EntranceConfig &cfg);

// After the connection succeeded: writes every key, the booking values as the
// dialog holds them and CheckYY_UseDef as `cfg` holds it. False when the file
// could not be written.
bool writeEntranceConfig(const QString &path, const ConfigDialogInput &in, const EntranceConfig &cfg);

} // namespace entrance
