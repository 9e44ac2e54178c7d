#include "DataPacket.h"
#include "Gbk.h"
#include "SiteBinFolder.h"
#include "Spreadsheet.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kWorkbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";

QByteArray sheetXml(const QByteArray &rows)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
           + "</sheetData></worksheet>";
}

bool writeSheet(const QString &path, const QByteArray &rows, const QByteArray &sharedStrings = {})
{
    QList<std::pair<QString, QByteArray>> parts{{QStringLiteral("xl/workbook.xml"), kWorkbook},
                                                {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(rows)}};
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), "<sst>" + sharedStrings + "</sst>"});
    return desktest::writeXlsxParts(path, parts);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(SpreadsheetTest, XlsxFirstSheetTextsNumbersAndGaps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xls"));   // the content decides, not the name
    ASSERT_TRUE(desktest::writeXlsx(path, {{QStringLiteral("流水号"), QStringLiteral("姓名")},
                                           {QStringLiteral("L1"), QStringLiteral("张<三>&"), QVariant(), 2, 45413, 1.5}}));
    const vm::Sheet s = vm::readFirstSheet(path);
    EXPECT_EQ(s.rowCount(), 2);
    EXPECT_EQ(s.cell(1, 2), QStringLiteral("姓名"));
    EXPECT_EQ(s.cell(2, 2), QStringLiteral("张<三>&"));
    EXPECT_EQ(s.cell(2, 3), QString());
    EXPECT_EQ(s.cell(2, 4), QStringLiteral("2"));
    EXPECT_EQ(s.cell(2, 5), QStringLiteral("45413")) << "a date cell as the sheet stores it";
    EXPECT_EQ(s.cell(2, 6), QStringLiteral("1.5"));
    EXPECT_EQ(s.cell(3, 1), QString());
    EXPECT_EQ(s.cell(0, 0), QString());
}

TEST(SpreadsheetTest, XlsThroughFreexl)
{
    const vm::Sheet s = vm::readFirstSheet(QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls"));
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.cell(1, 1), QStringLiteral("考生预约名单"));
    EXPECT_EQ(s.cell(4, 3), QStringLiteral("张三"));
    EXPECT_EQ(s.cell(4, 1), QStringLiteral("1"));
    EXPECT_EQ(s.cell(4, 6), QStringLiteral("2026-03-02")) << "date cells come as yyyy-mm-dd";
    EXPECT_EQ(s.cell(4, 12), QStringLiteral(" C1 "));
    EXPECT_EQ(s.cell(5, 7), QString());
}

TEST(SpreadsheetTest, UnreadableFilesThrow)
{
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("x.xls"));
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
    f.close();
    EXPECT_THROW(vm::readFirstSheet(html), vm::SpreadsheetError);
    EXPECT_THROW(vm::readFirstSheet(dir.filePath(QStringLiteral("missing.xlsx"))), vm::SpreadsheetError);
    QFile broken(dir.filePath(QStringLiteral("b.xlsx")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04garbage");
    broken.close();
    EXPECT_THROW(vm::readFirstSheet(broken.fileName()), vm::SpreadsheetError);
}

TEST(DataPacketTest, FieldsRecordsAndGbkTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written as a dataset writes ANSI strings: GBK bytes and no declared encoding.
    f.write(vm::toGbk(QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"XM\" fieldtype=\"string\" WIDTH=\"100\"/><FIELD attrname=\"SFZMHM\" fieldtype=\"string\" "
        "WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW XM=\"张&amp;三\" SFZMHM=\"110\"/><ROW XM=\"李四\"/>"
        "</ROWDATA></DATAPACKET>")));
    f.close();
    const vm::DataPacket p = vm::readDataPacket(path);
    EXPECT_EQ(p.fields(), (QStringList{QStringLiteral("XM"), QStringLiteral("SFZMHM")}));
    EXPECT_TRUE(p.hasField(QStringLiteral("xm")));
    EXPECT_FALSE(p.hasField(QStringLiteral("Name")));
    ASSERT_EQ(p.recordCount(), 2);
    EXPECT_EQ(p.value(0, QStringLiteral("XM")), QStringLiteral("张&三"));
    EXPECT_EQ(p.value(1, QStringLiteral("SFZMHM")), QString());

    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET><ROWDATA><ROW XM=\"\xE7\x8E\x8B\"/></ROWDATA></DATAPACKET>");
    g.close();
    EXPECT_EQ(vm::readDataPacket(path).value(0, QStringLiteral("XM")), QStringLiteral("王"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<html><body/></html>");
    g.close();
    EXPECT_THROW(vm::readDataPacket(path), vm::SpreadsheetError);
}

// The desk's import once allocated every cell up to the last column of every
// row: one cell in column XFD on each of 60,000 rows took gigabytes.
TEST(SpreadsheetTest, SparseSheetTakesOnlyTheCellsItHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xfd.xlsx"));
    QByteArray rows;
    for (int r = 1; r <= 60000; ++r)
        rows += QByteArray("<row r=\"%1\"><c r=\"XFD%1\"><v>%1</v></c></row>").replace("%1", QByteArray::number(r));
    ASSERT_TRUE(writeSheet(path, rows));
    const vm::Sheet s = vm::readFirstSheet(path);
    EXPECT_EQ(s.rowCount(), 60000);
    EXPECT_EQ(s.cellCount(), 60000);
    EXPECT_EQ(s.cell(60000, 16384), QStringLiteral("60000"));
    EXPECT_EQ(s.cell(60000, 16383), QString());
    EXPECT_EQ(s.cell(1, 1), QString());
}

// Each limit shown on a small file: it is read with a limit that just fits and
// refused with one below.
struct LimitCase {
    const char *what;
    QString (*write)(const QString &dir);
    vm::SpreadsheetLimits fits;
    vm::SpreadsheetLimits over;
    bool packet = false;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.what; }

constexpr qint64 kMiB = 1 << 20;

QString cellsSheet(const QString &dir)
{
    const QString path = dir + QStringLiteral("/cells.xlsx");
    writeSheet(path, "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c></row>"
                     "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"B2\"><v>5</v></c><c r=\"C2\"><v>6</v></c></row>");
    return path;
}

QString lowCellSheet(const QString &dir)
{
    const QString path = dir + QStringLiteral("/row11.xlsx");
    writeSheet(path, "<row r=\"11\"><c r=\"A11\"><v>1</v></c></row>");
    return path;
}

QString stringsSheet(const QString &dir)
{
    const QString path = dir + QStringLiteral("/strings.xlsx");
    writeSheet(path, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>",
               "<si><t>a</t></si><si><t>b</t></si><si/><si><t>d</t></si>");
    return path;
}

QString paddedSheet(const QString &dir)
{
    const QString path = dir + QStringLiteral("/padded.xlsx");
    // The sheet part, the largest, has 4000 bytes: sheetXml adds 112 to the row's 39.
    writeSheet(path, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + QByteArray(4000 - 112 - 39, ' '));
    return path;
}

QString xlsFile(const QString &) { return QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls"); }

QString packetFile(const QString &dir)
{
    const QString path = dir + QStringLiteral("/packet.xml");
    writeFile(path, "<DATAPACKET><ROWDATA><ROW XM=\"a\" SFZMHM=\"1\"/><ROW XM=\"b\" SFZMHM=\"2\"/>"
                    "<ROW XM=\"c\" SFZMHM=\"3\"/></ROWDATA></DATAPACKET>");
    return path;
}

class SpreadsheetLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(SpreadsheetLimitTest, FitsUpToTheLimitAndIsRefusedPastIt)
{
    const LimitCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = c.write(dir.path());
    ASSERT_TRUE(QFileInfo::exists(path));
    if (c.packet) {
        EXPECT_GT(vm::readDataPacket(path, c.fits).recordCount(), 0);
        EXPECT_THROW(vm::readDataPacket(path, c.over), vm::SpreadsheetError);
    } else {
        EXPECT_GT(vm::readFirstSheet(path, c.fits).cellCount(), 0);
        EXPECT_THROW(vm::readFirstSheet(path, c.over), vm::SpreadsheetError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpreadsheetLimitTest,
    testing::Values(LimitCase{"cells", cellsSheet, {kMiB, 6, 10}, {kMiB, 5, 10}},
                    LimitCase{"rows", lowCellSheet, {kMiB, 10, 11}, {kMiB, 10, 10}},
                    LimitCase{"shared strings", stringsSheet, {kMiB, 4, 10}, {kMiB, 3, 10}},
                    LimitCase{"inflated part", paddedSheet, {4000, 10, 10}, {3999, 10, 10}},
                    LimitCase{"xls file", xlsFile, {5632, 100, 10}, {5631, 100, 10}},
                    LimitCase{"packet records", packetFile, {kMiB, 6, 3}, {kMiB, 6, 2}, true},
                    LimitCase{"packet values", packetFile, {kMiB, 6, 3}, {kMiB, 5, 3}, true},
                    LimitCase{"packet file", packetFile, {116, 6, 3}, {115, 6, 3}, true}),
    [](const testing::TestParamInfo<LimitCase> &info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A 2 MB workbook whose sheet inflates to 2 GiB once took that much memory. The
// default limits refuse it from its declared size, before inflating it; an entry
// that understates its size never gets past the size it declares.
TEST(SpreadsheetTest, ZipBombIsRefusedWithoutInflating)
{
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    ASSERT_TRUE(desktest::writeInflatingXlsx(bomb, 2048));
    EXPECT_LT(QFileInfo(bomb).size(), 3 * kMiB);
    try {
        vm::readFirstSheet(bomb);
        ADD_FAILURE() << "the bomb was read";
    } catch (const vm::SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("inflates to 2147483648 bytes"))) << e.what();
    }
    const QString liar = dir.filePath(QStringLiteral("liar.xlsx"));
    ASSERT_TRUE(desktest::writeInflatingXlsx(liar, 2048, 1000));
    EXPECT_THROW(vm::readFirstSheet(liar), vm::SpreadsheetError);
}

// A workbook of either kind cut short is refused, never a crash. Cuts run through
// the whole file and every length of its last 64 bytes; a cut that leaves the
// .xlsx end record's last bytes out may still find every part, and must then read
// the cells whole.
TEST(SpreadsheetTest, TruncatedWorkbooksAreRefused)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("whole.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(xlsx, {{QStringLiteral("姓名"), QStringLiteral("证件号码")}, {QStringLiteral("张三"), 1}}));
    for (const QString &path : {xlsx, QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        const QString cut = dir.filePath(QStringLiteral("cut") + path.right(5));
        QList<qsizetype> lengths;
        for (qsizetype n = 0; n < whole.size() - 64; n += whole.size() / 40)
            lengths << n;
        for (qsizetype n = whole.size() - 64; n < whole.size(); ++n)
            lengths << n;
        for (const qsizetype n : lengths) {
            SCOPED_TRACE(path.right(5).toStdString() + " cut to " + std::to_string(n));
            ASSERT_TRUE(writeFile(cut, whole.left(n)));
            try {
                const vm::Sheet s = vm::readFirstSheet(cut);
                EXPECT_GT(n, whole.size() - 4) << "read although cut short";
                EXPECT_EQ(s.cell(2, 1), QStringLiteral("张三"));
            } catch (const vm::SpreadsheetError &) {
            }
        }
    }
}

// Memory that runs out in the reader, while it parses a sheet within the
// limits, fails the read like a damaged workbook. The reader confines its own
// address space to what a sheet of the limits needs (512 MiB and more); here a
// stand-in in a Bin folder of its own starts the real reader under a tighter
// one, 160 MiB, which leaves it room to start and read a small sheet but not to
// hold a 48 MiB cell. This program reads under no limit of its own, so the
// failure is the reader's, reported by the reader.
TEST(SpreadsheetTest, MemoryRunningOutFailsTheRead)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.xlsx"));
    ASSERT_TRUE(writeSheet(small, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>small</t></is></c></row>"));
    const QString big = dir.filePath(QStringLiteral("big.xlsx"));
    ASSERT_TRUE(writeSheet(big, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(48 * kMiB, 'x')
                                    + "</t></is></c></row>"));
    const QString bin = dir.filePath(QStringLiteral("Bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const vmtest::SiteBinFolder confined(bin);
    const QFileInfo reader(confined.previous() + QStringLiteral("/VMSheetRead"));
    ASSERT_TRUE(reader.isExecutable()) << "no workbook reader in VMQ_SITE_BIN: " << qPrintable(reader.filePath());
    QFile standIn(bin + QStringLiteral("/VMSheetRead"));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\nulimit -v 163840 || exit 90\nexec '" + QFile::encodeName(reader.absoluteFilePath())
                  + "' \"$@\"\n");
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(vm::readFirstSheet(small).cell(1, 1), QStringLiteral("small")) << "the confined reader cannot work at all";
    try {
        vm::readFirstSheet(big);
        ADD_FAILURE() << "the 48 MiB cell was read within 160 MiB";
    } catch (const vm::SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("not enough memory"))) << e.what();
    }
}

// The program never parses a workbook itself: whatever its reader does (crash,
// hang, write garbage or without end, or be missing) ends as a read failure of
// that workbook. A stand-in reader in a folder of its own shows each way.
struct ReaderCase {
    const char *label;
    const char *script;    // the stand-in reader; nullptr: none there
    const char *message;   // part of the failure's text
};

void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.label; }

class ReaderFailureTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderFailureTest, IsTheWorkbooksReadFailure)
{
    const ReaderCase &c = GetParam();
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("Bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    if (c.script) {
        QFile reader(bin + QStringLiteral("/VMSheetRead"));
        ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
        reader.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        reader.close();
        reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const vmtest::SiteBinFolder standIn(bin);
    const QString book = QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls");
    // An answer of these limits may take 2 MiB + 32,000 + 64 KiB = 0x217D00 bytes.
    const vm::SpreadsheetLimits limits{kMiB, 1000, 100, 2};
    try {
        vm::readFirstSheet(book, limits);
        ADD_FAILURE() << "read";
    } catch (const vm::SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderFailureTest,
    testing::Values(ReaderCase{"Crashes", "kill -SEGV $$", "signal 11"},
                    ReaderCase{"Hangs", "exec sleep 60", "within 2 s"},
                    ReaderCase{"SpendsItsCpuTime", "kill -XCPU $$", "within 2 s"},
                    ReaderCase{"HangsAfterItsAnswer", "printf 'VMSHEET1E\\000\\000\\000\\000'; exec sleep 60", "within 2 s"},
                    ReaderCase{"WritesGarbage", "printf '<html><body>Service Unavailable'", "damaged"},
                    ReaderCase{"WritesWithoutEnd",
                               "printf 'VMSHEET1C\\001\\000\\000\\000\\001\\000\\000\\000\\000\\175\\041\\000'; exec cat /dev/zero",
                               "too large"},
                    ReaderCase{"StopsHalfWay", "printf 'VMSHEET1C\\001\\000\\000\\000\\001\\000\\000\\000'", "ended early"},
                    ReaderCase{"CellOutsideTheSheet", "printf 'VMSHEET1C\\000\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000'",
                               "outside the sheet"},
                    ReaderCase{"CountsOtherCells", "printf 'VMSHEET1E\\007\\000\\000\\000'", "damaged"},
                    ReaderCase{"WritesPastItsEnd", "printf 'VMSHEET1E\\000\\000\\000\\000E'", "past the end"},
                    ReaderCase{"FailsWithItsMessage", "printf 'VMSHEET1X\\003\\000\\000\\000bad'", "bad"},
                    ReaderCase{"ExitsWithFailure", "printf 'VMSHEET1E\\000\\000\\000\\000'; exit 4", "failed (4)"},
                    ReaderCase{"Missing", nullptr, "reader VMSheetRead is missing"}),
    [](const testing::TestParamInfo<ReaderCase> &i) { return std::string(i.param.label); });

// A reader that answers well is taken at its word: the stand-in's one cell.
TEST(ReaderFailureTest, WellFormedAnswerIsTheSheet)
{
    QTemporaryDir dir;
    QFile reader(dir.filePath(QStringLiteral("VMSheetRead")));
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
    reader.write("#!/bin/sh\nprintf 'VMSHEET1C\\002\\000\\000\\000\\003\\000\\000\\000\\002\\000\\000\\000okE\\001\\000\\000\\000'\n");
    reader.close();
    reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const vmtest::SiteBinFolder standIn(dir.path());
    const vm::Sheet s = vm::readFirstSheet(QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls"));
    EXPECT_EQ(s.rowCount(), 2);
    EXPECT_EQ(s.cellCount(), 1);
    EXPECT_EQ(s.cell(2, 3), QStringLiteral("ok"));
}

} // namespace
