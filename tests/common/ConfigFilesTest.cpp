/*
 * Tests how settings files are read and written. A table of shared-file contents goes to TDM, and
 * each row checks the server and port it settles on. Other tests cover IniFile's in-place writes,
 * byte-order marks, UTF-16 files, quoted values, size refusal and reading through links, plus the
 * path and GBK helpers. Each test builds its own files under a QTemporaryDir, so no test sees
 * another's files. The special-entry test runs its reads on another thread under a watchdog, so a
 * reader that blocks shows up as a failed expectation rather than a hung run.
 */
#include "DebugLogFolder.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "SitePaths.h"
#include "SpecialEntry.h"
#include "UnitDM.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace vm;

namespace {
// One row of the shared-file table: where the file goes and the raw bytes written there, and the
// server and port TDM is expected to end up with.
struct SharedFileCase {
    const char *label;
    const char *folder;     // spelling of the conf folder on disk
    const char *content;    // nullptr: no file
    // Expected server text; empty when the file gives no usable Server key in [default].
    const char *server;
    // Expected port. Per the rows, 5104 is kept whenever the value is not a plain decimal from 1
    // to 65535.
    int port;
};

class SharedFileTest : public testing::TestWithParam<SharedFileCase> {};

// Writes the bytes exactly as given, with no encoding or line-end translation, so each case
// decides what is on disk. ASSERT_TRUE in a void helper only returns from the helper, so the
// calling test carries on after a failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // QFile closes and flushes in its destructor, so the bytes are on disk before any reader opens
    // the path.
    f.write(bytes);
}
} // namespace

TEST_P(SharedFileTest, DataModuleReadsServerAndPort)
{
    const SharedFileCase &c = GetParam();
    QTemporaryDir root;
    // Bin is made beside the conf folder because TDM is handed the Bin path and is expected to
    // find the shared file in the sibling folder, whatever case spelling the row gives that
    // folder.
    QDir(root.path()).mkpath(QStringLiteral("Bin"));
    QDir(root.path()).mkpath(QString::fromLatin1(c.folder));
    // A null content writes no file at all, which is the NoFile row.
    if (c.content)
        writeFile(root.path() + QLatin1Char('/') + QLatin1String(c.folder) + QStringLiteral("/VMQueue.conf"), c.content);
    TDM dm(root.path() + QStringLiteral("/Bin"));
    EXPECT_EQ(dm.settings().server, QString::fromLatin1(c.server));
    EXPECT_EQ(dm.settings().port, c.port);
    // The password always comes from kDbPassword; no row sets one in the file, and the expectation
    // holds for every row.
    EXPECT_EQ(dm.settings().password, QString::fromLatin1(kDbPassword));
    // Reading the settings must not open a database connection.
    EXPECT_FALSE(dm.isOpen());
}

// Worked rows: "51o4" is not an integer, so 5104 is kept. "81947" lies above 65535, and "0x1000"
// is refused although 4096 would fit. " 65535 " is trimmed to 65535. OtherSpellings matches
// folder, section and key names without regard to case and accepts LF line ends. OtherSection
// takes y from [default] and ignores x under [other]. The label becomes the test name, so labels
// must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, SharedFileTest,
    testing::Values(
        SharedFileCase{"NoFile", "conf", nullptr, "", 5104},
        SharedFileCase{"NoPort", "conf", "[default]\r\nServer=db1\r\n", "db1", 5104},
        SharedFileCase{"PortNotInteger", "conf", "[default]\r\nServer=db1\r\nPort=51o4\r\n", "db1", 5104},
        SharedFileCase{"PortEmpty", "conf", "[default]\r\nServer=db1\r\nPort=\r\n", "db1", 5104},
        SharedFileCase{"Port3306", "conf", "[default]\r\nServer=db1\r\nPort=3306\r\n", "db1", 3306},
        SharedFileCase{"PortBeyondRange", "conf", "[default]\r\nServer=db1\r\nPort=81947\r\n", "db1", 5104},
        SharedFileCase{"PortZero", "conf", "[default]\r\nServer=db1\r\nPort=0\r\n", "db1", 5104},
        SharedFileCase{"PortNegative", "conf", "[default]\r\nServer=db1\r\nPort=-1\r\n", "db1", 5104},
        SharedFileCase{"PortHexadecimal", "conf", "[default]\r\nServer=db1\r\nPort=0x1000\r\n", "db1", 5104},
        SharedFileCase{"PortHuge", "conf", "[default]\r\nServer=db1\r\nPort=99999999999999\r\n", "db1", 5104},
        SharedFileCase{"PortHighest", "conf", "[default]\r\nServer=db1\r\nPort= 65535 \r\n", "db1", 65535},
        SharedFileCase{"NoServer", "conf", "[default]\r\nPort=3306\r\n", "", 3306},
        SharedFileCase{"OtherSpellings", "Conf", "[DEFAULT]\nserver = 10.0.0.5 \nPORT= 6000\n", "10.0.0.5", 6000},
        SharedFileCase{"OtherSection", "CONF", "[other]\r\nServer=x\r\n[default]\r\nServer=y\r\n", "y", 5104},
        SharedFileCase{"Utf8ByteOrderMark", "conf", "\xEF\xBB\xBF[default]\r\nServer=db1\r\nPort=6000\r\n", "db1", 6000},
        SharedFileCase{"QuotedServer", "conf", "[default]\r\nServer=\"10.1.2.3\"\r\n", "10.1.2.3", 5104},
        SharedFileCase{"Garbled", "conf", "\xff\xfe\x00garbage\n=\n[[\nServer\n", "", 5104}),
    [](const testing::TestParamInfo<SharedFileCase> &i) { return std::string(i.param.label); });

TEST(IniFileTest, WriteUpdatesInPlaceAndKeepsOtherKeys)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/VMQueue.conf");
    // A leading comment line, a key order and a second section that the writes below must leave as
    // they are.
    writeFile(path, "; site\r\n[default]\r\nServer=old\r\nPort=5104\r\nUser=a\r\n[extra]\r\nk=v\r\n");
    IniFile ini(path);
    // The section and key are matched without regard to case. The expected bytes show that the
    // existing line keeps its place but takes the key spelling passed here, and that the value is
    // stored as GBK.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Default"), QStringLiteral("server"), QStringLiteral("新服务器")));
    // A key new to an existing section is expected at the end of that section, before [extra].
    ASSERT_TRUE(ini.WriteString(QStringLiteral("default"), QStringLiteral("Added"), QStringLiteral("1")));
    // A section not in the file is appended after everything else.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("new"), QStringLiteral("x"), QStringLiteral("y")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's own "[default]" header spelling and its CRLF line ends are kept; only the server
    // line changes.
    EXPECT_EQ(f.readAll(), QByteArray("; site\r\n[default]\r\nserver=") + toGbk(QStringLiteral("新服务器"))
                               + "\r\nPort=5104\r\nUser=a\r\nAdded=1\r\n[extra]\r\nk=v\r\n[new]\r\nx=y\r\n");
    // A fresh IniFile, asked with upper-case names, decodes the GBK bytes back to the same text.
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("DEFAULT"), QStringLiteral("SERVER")), QStringLiteral("新服务器"));
}

TEST(IniFileTest, WriteToAFileWithAByteOrderMarkKeepsItsKeys)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/VMSort.conf");
    // UTF-8 byte-order mark followed by UTF-8 text.
    writeFile(path, QByteArray("\xEF\xBB\xBF[default]\r\nServer=") + QStringLiteral("服务器").toUtf8() + "\r\nPort=5104\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("default"), QStringLiteral("Port"), QStringLiteral("6000")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // After one write, the mark is gone and the whole file is GBK: the Server value is unchanged
    // as text but re-encoded, and only Port changes.
    EXPECT_EQ(f.readAll(), QByteArray("[default]\r\nServer=") + toGbk(QStringLiteral("服务器")) + "\r\nPort=6000\r\n");

    const QString utf16 = QStringLiteral("[default]\r\nServer=服务器\r\n");
    // QString::utf16() gives code units in host byte order, so after the little-endian mark these
    // bytes are little-endian UTF-16 on a little-endian host.
    writeFile(path, QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2));
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("default"), QStringLiteral("Server")), QStringLiteral("服务器"));
}

// What Windows' profile functions read from a value as it stands in the file.
struct ValueCase {
    const char *label;
    // The whole file as raw bytes, so a case can carry a byte-order mark or a cut-off UTF-16 tail.
    QByteArray file;
    QString value;
};

// Builds UTF-16 bytes behind their byte-order mark: FE FF then high byte first for big-endian, FF
// FE then low byte first for little-endian. For example, 'A' (U+0041) gives 00 41 big-endian and
// 41 00 little-endian.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Steps over UTF-16 code units, so a character beyond the Basic Multilingual Plane would go
    // out as its two surrogates unchanged.
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

class IniValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(IniValueTest, ReadsAsWindowsReadsIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/VMSort.conf");
    writeFile(path, GetParam().file);
    // The default "none" makes a missing key show up differently from an empty value: EmptyQuotes
    // expects an empty QString, not "none".
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("default"), QStringLiteral("Server"), QStringLiteral("none")),
              GetParam().value);
}

// Worked rows: in CutShort, a lone byte after the last whole code unit is dropped, leaving "db".
// Blanks around '=' and outside the quotes are trimmed, but those inside stay (" db 1 "). Only the
// outer pair of a doubled pair of quotes is removed. Mismatched or lone quotes are kept as
// written.
INSTANTIATE_TEST_SUITE_P(
    Table, IniValueTest,
    testing::Values(
        ValueCase{"Utf16BigEndian", utf16(QStringLiteral("[default]\r\nServer=服务器\r\n"), true), QStringLiteral("服务器")},
        ValueCase{"Utf16LittleEndian", utf16(QStringLiteral("[default]\r\nServer=服务器\r\n"), false), QStringLiteral("服务器")},
        ValueCase{"Utf16BigEndianCutShort", utf16(QStringLiteral("[default]\r\nServer=db"), true) + 'x', QStringLiteral("db")},
        ValueCase{"DoubleQuotes", "[default]\r\nServer=\"10.1.2.3\"\r\n", QStringLiteral("10.1.2.3")},
        ValueCase{"SingleQuotesAndBlanks", "[default]\r\nServer = ' db 1 ' \r\n", QStringLiteral(" db 1 ")},
        ValueCase{"OnlyOnePairDropped", "[default]\r\nServer=\"\"db\"\"\r\n", QStringLiteral("\"db\"")},
        ValueCase{"UnmatchedQuotesStay", "[default]\r\nServer=\"db'\r\n", QStringLiteral("\"db'")},
        ValueCase{"LoneQuoteStays", "[default]\r\nServer=\"\r\n", QStringLiteral("\"")},
        ValueCase{"EmptyQuotes", "[default]\r\nServer=\"\"\r\n", QString()}),
    [](const testing::TestParamInfo<ValueCase> &i) { return std::string(i.param.label); });

TEST(IniFileTest, MissingFileReadsDefaultsAndIsCreatedOnWrite)
{
    QTemporaryDir dir;
    IniFile ini(dir.path() + QStringLiteral("/none.conf"));
    // The path was never created, so exists() reports false before any write.
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("Server"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("default"), QStringLiteral("Port"), 5104), 5104);
    // Writing to a missing file creates it; the folder already exists because QTemporaryDir made
    // it.
    EXPECT_TRUE(ini.WriteInteger(QStringLiteral("default"), QStringLiteral("Port"), 7));
    // Read back through a new IniFile with default 0, so the 7 can only have come from the file.
    EXPECT_EQ(IniFile(ini.path()).ReadInteger(QStringLiteral("default"), QStringLiteral("Port"), 0), 7);
}

TEST(SitePathsTest, ResolvesExistingNamesWithoutRegardToCase)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("Bin"));
    QDir(root.path()).mkpath(QStringLiteral("CONF"));
    // Folder, name and extension each use a case spelling that differs from the one asked for
    // below.
    writeFile(root.path() + QStringLiteral("/CONF/vmsignin.CONF"), "x");
    const QString bin = root.path() + QStringLiteral("/Bin");
    // The path is returned as it is spelled on disk, not as asked.
    EXPECT_EQ(programConfigPath(bin, QStringLiteral("VMSignIn")), root.path() + QStringLiteral("/CONF/vmsignin.CONF"));
    // No shared file exists here, yet the existing CONF folder is used, joined with the
    // VMQueue.conf spelling.
    EXPECT_EQ(sharedConfigPath(bin), root.path() + QStringLiteral("/CONF/VMQueue.conf"));
    // A site-relative path with backslashes and a leading separator becomes a forward-slash path
    // under the root.
    EXPECT_EQ(resolveSitePath(root.path(), QStringLiteral("\\Log\\a.txt")), root.path() + QStringLiteral("/Log/a.txt"));
}

TEST(GbkTest, FixedWidthCutsOnCharacterBoundaries)
{
    // Each of these characters takes 2 GBK bytes, so three need 6. A width of 5 fits two
    // characters (4 bytes), and the third is dropped whole rather than split.
    EXPECT_EQ(toGbkFixed(QStringLiteral("张三丰"), 5), toGbk(QStringLiteral("张三")));
    // "A" takes 1 byte and one character takes 2, making 3. Adding the next character would need
    // 5, which is more than 4.
    EXPECT_EQ(toGbkFixed(QStringLiteral("A张三"), 4), toGbk(QStringLiteral("A张")));
    EXPECT_EQ(fromGbk(toGbk(QStringLiteral("驾驶人考试"))), QStringLiteral("驾驶人考试"));
    const char field[4] = {'a', 'b', 'c', 'd'};   // no zero byte: the whole field
    // With no zero byte, fromGbkField reads exactly the given length and no further.
    EXPECT_EQ(fromGbkField(field, 4), QStringLiteral("abcd"));
}

// Whatever stands in place of a settings file, the reader neither waits nor
// reads without end: the file counts as missing (defaults, the start-up
// settings dialog) and the program's log says so once, however often it is
// read.
class SpecialSettingsFileTest : public testing::TestWithParam<vmtest::SpecialEntry> {};

TEST_P(SpecialSettingsFileTest, ReadsAsMissingAtOnceAndIsLoggedOnce)
{
    // Collects the program's log for this test, so the count of lines below covers only these
    // reads.
    vmtest::DebugLogFolder log;
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("conf")));
    const QString shared = sharedConfigPath(root.path() + QStringLiteral("/Bin"));
    const QString own = root.path() + QStringLiteral("/conf/VMStatus.conf");
    // The shared file and the program's own file are both replaced by the same special entry.
    for (const QString &path : {shared, own}) {
        const QString made = vmtest::makeSpecialEntry(GetParam(), path);
        // makeSpecialEntry returns an error text, which is empty on success.
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    }
    struct Read {
        QString server;
        int port = 0;
        // Starts as Read, so a Refused result can only have come from readState().
        HandedFile state = HandedFile::Read;
        std::optional<ConfigRead> problem;
    };
    // Watches both paths for 5000 ms. Its failure text below says that a released watchdog means a
    // reader waited on the pipe.
    const vmtest::PipeWatchdog watchdog({shared, own}, 5000);
    // The reads run on their own thread, so the main thread waits only in get(). Capturing by
    // reference holds because get() returns before any captured local goes out of scope.
    std::future<Read> reading = std::async(std::launch::async, [&] {
        Read r;
        TDM dm(root.path() + QStringLiteral("/Bin"));
        r.server = dm.settings().server;
        r.port = dm.settings().port;
        const IniFile ini(own);
        r.state = ini.readState();
        r.problem = configFileProblem(own);
        // A further read of the own file, whose result is dropped; it is there so the log-once
        // check covers repeated reads.
        IniFile(own).ReadString(QStringLiteral("default"), QStringLiteral("Server"));
        return r;
    });
    const Read r = reading.get();
    EXPECT_FALSE(watchdog.released()) << "a reader waited on the pipe";
    EXPECT_EQ(r.server, QString());
    EXPECT_EQ(r.port, kDefaultDbPort);
    EXPECT_EQ(r.state, HandedFile::Refused);
    EXPECT_EQ(r.problem, ConfigRead::Missing);
    const QString text = log.text();
    // Two log lines in all, one per path, although the own file is read several times.
    EXPECT_EQ(text.count(QStringLiteral(" - LoadConfig - 配置文件 ")), 2) << text.toStdString();
    EXPECT_EQ(text.count(own), 1) << text.toStdString();
    EXPECT_EQ(text.count(shared), 1) << text.toStdString();
}

// Names each instance from the parameter's printed form.
INSTANTIATE_TEST_SUITE_P(Table, SpecialSettingsFileTest,
                         testing::ValuesIn(vmtest::kSpecialEntries), testing::PrintToStringParamName());

// A link to a settings file kept elsewhere is read through; one growing past
// the bound is not.
TEST(IniFileTest, ReadsThroughALinkAndRefusesPastTheBound)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.conf"));
    const QString link = dir.filePath(QStringLiteral("VMSort.conf"));
    writeFile(real, "[default]\r\nServer=db1\r\n");
    // The name read below is a link to the real file, not the file itself.
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(IniFile(link).ReadString(QStringLiteral("default"), QStringLiteral("Server")), QStringLiteral("db1"));
    // Read through the link, the file reports no problem.
    EXPECT_EQ(configFileProblem(link), std::nullopt);

    // Appends kMaxBytes filler after the valid lines, which pushes the target past
    // IniFile::kMaxBytes.
    writeFile(real, "[default]\r\nServer=db1\r\n" + QByteArray(IniFile::kMaxBytes, ';'));
    const IniFile big(link);
    EXPECT_EQ(big.readState(), HandedFile::Refused);
    // The Server key stands at the top of the file, yet nothing is read from it: an empty QString
    // comes back instead of "db1".
    EXPECT_EQ(big.ReadString(QStringLiteral("default"), QStringLiteral("Server")), QString());
}

