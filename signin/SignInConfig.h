#pragma once
#include "GateDevices.h"
#include "ProgramSettings.h"

#include <QString>

namespace signin {

inline constexpr const char *kProgram = "VMSignIn";

// The station's own file "\Conf\VMSignIn.conf", section "default". Every key is
// a text; the relay is used only when all four gate keys are set.
struct SignInConfig {
    QString Server;
    QString ComPort;     // "1" ... "6"
    QString AddrCode;    // two hexadecimal digits
    QString Direction;   // "0" left, "1" right
    QString CheckCode;   // two hexadecimal digits

    bool gateConfigured() const;
    vm::GateRelaySettings relay() const { return {AddrCode, Direction, CheckCode}; }
    // What the station says at start about a configured relay it cannot use;
    // empty when there is none or it can be used.
    QString relayProblem() const;
    void clearGate();
};

QString signInConfigPath(const QString &exeDir);

// Empties the gate texts, then reads the file (a missing key reads as empty):
// Missing, NoServer or Ready. The texts are kept as read, the direction
// brought to "0" or "1" (vm::gateDirection); relay bytes no frame can carry are
// logged (relayProblem() says so at start).
vm::ConfigRead readSignInConfig(const QString &path, SignInConfig &cfg);
bool writeSignInConfig(const QString &path, const SignInConfig &cfg);

// The settings dialog's fields as they stand.
struct ConfigDialogInput {
    QString host;
    bool gate = false;
    QString comPort;
    QString addrCode;
    int directionIndex = -1;   // -1: nothing chosen
    QString checkCode;
};
// "确定" up to the connection: the first failing check's message (the dialog
// stays open), or empty once `cfg` has taken the fields. The gate texts are
// emptied first and filled field by field as the checks pass.
QString checkConfigDialog(const ConfigDialogInput &in, SignInConfig &cfg);

} // namespace signin
