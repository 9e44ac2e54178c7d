#pragma once
#include "BookingCheckSettings.h"
#include "ProgramSettings.h"

#include <QString>

namespace sorting {

// Seconds the slip may stay, as the dialog takes them.
inline constexpr int kMinShowTimes = 5;
inline constexpr int kMaxShowTimes = 99;

// The kiosk's own file "\Conf\VMSort.conf", section "default". The values in
// force when the file is missing are those below.
struct SortConfig : vm::BookingCheckSettings {
    QString Server;
    QString Sub1 = QStringLiteral("1");
    QString Sub2 = QStringLiteral("1");
    QString Sub3 = QStringLiteral("1");
    QString Sub4 = QStringLiteral("1");
    int CarModel = 0;          // subject 2: 0 old model, 1 new, 2 all
    int CarModelEX = 0;        // subject 3: the same
    int ShowTimes = 10;        // seconds the slip stays
    int OnlineCheckJFBJ = 1;
    int IDReaderType = 0;      // 0 first reader library, 1 the second
    int AllowJFBJ1 = 0;
    int AllowRL = 0;           // face-recognition push

    // Sub1 ... Sub4 for subjects 1 to 4; empty for other codes.
    QString subjectKey(int testSub) const;
};

QString sortConfigPath(const QString &exeDir);

// Resets `cfg` to the values in force without a file, then reads every key
// (the upload address is the upload thread's own business).
vm::ConfigRead readSortConfig(const QString &path, SortConfig &cfg);

// The default push address "cbRL" fills in.
inline const QString kDefaultPushAddress = QStringLiteral("http://127.0.0.1:33000/api/face/personinfo");

// The settings dialog's fields as the operator left them.
struct SortConfigInput {
    QString host;
    bool sub1 = true, sub2 = true, sub3 = true, sub4 = true;
    int carModel = 0;            // radio group of subject 2: 2 all, 0 old, 1 new
    int carModelEX = 0;          // subject 3
    double seconds = 10;         // edtSeconds
    bool onlineFee = true;       // cbCheckJFBJ
    bool secondReader = false;   // rbID2
    bool allowJfbj1 = false;     // cbJFBJ1
    bool pushOn = false;         // cbRL
    QString pushAddress;         // editServer as typed
    vm::BookingCheckInput booking;
};

enum class ConfigField { None, Host, Seconds, PushAddress, Jkxlh, Qqlx, Kcdm1, Kcdm2, Kcdm3, Kcdm4 };

struct ConfigCheck {
    QString message;                       // empty: every check passed
    ConfigField focus = ConfigField::None;  // where the focus goes back; None: unchanged
};

// "确定" steps 1 to 6: checks in order and takes the fields into `cfg` as it
// goes (a later failure keeps what was taken). The connection test and the
// write come after.
ConfigCheck checkConfigDialog(const SortConfigInput &in, SortConfig &cfg);
// Writes every key in the dialog's order; false when the file could not be written.
bool writeSortConfig(const QString &path, const SortConfig &cfg, const QString &pushAddress);

// The second reader's library belongs to a kiosk set to IDReaderType 1: the
// kiosk does not start without it, since it could never read a card. `load`
// loads it; the result is the message to show before ending (logged too),
// empty when the kiosk may start.
QString missingReaderLibrary(const SortConfig &cfg, bool (*load)());
inline const QString kMissingLibraryCaption = QStringLiteral("VMSort - 系统错误");

// CPUID leaf 1: EAX, EDX and ECX as 24 upper-case hexadecimal digits.
QString GetMachineCode();
// The program's file version as four decimal numbers joined by ".".
QString GetFileVersionText();

} // namespace sorting
