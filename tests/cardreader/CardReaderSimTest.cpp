/*
 * Tests the card-reading functions against a reader simulator driven by environment variables.
 * IDCARD_SIM_FILE names an INI file holding the card, and IDCARD_SIM_NOREADER makes no reader
 * answer. Each test gets a temporary folder with a photo that the card INI names, and the fixture
 * clears the record before each test and removes the photo and both variables after it. One table
 * checks DetectCardReader's message, reader id and decoded fields. Two tests read twice and delete
 * the photo. A last table runs the probe program in a child process whose loader path lacks the
 * simulator.
 */
#include "CardDetect.h"
#include "Gbk.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

using namespace vm;

namespace {
// The two bytes "BM" followed by 64 filler bytes; the photo path a read record gives must hold
// exactly these bytes.
const QByteArray kPhotoBytes = QByteArray("BM") + QByteArray(64, '\x5a');

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, which never equal kPhotoBytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Counts as success only when the open works and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray cardIni(const QString &name, const char *sex, const char *number)
{
    // Writes CRLF lines, with spaces around the number's '=' and after its value. The expected
    // numbers have no spaces, so the spaces must not reach the record.
    return QStringLiteral("[Default]\r\nName=%1\r\nsex=%2\r\nnumber = %3 \r\nphoto=photo.bmp\r\n")
        .arg(name, QLatin1String(sex), QLatin1String(number))
        .toUtf8();
}

// The reader simulator, loaded through the test's loader path, serves the card in
// a file of this fixture's folder.
class CardReaderSimTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(writeFile(m_dir.filePath(QStringLiteral("photo.bmp")), kPhotoBytes));
        ClearIDCardInfo(m_data);
    }
    void TearDown() override
    {
        DeletePhotoFile();
        // Both variables are unset, so a case that set IDCARD_SIM_NOREADER does not carry over
        // into the next test.
        qunsetenv("IDCARD_SIM_FILE");
        qunsetenv("IDCARD_SIM_NOREADER");
    }
    // Empty bytes: no card file at all.
    void layCard(const QByteArray &ini)
    {
        const QString path = m_dir.filePath(QStringLiteral("card.ini"));
        // With no bytes, the variable still names card.ini, which then does not exist; this is the
        // reader-without-card case.
        if (!ini.isEmpty())
            ASSERT_TRUE(writeFile(path, ini));
        qputenv("IDCARD_SIM_FILE", path.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    TIDCardData m_data;
};

struct DetectCase {
    const char *label;
    bool noReader;
    QByteArray ini;
    QString msg;
    bool readerAnswers;
    QString name, number;
    bool male;
};
void PrintTo(const DetectCase &c, std::ostream *os) { *os << c.label; }

class DetectCardReaderTest : public CardReaderSimTest, public testing::WithParamInterface<DetectCase> {};

TEST_P(DetectCardReaderTest, MessageReaderIdAndRecord)
{
    const DetectCase &c = GetParam();
    layCard(c.ini);
    if (c.noReader)
        qputenv("IDCARD_SIM_NOREADER", "1");
    // Seeding both outputs with "stale" shows that DetectCardReader overwrites them, and that the
    // message becomes empty on success.
    QString msg = QStringLiteral("stale"), readerId = QStringLiteral("stale");

    DetectCardReader(m_data, msg, readerId);

    EXPECT_EQ(msg, c.msg);
    EXPECT_EQ(!readerId.isEmpty(), c.readerAnswers) << readerId.toStdString();
    EXPECT_EQ(cardName(m_data), c.name);
    EXPECT_EQ(cardNumber(m_data), c.number);
    EXPECT_EQ(cardIsMale(m_data), c.male);
    // A record without a card number must carry no photo path either.
    if (c.number.isEmpty())
        EXPECT_TRUE(cardPhotoPath(m_data).isEmpty());
    else
        EXPECT_EQ(readAll(cardPhotoPath(m_data)), kPhotoBytes);
}

// NoReader lays a valid card yet expects the failure text and an empty record, so a missing reader
// outweighs the card. GbkCardFile shows that a GBK-encoded file decodes the same, and its sex "2"
// reads as not male.
INSTANTIATE_TEST_SUITE_P(Table, DetectCardReaderTest, testing::Values(
    DetectCase{"NoReader", true, cardIni("张三", "1", "11010119900101123X"), kReaderFailText, false, "", "", false},
    DetectCase{"ReaderWithoutCard", false, QByteArray(), "", true, "", "", false},
    DetectCase{"Card", false, cardIni("张三", "1", "11010119900101123X"), "", true, "张三", "11010119900101123X", true},
    DetectCase{"GbkCardFile", false, toGbk(QString::fromUtf8(cardIni("李四", "2", "110101199001011234"))), "",
               true, "李四", "110101199001011234", false},
    // 33 bytes of name: the last character is left out whole, not cut in half.
    DetectCase{"NameTooLong", false, cardIni("A" + QString(16, u'张'), "1", "1"), "", true,
               "A" + QString(15, u'张'), "1", true}),
    [](const testing::TestParamInfo<DetectCase> &info) { return std::string(info.param.label); });

TEST_F(CardReaderSimTest, TwoReadsInARowEachReturnTheFullRecord)
{
    layCard(cardIni("张三", "1", "11010119900101123X"));
    QString id1, id2;
    // ReadIDCard returns 0 for a successful read.
    ASSERT_EQ(ReadIDCard(m_data, id1), 0);
    TIDCardData second;
    ClearIDCardInfo(second);
    ASSERT_EQ(ReadIDCard(second, id2), 0);
    EXPECT_EQ(cardNumber(second), QStringLiteral("11010119900101123X"));
    // The two records are compared byte for byte, so the second read must fill every field exactly
    // as the first did.
    EXPECT_EQ(std::memcmp(&m_data, &second, sizeof second), 0);
    EXPECT_EQ(id1, id2);
}

TEST_F(CardReaderSimTest, DeletePhotoFileRemovesTheReadersPhoto)
{
    layCard(cardIni("张三", "1", "11010119900101123X"));
    QString id;
    ASSERT_EQ(ReadIDCard(m_data, id), 0);
    const QString photo = cardPhotoPath(m_data);
    ASSERT_TRUE(QFile::exists(photo));
    EXPECT_EQ(DeletePhotoFile(), 0);
    EXPECT_FALSE(QFile::exists(photo));
}

struct LibraryCase {
    const char *label;
    QString loaderPath;
    QString deleteResult; // DeletePhotoFile: -1 without the library, else the library's own result
};
void PrintTo(const LibraryCase &c, std::ostream *os) { *os << c.label; }

class ReaderLibraryTest : public CardReaderSimTest, public testing::WithParamInterface<LibraryCase> {};

// The binding keeps a loaded library for the life of the process, so each case
// reads in a fresh process whose loader path lacks the simulator.
TEST_P(ReaderLibraryTest, UnusableLibraryIsAFailedReadWithoutReader)
{
    layCard(cardIni("张三", "1", "11010119900101123X"));
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child's loader path is replaced by the case's path. An empty path finds no reader
    // library; the broken-reader folder finds one that lacks Syn_SelectIDCard.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), GetParam().loaderPath);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(CARDREADER_PROBE), {});
    // -1 waits without a time limit.
    ASSERT_TRUE(probe.waitForFinished(-1));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');
    // The probe prints four lines, each ending in a newline, so the split yields at least four
    // parts.
    ASSERT_GE(out.size(), 4);
    EXPECT_EQ(out[0], kReaderFailText);
    EXPECT_EQ(out[1], QString());
    EXPECT_EQ(out[2], QString());
    // Compared as text because the probe prints DeletePhotoFile's number: "-1" when there is no
    // library, "0" from the broken library.
    EXPECT_EQ(out[3], GetParam().deleteResult);
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderLibraryTest, testing::Values(
    LibraryCase{"Missing", QString(), "-1"},
    LibraryCase{"LacksAnEntryPoint", QStringLiteral(BROKEN_READER_DIR), "0"}),
    [](const testing::TestParamInfo<LibraryCase> &info) { return std::string(info.param.label); });

} // namespace
