// Every settings file a program writes, on a disk that has no room left: the
// old file stays byte for byte, the cause is logged, and a settings dialog
// says that its settings were not saved while the desk's login goes on.
#include "boards/VMDisplay/UnitConfig.h"
#include "boards/VMStatus/UnitConfig.h"
#include "desk/LoginFlow.h"
#include "feehall/VMFeeDisplay/UnitConfig.h"
#include "feehall/VMFeeSort/UnitConfig.h"
#include "feehall/VMFeeWindow/UnitConfig.h"
#include "signin/UnitConfig.h"
#include "sorting/UnitConfig.h"
#include "stations/VMEntrance/UnitConfig.h"
#include "stations/VMExamVerify/UnitConfig.h"
#include "verify/UnitConfig.h"

#include "DebugLogFolder.h"
#include "FileFaults.h"
#include "Gbk.h"
#include "RecordingPrompter.h"
#include "SpecialEntry.h"
#include "SitePaths.h"
#include "TestDb.h"
#include "TestSite.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <functional>
#include <tuple>
#include <optional>

namespace {

// Typed into every dialog's host field by press and given to the desk login; the link test looks
// for these exact bytes in a dialog's saved file, and oldSettings names another server, so a save
// that went through changes the file.
const QString kHost = QStringLiteral("127.0.0.1");

// What the test hands a save and what it says back.
struct Site {
    // Held by reference, so the fixture keeps owning the connection and the prompter, and the test
    // reads the prompter's shown list after the save.
    vm::DbConnection &dm;
    vmtest::RecordingPrompter &prompter;
    // Only the desk login uses this, to find its own file through vm::sharedConfigPath; the
    // dialogs are handed path.
    QString binDir;
    QString path;   // the settings file
};

// One row per program; the full-disk test runs each row, and the link test runs each row against
// every link kind, so a row added here runs in both.
struct SaveCase {
    const char *name;
    const char *file;      // under conf
    const char *logged;    // "program - unit - " of the failure's log line
    bool dialog;           // a settings dialog (else the desk's login)
    // A dialog row returns OKFlag from press; the desk row returns the login's ok, which the
    // full-disk test expects to stay true while a dialog's must be false.
    std::function<bool(Site &)> save;   // true when the window went on as after a save
};
// Lets gtest print a parameter by its name instead of dumping the struct's bytes, std::function
// included.
void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

// Shows the dialog, lets `fill` set its fields and presses its OK button; the
// dialog is destroyed, never cancelled (that ends a first start's process).
template <typename Dialog>
bool press(Dialog &dlg, QPushButton *ok, const std::function<void(Dialog &)> &fill = {})
{
    dlg.show();
    // The host goes in before fill, so a fill may still change it; any Dialog used here must have
    // an RzEditHost line edit and an OKFlag member.
    dlg.RzEditHost->setText(kHost);
    if (fill)
        fill(dlg);
    ok->click();
    return dlg.OKFlag;
}

// A site folder, the log and a connection for one save.
class SaveFixture : public vmtest::DbTest {
protected:
    // connect comes from DbTest, so the base set-up runs first.
    void SetUp() override
    {
        DbTest::SetUp();
        m_dm = connect(QStringLiteral("Program"));
    }
    void TearDown() override
    {
        // The connection is dropped before the base tears down, so it is not left open on what
        // DbTest clears.
        m_dm.reset();
        DbTest::TearDown();
    }
    QStringList confEntries() const
    {
        // Hidden and system files are listed too, sorted by name, so a dot-named file left beside
        // the settings makes before and after differ.
        return QDir(m_site.confDir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // gtest builds a new fixture for each test, so every test gets its own site, log, prompter and
    // connection.
    vmtest::TestSite m_site;
    vmtest::DebugLogFolder m_log;
    // Records every message put through it, with text and icon, in shown.
    vmtest::RecordingPrompter m_prompter;
    std::unique_ptr<vm::DbConnection> m_dm;
};

class SettingsSaveTest : public SaveFixture, public testing::WithParamInterface<SaveCase> {};

// The settings file as it stood before the save, with a section no dialog
// writes (it must stay).
QByteArray oldSettings()
{
    // GBK bytes with CRLF line ends: a ';' line, a server no case types in, a port from the test
    // database and an [other] section; both tests compare the file with these exact bytes.
    return vm::toGbk(QStringLiteral("; 本机设置\r\n[default]\r\nServer=10.9.9.9\r\nPort=%1\r\n"
                                    "User=值班员\r\n[other]\r\nKept=1\r\n")
                         .arg(vmtest::testDbPort()));
}

// Eleven rows: the desk login, which writes its file while logging in, and ten settings dialogs,
// each built on the row's path and pressed through press.
const SaveCase kSaves[] = {
    SaveCase{"DeskLogin", "VMQueue.conf", "VMQueue - UnitLogin - ", false,
             [](Site &s) {
                 // Unlike the dialogs, the login is not given s.path; the test still checks
                 // conf/VMQueue.conf, which the login has to reach from the bin folder.
                 desk::LoginFlow flow(s.dm, vm::sharedConfigPath(s.binDir));
                 // The user Admin is what the link test later finds as User=Admin in the saved
                 // file.
                 return flow.login(kHost, QStringLiteral("Admin"), QStringLiteral("admin")).ok;
             }},
    SaveCase{"Sort", "VMSort.conf", "VMSort - UnitConfig - ", true,
             [](Site &s) {
                 sorting::SortConfig cfg;
                 sorting::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 // The Dialog type is named because a lambda cannot deduce it through
                 // std::function; calls that pass no fill deduce it from dlg.
                 return press<sorting::TFormConfig>(dlg, dlg.BtnLogIn, [](sorting::TFormConfig &d) {
                     d.CheckBox1->setChecked(true);
                     d.edtSeconds->setValue(10);
                     d.cbRL->setChecked(false);
                 });
             }},
    SaveCase{"SignIn", "VMSignIn.conf", "VMSignIn - UnitConfig - ", true,
             [](Site &s) {
                 signin::SignInConfig cfg;
                 signin::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press(dlg, dlg.BtnLogIn);
             }},
    SaveCase{"Display", "VMDisplay.conf", "VMDisplay - UnitConfig - ", true,
             [](Site &s) {
                 display::DisplayConfig cfg;
                 // Set before the dialog is built, so the dialog starts from the test database's
                 // port.
                 cfg.Port = vmtest::testDbPort();
                 display::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press<display::TFormConfig>(dlg, dlg.BtnLogIn,
                                                    [](display::TFormConfig &d) { d.cbSub1->setChecked(true); });
             }},
    SaveCase{"Status", "VMStatus.conf", "VMStatus - UnitConfig - ", true,
             [](Site &s) {
                 status::StatusConfig cfg;
                 status::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press(dlg, dlg.BtnLogIn);
             }},
    SaveCase{"Verify", "VMVerify.conf", "VMVerify - UnitConfig - ", true,
             [](Site &s) {
                 verify::VerifyConfig cfg;
                 verify::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press<verify::TFormConfig>(dlg, dlg.BtnLogIn,
                                                   [](verify::TFormConfig &d) { d.CheckBox1->setChecked(true); });
             }},
    SaveCase{"Entrance", "VMEntrance.conf", "VMEntrance - UnitConfig - ", true,
             [](Site &s) {
                 entrance::EntranceConfig cfg;
                 entrance::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press(dlg, dlg.ButtonOK);
             }},
    SaveCase{"ExamVerify", "VMExamVerify.conf", "VMExamVerify - UnitConfig - ", true,
             [](Site &s) {
                 examverify::ExamConfig cfg;
                 examverify::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 // cbSub is an array of check boxes here; only the first is ticked.
                 return press<examverify::TFormConfig>(
                     dlg, dlg.ButtonOK, [](examverify::TFormConfig &d) { d.cbSub[0]->setChecked(true); });
             }},
    SaveCase{"FeeSort", "VMFeeSort.conf", "VMFeeSort - UnitConfig - ", true,
             [](Site &s) {
                 // The only dialog built without a config object.
                 feesort::TFormConfig dlg(s.dm, s.path, s.prompter);
                 return press(dlg, dlg.ButtonOK);
             }},
    SaveCase{"FeeWindow", "VMFeeWindow.conf", "VMFeeWindow - UnitConfig - ", true,
             [](Site &s) {
                 feewindow::WindowConfig cfg;
                 cfg.pcId = QStringLiteral("5E0011AA");
                 // The connection comes before the config here, the reverse of the other dialogs'
                 // constructors.
                 feewindow::TFormConfig dlg(s.dm, cfg, s.path, s.prompter);
                 return press<feewindow::TFormConfig>(dlg, dlg.ButtonOK, [](feewindow::TFormConfig &d) {
                     d.edtWindowNum->setText(QStringLiteral("3"));
                     d.cbSub1->setChecked(true);
                 });
             }},
    SaveCase{"FeeDisplay", "VMFeeDisplay.conf", "VMFeeDisplay - UnitConfig - ", true,
             [](Site &s) {
                 feedisplay::FeeDisplayConfig cfg;
                 feedisplay::TFormConfig dlg(cfg, s.dm, s.path, s.prompter);
                 return press<feedisplay::TFormConfig>(dlg, dlg.BtnLogIn, [](feedisplay::TFormConfig &d) {
                     d.edtTimes->setText(QStringLiteral("2"));
                     d.EditWidth->setText(QStringLiteral("800"));
                     d.EditHeight->setText(QStringLiteral("600"));
                     d.EditLines->setText(QStringLiteral("10"));
                     d.EditFontSize->setText(QStringLiteral("20"));
                     d.EditShowPageNum->setText(QStringLiteral("2"));
                 });
             }},
};

TEST_P(SettingsSaveTest, FullDiskKeepsTheOldFileAndSaysSo)
{
    const SaveCase &c = GetParam();
    // The same name the row's save writes, in the conf folder the mount is laid over.
    const QString path = m_site.confDir() + QLatin1Char('/') + QLatin1String(c.file);
    const QByteArray old = oldSettings();
    // A small file system of its own where the test may mount one, filled up;
    // else a file layer that has no room.
    std::optional<vmtest::ScopedMount> mount;
    std::optional<vmtest::FileFaults> faults;
    // The old file is written after the mount, onto the small file system, and before the filler,
    // so it exists with its bytes when the space runs out.
    mount.emplace(vmtest::ScopedMount::tmpfs(m_site.confDir(), QStringLiteral("64k")));
    QFile oldFile(path);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    // A short write would leave the file unlike old and spoil the byte-for-byte check below.
    ASSERT_EQ(oldFile.write(old), old.size());
    oldFile.close();
    if (mount->mounted()) {
        QFile filler(m_site.confDir() + QStringLiteral("/filler"));
        // Unbuffered, so each block reaches the file system at once and no data is held back to be
        // flushed on close.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Blocks of 4096 bytes go in until one does not go in whole, which happens only once the
        // file system has no room left.
        while (filler.write(block) == block.size()) {
        }
    } else {
        faults.emplace();
        // With no mount, the FileFaults layer reports no room to the save; it lives until reset
        // below.
        faults->room = 0;
    }
    // Taken after the filler is written, so the filler is among the names and only what the save
    // adds or removes shows.
    const QStringList before = confEntries();

    Site site{*m_dm, m_prompter, m_site.binDir(), path};
    // For a dialog this is the OK press; for the desk, the whole login.
    const bool wentOn = c.save(site);
    // The FileFaults layer is dropped right after the save so the reads below go to the real file;
    // the mount stays until the test ends.
    faults.reset();

    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old) << "the old file, byte for byte";
    EXPECT_EQ(confEntries(), before) << "nothing left beside it";
    const QString log = m_log.text();
    // Exactly one line with this program and unit, the file's full path and the system's text for
    // ENOSPC; a count of 1 also fails when the failure is logged twice.
    EXPECT_EQ(log.count(QStringLiteral(" - ") + QString::fromLatin1(c.logged) + QStringLiteral("程序异常：cannot write ")
                        + path + QStringLiteral(": No space left on device")),
              1)
        << log.toStdString();
    if (c.dialog) {
        EXPECT_FALSE(wentOn) << "the dialog stays open";
        // On failure the message lists every text shown, joined by '|'.
        ASSERT_EQ(m_prompter.shown.size(), 1) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m_prompter.shown[0].text, vm::kSettingsNotSaved);
        EXPECT_EQ(m_prompter.shown[0].icon, vm::MessagePrompter::Icon::Warning);
    } else {
        EXPECT_TRUE(wentOn) << "the operator is logged in";
        // The desk tells the operator nothing; the failure is only in the log.
        EXPECT_TRUE(m_prompter.shown.isEmpty());
    }
}

// Tests are named by row, as Table/SettingsSaveTest.FullDiskKeepsTheOldFileAndSaysSo/Sort.
INSTANTIATE_TEST_SUITE_P(Table, SettingsSaveTest, testing::ValuesIn(kSaves),
                         [](const testing::TestParamInfo<SaveCase> &i) { return std::string(i.param.name); });

// A site keeps one managed settings file and links it into each PC's conf
// folder: a save writes the file the link names and the link stays. Where that
// file's folder cannot be written, the save fails as on a full disk.
enum class LinkKind {
    OtherFolder,     // conf/X.conf -> /.../managed/X.conf
    RelativeChain,   // conf/X.conf -> ../managed/inner/hop.conf -> ../X.conf
    MissingFile,     // the named file does not exist yet: the save makes it
    ReadOnlyFolder,  // the managed folder is mounted read-only
};
struct LinkCase {
    const char *name;
    LinkKind kind;
};
// Crossed with the eleven rows of kSaves, these four kinds make 44 tests.
const LinkCase kLinks[] = {{"OtherFolder", LinkKind::OtherFolder},
                           {"RelativeChain", LinkKind::RelativeChain},
                           {"MissingFile", LinkKind::MissingFile},
                           {"ReadOnlyFolder", LinkKind::ReadOnlyFolder}};

// The two parameters, a link kind and a save row, are joined by testing::Combine below.
class SettingsLinkSaveTest : public SaveFixture, public testing::WithParamInterface<std::tuple<LinkCase, SaveCase>> {
protected:
    static QStringList entries(const QString &folder)
    {
        // Directories count and dot entries are left out, so managed lists inner beside its files;
        // the listing does not go into inner.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
};

TEST_P(SettingsLinkSaveTest, WritesTheLinkedFileAndKeepsTheLink)
{
    const auto &[link, c] = GetParam();
    const QString file = QLatin1String(c.file);
    const QString path = m_site.confDir() + QLatin1Char('/') + file;
    // managed sits beside conf under the site root; the relative chain below works only while conf
    // is directly under that root.
    const QString managed = m_site.root() + QStringLiteral("/managed");
    const QString target = managed + QLatin1Char('/') + file;
    // inner is made for every kind, so each listing of managed holds it both before and after the
    // save.
    ASSERT_TRUE(QDir().mkpath(managed + QStringLiteral("/inner")));
    QString linkText = target;
    if (link.kind == LinkKind::RelativeChain) {
        linkText = QStringLiteral("../managed/inner/hop.conf");
        // For Sort: conf/VMSort.conf names ../managed/inner/hop.conf, and hop.conf names
        // ../VMSort.conf, which from inner is managed/VMSort.conf, the target.
        ASSERT_TRUE(QFile::link(QStringLiteral("../") + file, managed + QStringLiteral("/inner/hop.conf")));
    }
    // symlink fails on a name that exists, so any file the site already has there goes first.
    QFile::remove(path);
    // ::symlink stores linkText as given, relative or absolute, and readlink must return that same
    // text after the save.
    ASSERT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
    const QByteArray old = oldSettings();
    // For MissingFile the link points at nothing until the save creates target.
    if (link.kind != LinkKind::MissingFile) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    std::optional<vmtest::ScopedMount> mount;
    std::optional<vmtest::FileFaults> faults;
    if (link.kind == LinkKind::ReadOnlyFolder) {
        // Mounted after the old file is written, so target holds its bytes and cannot be changed.
        mount.emplace(vmtest::ScopedMount::readOnly(managed));
        if (!mount->mounted()) {
            faults.emplace();
            // Without the mount, FileFaults makes renames fail with EROFS, so the log carries the
            // same Read-only file system text.
            faults->renameError = EROFS;
        }
    }
    // Taken once the link, the file and any mount or faults are in place, so only what the save
    // adds or removes shows.
    const QStringList confBefore = entries(m_site.confDir());
    const QStringList managedBefore = entries(managed);

    Site site{*m_dm, m_prompter, m_site.binDir(), path};
    const bool wentOn = c.save(site);
    faults.reset();

    char named[4096];
    // readlink does not end the text with a zero byte, so n bounds it; a result of -1 or 0
    // compares as an empty string and fails.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), named, sizeof named);
    EXPECT_EQ(n > 0 ? QFile::decodeName(QByteArray(named, int(n))) : QString(), linkText) << "the link stays";
    EXPECT_EQ(entries(m_site.confDir()), confBefore) << "nothing written beside the link";
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray now = after.readAll();
    const QString log = m_log.text();
    if (link.kind == LinkKind::ReadOnlyFolder) {
        EXPECT_EQ(now, old) << "the linked file, byte for byte";
        EXPECT_EQ(entries(managed), managedBefore) << "nothing left beside it";
        // One read-only error, and it names the linked file.
        EXPECT_EQ(log.count(QStringLiteral("Read-only file system")), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(target)) << log.toStdString();
        if (c.dialog) {
            EXPECT_FALSE(wentOn) << "the dialog stays open";
            ASSERT_EQ(m_prompter.shown.size(), 1);
            EXPECT_EQ(m_prompter.shown[0].text, vm::kSettingsNotSaved);
        } else {
            EXPECT_TRUE(wentOn) << "the operator is logged in";
        }
        // The checks below are for saves that succeed.
        return;
    }
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(m_prompter.shown.isEmpty()) << m_prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_NE(now, old) << "the save reached the linked file";
    // A dialog's file must hold the host typed in by press; the desk's must hold the user it
    // logged in with.
    EXPECT_TRUE(now.contains(c.dialog ? QByteArray("127.0.0.1") : QByteArray("User=Admin"))) << now.toStdString();
    if (link.kind != LinkKind::MissingFile)
        EXPECT_TRUE(now.contains("[other]\r\nKept=1\r\n")) << "its other keys stay";
    QStringList expected = managedBefore;
    // The save must add the linked file and nothing else; the list is sorted again to match the
    // name order that entries() gives.
    if (link.kind == LinkKind::MissingFile) {
        expected << file;
        expected.sort();
    }
    EXPECT_EQ(entries(managed), expected) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsLinkSaveTest, testing::Combine(testing::ValuesIn(kLinks), testing::ValuesIn(kSaves)),
                         [](const auto &i) {
                             // Names join kind and row, as RelativeChain_Sort.
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

// Every program's own settings file at start-up, with whatever a shared folder
// can hold in its place: the program reads it as missing (its settings dialog
// decides) at once, waits on nothing, and its log names the file.
struct StartCase {
    const char *name;
    const char *file;   // under conf
    // Reads the file with that program's own reader and returns true when the reader reports it
    // missing.
    std::function<bool(const QString &path)> readsAsMissing;
};
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

// Passed to the readers that take a screen size.
const QSize kScreen(1024, 768);
const StartCase kStarts[] = {
    {"Sort", "VMSort.conf",
     [](const QString &p) {
         sorting::SortConfig cfg;
         return sorting::readSortConfig(p, cfg) == vm::ConfigRead::Missing;
     }},
    {"SignIn", "VMSignIn.conf",
     [](const QString &p) {
         signin::SignInConfig cfg;
         return signin::readSignInConfig(p, cfg) == vm::ConfigRead::Missing;
     }},
    {"Display", "VMDisplay.conf",
     [](const QString &p) {
         display::DisplayConfig cfg;
         // Display's reader has its own result type.
         return display::readDisplayConfig(p, kScreen, cfg) == display::ConfigReadResult::Missing;
     }},
    {"Status", "VMStatus.conf",
     [](const QString &p) {
         status::StatusConfig cfg;
         return status::readStatusConfig(p, kScreen, cfg) == vm::ConfigRead::Missing;
     }},
    {"Verify", "VMVerify.conf",
     [](const QString &p) {
         verify::VerifyConfig cfg;
         return verify::readVerifyConfig(p, cfg) == vm::ConfigRead::Missing;
     }},
    {"Entrance", "VMEntrance.conf",
     [](const QString &p) {
         entrance::EntranceConfig cfg;
         return entrance::readEntranceConfig(p, cfg) == vm::ConfigRead::Missing;
     }},
    {"ExamVerify", "VMExamVerify.conf",
     [](const QString &p) {
         examverify::ExamConfig cfg;
         return examverify::readExamConfig(p, cfg) == vm::ConfigRead::Missing;
     }},
    {"FeeSort", "VMFeeSort.conf",
     [](const QString &p) {
         QString server;
         return feesort::readFeeSortConfig(p, server) == vm::ConfigRead::Missing;
     }},
    {"FeeWindow", "VMFeeWindow.conf",
     [](const QString &p) {
         feewindow::WindowConfig cfg;
         // readWindowConfig returns a bool, not a ConfigRead, so false counts as missing.
         return !feewindow::readWindowConfig(p, cfg);
     }},
    {"FeeDisplay", "VMFeeDisplay.conf",
     [](const QString &p) {
         feedisplay::FeeDisplayConfig cfg;
         return feedisplay::readFeeDisplayConfig(p, kScreen, cfg) == vm::ConfigRead::Missing;
     }},
};

// No database is needed, so this test builds only its site and log, not SaveFixture.
class SettingsStartTest : public testing::TestWithParam<std::tuple<vmtest::SpecialEntry, StartCase>> {};

TEST_P(SettingsStartTest, ReadsAsMissingAtOnce)
{
    const auto &[kind, c] = GetParam();
    vmtest::TestSite site;
    vmtest::DebugLogFolder log;
    const QString path = site.confDir() + QLatin1Char('/') + QLatin1String(c.file);
    // Puts the given kind of entry at path; the returned text is an error, empty when it worked.
    const QString made = vmtest::makeSpecialEntry(kind, path);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    // Watches path from before the read until stop(); late() then tells whether the read was held
    // up.
    vmtest::PipeWatchdog watchdog({path}, 1000, 30000);
    const bool missing = c.readsAsMissing(path);
    watchdog.stop();
    EXPECT_FALSE(watchdog.late()) << "the program waited on its settings file";
    EXPECT_TRUE(missing);
    // The log must name the file even though reading it gave nothing.
    EXPECT_TRUE(log.text().contains(path)) << log.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsStartTest,
                         testing::Combine(testing::ValuesIn(vmtest::kSpecialEntries), testing::ValuesIn(kStarts)),
                         [](const auto &i) {
                             // Names join the entry kind and the row name with an underscore.
                             return std::string(vmtest::specialEntryName(std::get<0>(i.param))) + "_"
                                    + std::get<1>(i.param).name;
                         });

} // namespace
