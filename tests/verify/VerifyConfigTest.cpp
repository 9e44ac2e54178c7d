// The station's own file, the gate kind it gives, and the settings dialog's checks.
#include "VerifyConfig.h"

#include "DebugLogFolder.h"
#include "IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using verify::ConfigDialogInput;
using verify::GateKind;
using verify::VerifyConfig;

// Each test gets a fresh temporary directory with its own VMVerify.conf. write() puts every pair
// into the "default" section, so a later call replaces keys an earlier one set. The hand-edit
// table builds its base file that way and then spoils a single key.
class VerifyConfigTest : public testing::Test {
protected:
    // Without a valid temporary directory, path() would name a file nowhere, and every read or
    // write below would fail for the wrong reason.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("VMVerify.conf")); }
    // An ASSERT inside this void helper returns only from the helper. A failed write marks the
    // test failed, but the test body still runs on.
    void write(std::initializer_list<std::pair<const char *, const char *>> keys)
    {
        vm::IniFile ini(path());
        for (const auto &[k, v] : keys)
            ASSERT_TRUE(ini.WriteString(QStringLiteral("default"), QString::fromLatin1(k), QString::fromUtf8(v)));
    }
    QTemporaryDir m_dir;
};

// One row per gate setup. It holds the relay and turnstile texts, the controller texts and the
// stored ZJType, next to the kind the reader must derive from them.
struct KindCase {
    const char *name;
    const char *comPort, *addrCode, *direction, *checkCode;
    // An empty string is written as an empty value. nullptr leaves the key out of the file.
    const char *iPort, *iJQH, *iNo, *iDelay;   // nullptr: key missing
    const char *zjType;
    GateKind kind;
};

// Makes gtest print only the case name, not the raw bytes of the struct.
void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

class GateKindTable : public VerifyConfigTest, public testing::WithParamInterface<KindCase> {};

// The stored ZJType is not trusted: the gate texts decide.
TEST_P(GateKindTable, KindFromTheStoredTexts)
{
    const KindCase &c = GetParam();
    // The relay and turnstile keys are always written, even when empty. Only the controller keys
    // can be absent from the file.
    write({{"Server", "10.0.0.1"}, {"ComPort", c.comPort}, {"AddrCode", c.addrCode}, {"Direction", c.direction},
           {"CheckCode", c.checkCode}, {"ZJType", c.zjType}});
    vm::IniFile ini(path());
    const std::pair<const char *, const char *> controller[] = {
        {"iPort", c.iPort}, {"iJQH", c.iJQH}, {"iNo", c.iNo}, {"iDelay", c.iDelay}};
    for (const auto &[k, v] : controller) {
        // Skipping nullptr is what separates ControllerDelayDefaults from ControllerEmptyDelay. A
        // missing iDelay falls back to its default and still yields a controller; an empty one
        // yields no gate.
        if (v)
            ini.WriteString(QStringLiteral("default"), QString::fromLatin1(k), QString::fromLatin1(v));
    }
    VerifyConfig cfg;
    ASSERT_EQ(verify::readVerifyConfig(path(), cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.gateKind(), c.kind);
    // ZJType is rewritten from the derived kind, whatever was stored. In the Relay row the file
    // says "2", and the value read back is the serial-frame kind.
    EXPECT_EQ(cfg.ZJType, int(c.kind));
}

// RelayBeforeController shows that complete relay texts win when controller texts are present too.
// DirectionMissing shows that a relay without Direction gives no gate. ComPort "COM2" with an
// empty check code gives a turnstile, whatever ZJType says.
INSTANTIATE_TEST_SUITE_P(
    Table, GateKindTable,
    testing::Values(KindCase{"Relay", "1", "0A", "0", "1F", "", "", "", "", "2", GateKind::SerialFrame},
                    KindCase{"TurnstileWhateverZJType", "COM2", "5", "1", "", "", "", "", "", "0", GateKind::Turnstile},
                    KindCase{"Controller", "", "", "", "", "3", "1", "2", "10", "-1", GateKind::Controller},
                    KindCase{"ControllerDelayDefaults", "", "", "", "", "3", "1", "2", nullptr, "2", GateKind::Controller},
                    KindCase{"ControllerEmptyDelay", "", "", "", "", "3", "1", "2", "", "1", GateKind::None},
                    KindCase{"RelayBeforeController", "1", "0A", "1", "1F", "3", "1", "2", "10", "1", GateKind::SerialFrame},
                    KindCase{"DirectionMissing", "1", "0A", "", "1F", "", "", "", "", "0", GateKind::None}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VerifyConfigTest, MissingKeysTakeTheirDefaults)
{
    write({{"Server", "db1"}});
    VerifyConfig cfg;
    // CheckYY is set to "1" before reading and expected as "0" afterwards. A key missing from the
    // file resets its field to the default rather than keeping the earlier value.
    cfg.CheckYY = QStringLiteral("1");
    ASSERT_EQ(verify::readVerifyConfig(path(), cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(cfg.Server, QStringLiteral("db1"));
    // With no Sub keys in the file, all four subjects are admitted.
    EXPECT_TRUE(cfg.admits(1) && cfg.admits(2) && cfg.admits(3) && cfg.admits(4));
    EXPECT_EQ(cfg.CarModel, 0);
    EXPECT_EQ(cfg.CarModelEX, 2);
    EXPECT_EQ(cfg.iDelay, QStringLiteral("10"));
    EXPECT_EQ(cfg.OnlineCheckJFBJ, 1);
    EXPECT_EQ(cfg.IDReaderType, 0);
    EXPECT_EQ(cfg.CheckYY, QStringLiteral("0"));
    EXPECT_EQ(cfg.CheckYY_UseDef, QStringLiteral("0"));
    EXPECT_EQ(cfg.gateKind(), GateKind::None);
}

// Switches, the opening direction and the turnstile's machine number as site
// technicians edit them: the value the station works with, whether the gate's
// settings are named at start, and one log line for each value replaced.
struct HandEditCase {
    const char *name;
    const char *key, *value;
    // Extracts the member under test as text, so one table covers Sub1, Direction, AddrCode and
    // both booking switches.
    QString (*field)(const VerifyConfig &);
    // The value the station works with after reading, which can differ from the value written.
    const char *used;
    bool named;    // gateProblem() names the gate's settings
    // Whether exactly one debug log line names the key and its trimmed value as unusable.
    bool logged;
};
void PrintTo(const HandEditCase &c, std::ostream *os) { *os << c.name; }

class HandEditedTable : public VerifyConfigTest, public testing::WithParamInterface<HandEditCase> {
protected:
    // The test reads its text() for the debug log lines written while the file is loaded.
    vmtest::DebugLogFolder m_log;
};

TEST_P(HandEditedTable, ValueUsedNamedAndLoggedOnce)
{
    const HandEditCase &c = GetParam();
    // A turnstile (no check code) whose settings the case may spoil.
    write({{"Server", "db1"}, {"ComPort", "COM2"}, {"AddrCode", "5"}, {"Direction", "0"}});
    // Replaces one key of the base turnstile, e.g. AddrCode "5" becomes "ZZ".
    write({{c.key, c.value}});
    VerifyConfig cfg;
    ASSERT_EQ(verify::readVerifyConfig(path(), cfg), vm::ConfigRead::Ready);
    EXPECT_EQ(c.field(cfg), QString::fromUtf8(c.used));
    // A machine number that cannot be used is reported through gateProblem() but never changes the
    // kind.
    EXPECT_EQ(cfg.gateKind(), GateKind::Turnstile);
    EXPECT_EQ(!cfg.gateProblem().isEmpty(), c.named) << cfg.gateProblem().toStdString();
    const QString log = m_log.text();
    // Counting newlines counts log lines. Logged cases expect exactly one line; the others expect
    // none, even when the value was normalised, e.g. "01" becoming "1".
    EXPECT_EQ(log.count(QLatin1Char('\n')), c.logged ? 1 : 0) << log.toStdString();
    if (c.logged)
        EXPECT_TRUE(log.contains(QStringLiteral(" - VMVerify - LoadConfig - 配置项 %1=%2 无法使用")
                                     .arg(QLatin1String(c.key), QString::fromUtf8(c.value).trimmed())))
            << log.toStdString();
}

QString sub1(const VerifyConfig &c) { return c.Sub1; }
QString direction(const VerifyConfig &c) { return c.Direction; }
QString machine(const VerifyConfig &c) { return c.AddrCode; }
QString bookingCheck(const VerifyConfig &c) { return c.CheckYY; }
QString builtInEndpoint(const VerifyConfig &c) { return c.CheckYY_UseDef; }

// Sub1 keeps "0" and "1" in any decimal spelling. Other numbers fall to "0", while non-numbers and
// hex fall to "1", both logged. Direction works the same way, with fallback "1". AddrCode is kept
// exactly as written, and only a plain decimal within range leaves gateProblem() empty. CheckYY "
// 1 " is trimmed without a log line.
INSTANTIATE_TEST_SUITE_P(
    Table, HandEditedTable,
    testing::Values(HandEditCase{"SubjectOff", "Sub1", "0", sub1, "0", false, false},
                    HandEditCase{"SubjectLeadingZero", "Sub1", "01", sub1, "1", false, false},
                    HandEditCase{"SubjectOtherNumber", "Sub1", "2", sub1, "0", false, true},
                    HandEditCase{"SubjectNegative", "Sub1", "-1", sub1, "0", false, true},
                    HandEditCase{"SubjectNotANumber", "Sub1", "yes", sub1, "1", false, true},
                    HandEditCase{"SubjectHexadecimal", "Sub1", "0x1", sub1, "1", false, true},
                    HandEditCase{"DirectionWithZeros", "Direction", "00", direction, "0", false, false},
                    HandEditCase{"DirectionNegative", "Direction", "-1", direction, "1", false, true},
                    HandEditCase{"DirectionHuge", "Direction", "99999999999", direction, "1", false, true},
                    HandEditCase{"DirectionNotANumber", "Direction", "left", direction, "1", false, true},
                    HandEditCase{"MachineNumber", "AddrCode", "123456789", machine, "123456789", false, false},
                    HandEditCase{"MachineNotANumber", "AddrCode", "ZZ", machine, "ZZ", true, true},
                    HandEditCase{"MachineHexadecimal", "AddrCode", "0A", machine, "0A", true, true},
                    HandEditCase{"MachineNegative", "AddrCode", "-1", machine, "-1", true, true},
                    HandEditCase{"MachineHuge", "AddrCode", "4294967301", machine, "4294967301", true, true},
                    HandEditCase{"MachineInnerBlank", "AddrCode", "1 2", machine, "1 2", true, true},
                    HandEditCase{"BookingCheckOtherNumber", "CheckYY", "7", bookingCheck, "0", false, true},
                    HandEditCase{"BookingCheckOn", "CheckYY", " 1 ", bookingCheck, "1", false, false},
                    HandEditCase{"EndpointNotANumber", "CheckYY_UseDef", "x", builtInEndpoint, "0", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Missing is returned before the file exists. A file without Server gives NoServer, yet admits(1)
// turns false: the other keys were still read into cfg.
TEST_F(VerifyConfigTest, MissingFileAndEmptyServer)
{
    VerifyConfig cfg;
    EXPECT_EQ(verify::readVerifyConfig(path(), cfg), vm::ConfigRead::Missing);
    write({{"Sub1", "0"}});
    EXPECT_EQ(verify::readVerifyConfig(path(), cfg), vm::ConfigRead::NoServer);
    EXPECT_FALSE(cfg.admits(1));
}

// Subject 2 has no code set, so it returns an empty string. Setting CheckYY_NOT4 to "1" empties
// subject 4 even though KCDM4 is filled.
TEST_F(VerifyConfigTest, ExamSiteCodeBySubjectAndSubject4Exemption)
{
    VerifyConfig cfg;
    cfg.CheckYY_KCDM1 = QStringLiteral("A");
    cfg.CheckYY_KCDM3 = QStringLiteral("C");
    cfg.CheckYY_KCDM4 = QStringLiteral("D");
    EXPECT_EQ(cfg.examSiteCode(1), QStringLiteral("A"));
    EXPECT_EQ(cfg.examSiteCode(2), QString());
    EXPECT_EQ(cfg.examSiteCode(3), QStringLiteral("C"));
    EXPECT_EQ(cfg.examSiteCode(4), QStringLiteral("D"));
    cfg.CheckYY_NOT4 = QStringLiteral("1");
    EXPECT_EQ(cfg.examSiteCode(4), QString());
}

// A dialog input that passes every check. It has a controller gate (gateKind 1 becomes ZJType 1),
// subjects 2 and 3 ticked through zero-based sub[1] and sub[2], and booking codes for exactly
// those two subjects. The blanks around " JK " are trimmed on acceptance.
ConfigDialogInput filled()
{
    ConfigDialogInput in;
    in.host = QStringLiteral("10.0.0.9");
    in.sub[1] = in.sub[2] = true;
    in.carModel = 1;
    in.carModelEX = 0;
    in.checkJFBJ = true;
    in.readerType = 1;
    in.gateBox = true;
    in.gateKind = 1;
    in.port = QStringLiteral("3");
    in.jqh = QStringLiteral("1");
    in.no = QStringLiteral("2");
    in.delay = QStringLiteral("10");
    in.booking.on = true;
    in.booking.jkxlh = QStringLiteral(" JK ");
    in.booking.qqlx = QStringLiteral("Q");
    in.booking.kcdm[1] = QStringLiteral("K2");
    in.booking.kcdm[2] = QStringLiteral("K3");
    return in;
}

struct DialogCase {
    const char *name;
    // Spoils filled() just enough that the named check fails.
    void (*change)(ConfigDialogInput &);
    const char *message;
    verify::ConfigField focus;
};

void PrintTo(const DialogCase &c, std::ostream *os) { *os << c.name; }

class DialogChecks : public VerifyConfigTest, public testing::WithParamInterface<DialogCase> {};

// One message per check, in the dialog's order; the first failing check wins.
TEST_P(DialogChecks, FirstFailingCheck)
{
    ConfigDialogInput in = filled();
    GetParam().change(in);
    VerifyConfig out;
    out.Server = QStringLiteral("untouched");
    // The loaded config passed here is empty. out keeps its "untouched" server only if a failing
    // check leaves it alone.
    const verify::ConfigDialogCheck check = verify::checkConfigDialog(in, VerifyConfig{}, out);
    EXPECT_EQ(check.message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(check.focus, GetParam().focus);
    EXPECT_EQ(out.Server, QStringLiteral("untouched")) << "nothing is taken before every check passed";
}

using F = verify::ConfigField;
// Several rows spoil two things at once to pin the order. Host also unticks the subjects, yet only
// the host message appears. Subject also clears the port. ControllerPort also clears the address.
// Dialog gateKind 0 selects the relay texts and 2 selects the turnstile texts. Only the booking
// checks set a focus field.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogChecks,
    testing::Values(
        DialogCase{"Host", [](ConfigDialogInput &i) { i.host.clear(), i.sub[1] = i.sub[2] = false; }, "请填写服务器地址！", F::None},
        DialogCase{"Subject", [](ConfigDialogInput &i) { i.sub[1] = i.sub[2] = false, i.port.clear(); }, "请选择考试科目！", F::None},
        DialogCase{"ControllerPort", [](ConfigDialogInput &i) { i.port.clear(), i.jqh.clear(); }, "请填写电脑串口号！", F::None},
        DialogCase{"ControllerAddress", [](ConfigDialogInput &i) { i.jqh.clear(); }, "请填写地址编号！", F::None},
        DialogCase{"ControllerRelay", [](ConfigDialogInput &i) { i.no.clear(); }, "请填写继电器编号！", F::None},
        DialogCase{"ControllerDelay", [](ConfigDialogInput &i) { i.delay.clear(); }, "请填写继电器延时！", F::None},
        DialogCase{"ControllerAddressOfThreeDigits", [](ConfigDialogInput &i) { i.jqh = "123"; }, "地址编号须为0～99！",
                   F::None},
        DialogCase{"ControllerPortZero", [](ConfigDialogInput &i) { i.port = "0"; }, "电脑串口号须为1～99！", F::None},
        DialogCase{"TurnstilePort", [](ConfigDialogInput &i) { i.gateKind = 2; }, "请选择电脑串口号！", F::None},
        DialogCase{"TurnstileMachine", [](ConfigDialogInput &i) { i.gateKind = 2, i.com = "COM1"; }, "请填写闸机机号！", F::None},
        DialogCase{"TurnstileDirection", [](ConfigDialogInput &i) { i.gateKind = 2, i.com = "COM1", i.jiHao = "3"; },
                   "请选择闸机开闸方向！", F::None},
        DialogCase{"RelayPort", [](ConfigDialogInput &i) { i.gateKind = 0; }, "请填写电脑串口号！", F::None},
        DialogCase{"RelayAddress", [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "1"; }, "请填写闸机地址码！", F::None},
        DialogCase{"RelayDirection", [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "1", i.addrCode = "0A"; },
                   "请选择闸机开闸方向！", F::None},
        DialogCase{"RelayCheck",
                   [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "1", i.addrCode = "0A", i.direction = 1; },
                   "请填写闸机校验码！", F::None},
        // Texts the gate cannot use are refused like missing ones or with what they must be.
        DialogCase{"RelayPortBeyondSix", [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "9"; },
                   "电脑串口号须为1～6！", F::None},
        DialogCase{"RelayAddressNotHex", [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "1", i.addrCode = "ZZ"; },
                   "闸机地址码须为十六进制数00～FF！", F::None},
        DialogCase{"RelayAddressTooLong",
                   [](ConfigDialogInput &i) { i.gateKind = 0, i.comPort = "1", i.addrCode = "100"; }, "闸机地址码须为十六进制数00～FF！",
                   F::None},
        DialogCase{"RelayCheckNotHex",
                   [](ConfigDialogInput &i) {
                       // The lowercase address "0a" passes, so only the check code "G1" fails.
                       i.gateKind = 0, i.comPort = "1", i.addrCode = "0a", i.direction = 1, i.checkCode = "G1";
                   },
                   "闸机校验码须为十六进制数00～FF！", F::None},
        DialogCase{"TurnstileMachineNotNumber", [](ConfigDialogInput &i) { i.gateKind = 2, i.com = "COM1", i.jiHao = "ZZ"; },
                   "请填写闸机机号！", F::None},
        DialogCase{"SerialNumber", [](ConfigDialogInput &i) { i.booking.jkxlh = "  "; }, "请输入接口序列号！", F::JKXLH},
        DialogCase{"RequestType", [](ConfigDialogInput &i) { i.booking.qqlx.clear(); }, "请输入请求类型！", F::QQLX},
        DialogCase{"TickedSubjectCode", [](ConfigDialogInput &i) { i.booking.kcdm[2] = " "; }, "请输入考场科目三代码！", F::KCDM3},
        DialogCase{"UntickedSubjectNeedsNoCode", [](ConfigDialogInput &i) { i.sub[0] = true; }, "请输入考场科目一代码！",
                   F::KCDM1},
        DialogCase{"NoGateNoGateChecks", [](ConfigDialogInput &i) { i.gateBox = false, i.port.clear(), i.booking.jkxlh.clear(); },
                   "请输入接口序列号！", F::JKXLH}),
    [](const auto &info) { return std::string(info.param.name); });

// Round trip. checkConfigDialog fills out from filled(), writeVerifyConfig stores it, and
// readVerifyConfig must give the same values back.
TEST_F(VerifyConfigTest, AcceptedDialogIsWrittenAndReadBackAlike)
{
    VerifyConfig loaded;
    loaded.CheckYY_UseDef = QStringLiteral("1");
    // ComPort belongs to the relay and turnstile texts. The dialog chose a controller, so out
    // drops it.
    loaded.ComPort = QStringLiteral("COM9");   // a stale text of another kind is dropped
    VerifyConfig out;
    ASSERT_EQ(verify::checkConfigDialog(filled(), loaded, out).message, QString());
    EXPECT_EQ(out.Sub1, QStringLiteral("0"));
    EXPECT_EQ(out.Sub2, QStringLiteral("1"));
    EXPECT_EQ(out.ZJType, 1);
    EXPECT_EQ(out.ComPort, QString());
    EXPECT_EQ(out.CheckYY_JKXLH, QStringLiteral("JK"));
    // CheckYY_UseDef is not set in filled(), so out carries it over from loaded.
    EXPECT_EQ(out.CheckYY_UseDef, QStringLiteral("1"));
    ASSERT_TRUE(verify::writeVerifyConfig(path(), out));

    VerifyConfig back;
    ASSERT_EQ(verify::readVerifyConfig(path(), back), vm::ConfigRead::Ready);
    EXPECT_EQ(back.Server, QStringLiteral("10.0.0.9"));
    // Ticks at zero-based sub[1] and sub[2] read back as Sub2 and Sub3, giving "0", "1", "1", "0".
    EXPECT_EQ(back.Sub1 + back.Sub2 + back.Sub3 + back.Sub4, QStringLiteral("0110"));
    EXPECT_EQ(back.CarModel, 1);
    EXPECT_EQ(back.CarModelEX, 0);
    EXPECT_EQ(back.gateKind(), GateKind::Controller);
    // The controller texts read back as "3", "1", "2" and "10", concatenated.
    EXPECT_EQ(back.iPort + back.iJQH + back.iNo + back.iDelay, QStringLiteral("31210"));
    EXPECT_EQ(back.IDReaderType, 1);
    EXPECT_EQ(back.CheckYY, QStringLiteral("1"));
    EXPECT_EQ(back.CheckYY_KCDM3, QStringLiteral("K3"));

    // The booking values take effect at the next start only.
    const VerifyConfig inForce = verify::settingsInForce(out, loaded);
    // settingsInForce(out, loaded) takes the booking values from loaded: CheckYY stays at its
    // default "0" and the serial number stays empty. The gate kind and the server come from out.
    EXPECT_EQ(inForce.CheckYY, QStringLiteral("0"));
    EXPECT_EQ(inForce.CheckYY_JKXLH, QString());
    EXPECT_EQ(inForce.gateKind(), GateKind::Controller);
    EXPECT_EQ(inForce.Server, QStringLiteral("10.0.0.9"));
}

} // namespace
