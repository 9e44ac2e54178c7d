/*
 * Exercises `SlipFlow`, which builds the slip shown after numbering (headline, number, info lines
 * and photo) and speaks the number. When pushing is on, it also writes the candidate's photo to
 * `conf/stu.bmp` and a push file `UpData/<ID>.txt`. The fixture makes a site root with a `conf`
 * folder. `filePhoto` stores a bitmap the way numbering stores one, and `pushKey` reads a key back
 * from a push file. Further tests cover which ID numbers `writePersonInfoFile` refuses, and a
 * nearly full disk, where the slip must still show the number while no partial file remains.
 */
#include "FileFaults.h"
#include "SlipFlow.h"
#include "SortTestSupport.h"

#include "Gbk.h"
#include "IniFile.h"
#include "PhotoRows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <optional>

#include <gtest/gtest.h>

using namespace sorttest;
using sorting::SlipFlow;

namespace {

// Today's date in the form the slip prints it.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日"));

class SlipTest : public SortTest {
protected:
    // Only `conf` is created, so the tests can check that `UpData` appears only when a push file
    // is written.
    void SetUp() override
    {
        SortTest::SetUp();
        slip = std::make_unique<SlipFlow>(*m_dm, voice);
        root = dir.filePath(QStringLiteral("site"));
        QDir().mkpath(root + QStringLiteral("/conf"));
    }
    // A photo of `colour` filed as the numbering files it.
    QByteArray filePhoto(int id, QColor colour, QSize size = QSize(24, 30))
    {
        // With an invalid colour, a pattern then overwrites the top-left 24×30 pixels: red is i
        // mod 256, green 7i mod 256 and blue 13i mod 256, for i from 0 to 719.
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        if (!colour.isValid()) {
            // Every byte value appears, so the Base64 text has every character.
            for (int i = 0; i < 24 * 30; ++i)
                img.setPixel(i % 24, i / 24, qRgb(i % 256, (i * 7) % 256, (i * 13) % 256));
        }
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "BMP");
        // Returns the stored BMP bytes so callers can compare against them.
        vmtest::storePhoto(db(), id, bytes);
        return bytes;
    }
    QString pushKey(const QString &number, const char *key) const
    {
        return vm::IniFile(root + QStringLiteral("/UpData/") + number + QStringLiteral(".txt"))
            .ReadString(QStringLiteral("default"), QLatin1String(key), QStringLiteral("<none>"));
    }
    std::unique_ptr<SlipFlow> slip;
    QString root;
};

TEST_F(SlipTest, WithoutSlotTheDateClosesTheSecondLine)
{
    Candidate c;
    c.sortSequence = 12;
    const int id = addCandidate(db(), c);
    // Going by these tests, the second argument set to 1 gives the already-numbered headline, the
    // third turns pushing on, and the last becomes the push file's `clientid`.
    const sorting::SlipContent s = slip->FormShow(id, 0, true, root, QStringLiteral("M"));
    EXPECT_EQ(s.headline, QStringLiteral("排  号  成  功！"));
    EXPECT_EQ(s.sequence, QStringLiteral("12"));
    EXPECT_EQ(s.info, QStringLiteral("考生姓名：张三\r\n考试科目：理论考试 考试车型： 考试日期：") + kToday);
    EXPECT_EQ(voice.texts, QStringList{QStringLiteral("您的考试续号围，12，号)")});
    EXPECT_FALSE(s.pushFileWritten) << "a manual entry has no photo table";
    // `UpData` is never created.
    EXPECT_FALSE(QDir(root + QStringLiteral("/UpData")).exists());
}

TEST_F(SlipTest, SlotLineAndNewModel)
{
    db().exec(QStringLiteral("insert into baseinfo_kscc set KSCC=3, CCName=\"第三场\", BTime=\"08:30:00\", ETime=\"10:00:00\""));
    Candidate c;
    c.testSub = 2;
    c.carType = QStringLiteral("C1");
    c.kscc = 3;
    c.sortSequence = 5;
    const int id = addCandidate(db(), c);
    // Model 1 adds the "(新)" suffix to the car type.
    db().exec(QStringLiteral("update student_info set CarModel=1 where id=%1").arg(id));
    const sorting::SlipContent s = slip->FormShow(id, 1, false, root, QString());
    EXPECT_EQ(s.headline, QStringLiteral("您  已  排  号！"));
    EXPECT_EQ(s.info, QStringLiteral("考试场次：3   考试时间：") + kToday
                          + QStringLiteral("  08:30~10:00\r\n考生姓名：张三\r\n考试科目：科目二 考试车型：C1(新)"));
}

TEST_F(SlipTest, PushFileNamedAfterTheFullNumberWithThePhoto)
{
    Candidate c;
    c.idCardNum = QStringLiteral("110101******011234");
    c.sortSequence = 3;
    const int id = addCandidate(db(), c);
    // The masked ID number stays in `IDCardNum`, and the full one in `IDCardNumEX` names the push
    // file.
    db().exec(QStringLiteral("update student_info set IDCardNumEX=:n where id=%1").arg(id), {{QStringLiteral("n"), kId}});
    filePhoto(id, QColor());
    ASSERT_TRUE(slip->FormShow(id, 0, true, root, QStringLiteral("ABC")).pushFileWritten);
    // Reads back the photo that `FormShow` wrote. This Base64 text carries CRLF line breaks.
    const QString base64 = SlipFlow::FileToBase64(root + QStringLiteral("/conf/stu.bmp"));
    ASSERT_TRUE(base64.contains(QLatin1Char('+')));
    ASSERT_TRUE(base64.contains(QLatin1Char('/')));
    EXPECT_TRUE(base64.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(pushKey(kId, "idcard"), kId);
    EXPECT_EQ(pushKey(kId, "name"), kName);
    EXPECT_EQ(pushKey(kId, "type"), QStringLiteral("0"));
    EXPECT_EQ(pushKey(kId, "clientid"), QStringLiteral("ABC"));
    QString expected = base64;
    // The push file holds the same Base64 text with the line breaks removed and '+' written as
    // %2B. '/' is left as it is.
    expected.remove(QStringLiteral("\r\n")).replace(QLatin1Char('+'), QStringLiteral("%2B"));
    EXPECT_EQ(pushKey(kId, "TesterIdPicture"), expected);
    EXPECT_TRUE(expected.contains(QLatin1Char('/')));
    // Only the final push file is left in `UpData`.
    EXPECT_EQ(QDir(root + QStringLiteral("/UpData")).entryList(QDir::Files | QDir::Hidden),
              QStringList{kId + QStringLiteral(".txt")}) << "no passing file is left behind";
}

TEST_F(SlipTest, PushOffWritesNothing)
{
    Candidate c;
    c.sortSequence = 3;
    const int id = addCandidate(db(), c);
    filePhoto(id, Qt::gray);
    const sorting::SlipContent s = slip->FormShow(id, 0, false, root, QStringLiteral("M"));
    EXPECT_FALSE(s.photo.isNull());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/conf/stu.bmp")));
    EXPECT_FALSE(QDir(root + QStringLiteral("/UpData")).exists());
}

TEST_F(SlipTest, ReadFailureShowsNetworkFault)
{
    const sorting::SlipContent s = slip->FormShow(999, 0, true, root, QString());
    EXPECT_EQ(s.status, QStringLiteral("网络故障"));
    EXPECT_TRUE(voice.texts.isEmpty());
    EXPECT_TRUE(debugLog().contains(QStringLiteral(" - VMSort - UnitQueueInfo - 程序异常：")));
}

TEST(PersonInfoFileTest, MaskedNumbersAndNumbersThatWouldLeaveTheFolderAreRefused)
{
    QTemporaryDir root;
    // Each of these is refused: an empty value, path separators of either kind, a leading dot, and
    // a masked number.
    for (const char *bad : {"", "../x", "a/b", "a\\b", ".hidden", "110101******011234"}) {
        sorting::PersonInfo info;
        info.idcard = QString::fromLatin1(bad);
        EXPECT_THROW(SlipFlow::writePersonInfoFile(root.path(), info), std::runtime_error) << bad;
    }
}


struct FullDiskCase {
    const char *name;
    const char *full;   // the folder that has no room: "conf" or "UpData"
    bool mount;         // a small file system there; else the file layer runs out of room
    friend void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }
};

class SlipFullDiskTest : public SlipTest, public testing::WithParamInterface<FullDiskCase> {
protected:
    // Lists every file in `folder` under the root, hidden and system files included, so no
    // leftover escapes the check.
    QStringList entries(const char *folder) const
    {
        return QDir(root + QLatin1Char('/') + QLatin1String(folder))
            .entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// A nearly full disk where the photo or the push file goes: nothing is left
// cut short (the upload thread would post it), one log line gives the cause,
// and the candidate's slip still shows his number.
TEST_P(SlipFullDiskTest, NoPartialFileAndOneLine)
{
    const FullDiskCase c = GetParam();
    // When `UpData` is the full folder, the photo in `conf` still fits.
    const bool photoFits = QLatin1String(c.full) == QLatin1String("UpData");
    Candidate cand;
    cand.sortSequence = 7;
    const int id = addCandidate(db(), cand);
    // About 90 kB of bitmap and 120 kB of push file, either more than 64 kB.
    const QByteArray filed = filePhoto(id, QColor(), QSize(200, 150));
    // The expected `stu.bmp` is the decoded photo saved again as BMP, not the stored bytes.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(filed));
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        decoded.save(&b, "BMP");
    }
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("UpData")));
    std::optional<vmtest::ScopedMount> mount;
    std::optional<vmtest::FileFaults> faults;
    if (c.mount) {
        // Mounts a 64 kB tmpfs over the target folder. The test is skipped where mounting is not
        // possible.
        mount.emplace(vmtest::ScopedMount::tmpfs(root + QLatin1Char('/') + QLatin1String(c.full), QStringLiteral("64k")));
        if (!mount->mounted())
            GTEST_SKIP() << "no small file system here: " << mount->error().toStdString();
    } else {
        faults.emplace();
        // The limit gives room for the photo plus 20000 bytes when the push file is the target.
        // Otherwise it gives 20000 bytes, which is less than the photo.
        faults->room = photoFits ? bmp.size() + 20000 : 20000;
    }

    const sorting::SlipContent s = slip->FormShow(id, 0, true, root, QStringLiteral("M"));
    // Ends the faults before the checks, so reading the files back is not limited.
    faults.reset();

    EXPECT_EQ(s.sequence, QStringLiteral("7"));
    EXPECT_TRUE(s.status.isEmpty()) << "the candidate keeps his number";
    EXPECT_FALSE(s.pushFileWritten);
    // No partial push file remains, even when only the push file ran out of room.
    EXPECT_TRUE(entries("UpData").isEmpty()) << entries("UpData").join(QLatin1Char(' ')).toStdString();
    if (photoFits) {
        QFile f(root + QStringLiteral("/conf/stu.bmp"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bmp) << "the photo whole";
    } else {
        EXPECT_TRUE(entries("conf").isEmpty()) << entries("conf").join(QLatin1Char(' ')).toStdString();
    }
    const QString log = debugLog();
    // The failure is logged exactly once, with the system's message and the name of the file that
    // failed.
    EXPECT_EQ(log.count(QStringLiteral(" - VMSort - UnitQueueInfo - 程序异常：cannot write ")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("No space left on device")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(photoFits ? QStringLiteral(".txt: ") : QStringLiteral("stu.bmp: "))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SlipFullDiskTest,
                         testing::Values(FullDiskCase{"SmallFileSystemAtConf", "conf", true},
                                         FullDiskCase{"SmallFileSystemAtUpData", "UpData", true},
                                         FullDiskCase{"NoRoomForThePhoto", "conf", false},
                                         FullDiskCase{"NoRoomForThePushFile", "UpData", false}),
                         [](const testing::TestParamInfo<FullDiskCase> &i) { return std::string(i.param.name); });

} // namespace
