#pragma once
#include "BookingCheckSettings.h"
#include "GateDevices.h"
#include "ProgramSettings.h"

#include <QString>

namespace verify {

inline constexpr const char *kProgram = "VMVerify";

// Which driver opens this station's gate.
enum class GateKind {
    None = -1,
    SerialFrame = 0,   // the serial relay frame
    Controller = 1,    // the door controller through PTR516
    Turnstile = 2,     // the turnstile driver libHsa.so
};

// The station's own file "\Conf\VMVerify.conf", section "default". Texts are
// kept as texts because the settings dialog writes them back as typed.
struct VerifyConfig : vm::BookingCheckSettings {
    QString Server;
    QString Sub1 = QStringLiteral("1"), Sub2 = QStringLiteral("1"), Sub3 = QStringLiteral("1"),
            Sub4 = QStringLiteral("1");
    int CarModel = 0;     // subject-2 area: 0 old, 1 new, 2 all
    int CarModelEX = 2;   // subject-3 area: the same codes
    int ZJType = -1;      // the kind in force; at load computed from the gate texts
    QString ComPort, AddrCode, Direction, CheckCode;
    QString iPort, iJQH, iNo, iDelay = QStringLiteral("10");
    int OnlineCheckJFBJ = 1;
    int IDReaderType = 0;   // 0: the reader loaded at run time, 1: the second reader

    vm::GateRelaySettings relay() const { return {AddrCode, Direction, CheckCode}; }
    vm::ControllerTexts controller() const { return {iPort, iJQH, iNo, iDelay}; }
    // What the station says at start about a relay of the frame kind it cannot
    // use; empty for the other kinds and a usable relay.
    QString relayProblem() const;
    // The same for the gate of any kind in force (of the turnstile's settings
    // only the machine number is ours to check; its port is the driver's).
    QString gateProblem() const;
    GateKind gateKind() const { return ZJType >= 0 && ZJType <= 2 ? GateKind(ZJType) : GateKind::None; }
    // The kind the stored gate texts give, whatever ZJType says.
    GateKind kindFromTexts() const;
    // Sub1 ... Sub4 of `subject` is "1".
    bool admits(int subject) const;
    // The exam-site code of the booking check for `subject` (empty for subject 4
    // when CheckYY_NOT4 is "1").
    QString examSiteCode(int subject) const;
};

QString verifyConfigPath(const QString &exeDir);

// Reads the file over `cfg` (reset to the defaults first) and computes the kind.
vm::ConfigRead readVerifyConfig(const QString &path, VerifyConfig &cfg);
// Writes every key; false when the file could not be written.
bool writeVerifyConfig(const QString &path, const VerifyConfig &cfg);

// The settings dialog's fields as they stand when "确定" is pressed.
struct ConfigDialogInput {
    QString host;
    bool sub[4] = {false, false, false, false};
    int carModel = 2;     // value of the chosen radio rb1/rb2/rb3
    int carModelEX = 2;   // value of rb31/rb32/rb33
    bool checkJFBJ = false;
    int readerType = 0;
    bool gateBox = false;
    int gateKind = 0;     // tag of the chosen kind radio
    // kind 0
    QString comPort, addrCode, checkCode;
    int direction = -1;   // item index, -1 none chosen
    // kind 1
    QString port, jqh, no, delay;
    // kind 2
    QString com;          // empty: no item chosen
    QString jiHao;
    int turn = -1;
    // booking check
    vm::BookingCheckInput booking;
};

// Which edit a failed check points at, for the dialog to focus.
enum class ConfigField { None, Host, JKXLH, QQLX, KCDM1, KCDM2, KCDM3, KCDM4 };

struct ConfigDialogCheck {
    QString message;   // empty: every check passed
    ConfigField focus = ConfigField::None;
};

// The dialog's checks in their order. On success `out` is `current` with the
// dialog's values: the values written to the file. The booking-check values
// take effect only at the next start: see settingsInForce().
ConfigDialogCheck checkConfigDialog(const ConfigDialogInput &in, const VerifyConfig &current, VerifyConfig &out);
// What the running station uses after the dialog wrote `written`: everything
// but the booking-check settings, which stay as they were loaded.
VerifyConfig settingsInForce(const VerifyConfig &written, const VerifyConfig &loaded);

} // namespace verify
