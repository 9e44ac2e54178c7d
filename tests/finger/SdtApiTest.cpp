// The second reader's binding against its simulator library (build/sim is first
// on the loader path of every test). The simulator logs each library call to
// SDTAPI_SIM_LOG.
#include "IniFile.h"
#include "UnitSdtApi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {
// One read scenario: whether a card file is provided, whether the reader is present, what the card
// holds, and the number, name and library calls that one ReadIDCardSdt call must leave.
struct ReadCase {
    const char *name;
    bool card;
    bool reader;
    QString cardName;
    QString cardNumber;
    QString number;      // expected
    QString readName;    // expected
    QStringList calls;   // expected library calls of one read
    // Lets gtest report a failing case by its name alone.
    friend void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }
};

class SdtApiTest : public testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override
    {
        // Each test runs in its own temporary directory, where it later looks for the photo file;
        // TearDown restores the previous directory.
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        qputenv("SDTAPI_SIM_LOG", logPath().toLocal8Bit());
        // Clearing both simulator variables keeps a card or a missing reader from one case leaking
        // into the next; putCard and the test body set them again as needed.
        qunsetenv("IDCARD_SIM_FILE");
        qunsetenv("IDCARD_SIM_NOREADER");
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QString logPath() const { return dir.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // A missing log yields an empty list.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void putCard(const QString &name, const QString &number, const QByteArray &photo)
    {
        const QString photoPath = dir.filePath(QStringLiteral("card.bmp"));
        QFile p(photoPath);
        // ASSERT_TRUE here returns only from putCard; the test body goes on without a card.
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.write(photo);
        p.close();
        const QString ini = dir.filePath(QStringLiteral("card.ini"));
        IniFile card(ini);
        card.WriteString(QStringLiteral("default"), QStringLiteral("name"), name);
        card.WriteString(QStringLiteral("default"), QStringLiteral("sex"), QStringLiteral("1"));
        card.WriteString(QStringLiteral("default"), QStringLiteral("number"), number);
        card.WriteString(QStringLiteral("default"), QStringLiteral("photo"), photoPath);
        qputenv("IDCARD_SIM_FILE", ini.toLocal8Bit());
    }

    QTemporaryDir dir;
    QString previous;
};

// The calls of a successful read, in order; NoCard stops after Authenticate and NoReader after
// InitComm.
const QStringList kFullRead = {"InitComm 1001", "Authenticate", "ReadBaseInfos"};
const QString kLongName = QStringLiteral("欧阳司马诸葛上官东方皇甫尉迟公");   // 15 characters: 30 GBK bytes
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cards, SdtApiTest,
    testing::Values(
        ReadCase{"Card", true, true, "张三", "11010119900101123X", "11010119900101123X", "张三", kFullRead},
        ReadCase{"NameFillsTheField", true, true, kLongName, "110101199001011234", "110101199001011234", kLongName, kFullRead},
        ReadCase{"NoCard", false, true, {}, {}, {}, {}, {"InitComm 1001", "Authenticate"}},
        ReadCase{"NoReader", true, false, "张三", "11010119900101123X", {}, {}, {"InitComm 1001"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_P(SdtApiTest, ReadsNameAndNumberThroughTheCallSequence)
{
    const ReadCase &c = GetParam();
    const QByteArray photo("BM-photo-bytes");
    if (c.card)
        putCard(c.cardName, c.cardNumber, photo);
    if (!c.reader)
        qputenv("IDCARD_SIM_NOREADER", "1");
    ASSERT_TRUE(LoadSdtApiDll());

    // Both outputs start as "stale", so a case expecting empty values proves the read cleared
    // them.
    QString number = QStringLiteral("stale"), name = QStringLiteral("stale");
    ReadIDCardSdt(number, name);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(name, c.readName);
    EXPECT_EQ(calls(), c.calls) << "the port is opened on every read and never closed by it";

    QFile left(QDir(dir.path()).filePath(QString::fromLatin1(kSdtPhotoFile)));
    // A read leaves the photo file only when it produced a number, and the file then holds exactly
    // the card's photo bytes.
    EXPECT_EQ(left.exists(), !c.number.isEmpty());
    if (left.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(left.readAll(), photo);
    }

    // CloseComm returns 1 and is logged last, since the read itself never closes the port.
    EXPECT_EQ(CloseComm(), 1);
    EXPECT_EQ(calls().constLast(), QStringLiteral("CloseComm"));
}
