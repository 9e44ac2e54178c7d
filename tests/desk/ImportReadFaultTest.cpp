// Damaged workbooks through the reads of the three sheet imports (bookings,
// fixed-sequence blocks, mock-exam lists): the desk survives every one, shows
// the import's read failure and writes no candidate.
#include "DeskFormFixture.h"
#include "SiteBinFolder.h"
#include "UnitMockStuImport.h"
#include "UnitQueueFixed.h"
#include "UnitStuImport.h"
#include "XlsxWriter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <random>

namespace {
using desktest::DeskFormTest;

// Returns an empty array on a failed open, which the callers' emptiness checks catch.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// DESK_TEST_DATA is joined to the file name by string-literal concatenation.
QByteArray vendorXls() { return fileBytes(QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls")); }

// Writes whole.xlsx into dir and returns its bytes. The file stays there, and the base test below
// reads it by that name.
QByteArray bookingXlsx(const QString &dir)
{
    const QString path = dir + QStringLiteral("/whole.xlsx");
    // A header row and two bookings, so row 3, column 2 holds 李四.
    desktest::writeXlsx(path, {{QStringLiteral("流水号"), QStringLiteral("姓名"), QStringLiteral("证件号码")},
                               {QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("110101199001011237")},
                               {QStringLiteral("L2"), QStringLiteral("李四"), QStringLiteral("110101199001011245")}});
    return fileBytes(path);
}

// Both write in place, least significant byte first, as compound files and zip archives store
// their numbers.
void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void put16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }

// The fixture's compound file: 512-byte sectors after the header, the workbook
// stream from sector 0 on; the first sector of the allocation table is named in
// the header.
constexpr qsizetype kHeader = 512;
// Each allocation entry is 4 bytes. For example, if the header names sector 2 and the entry wanted
// is sector 5's, the result is 512 + 2 × 512 + 4 × 5 = 1556.
qsizetype fatEntry(const QByteArray &b, int sector)
{
    return kHeader + qFromLittleEndian<quint32>(b.constData() + 76) * 512 + 4 * sector;
}

// Offset of the nth (from 0) BIFF record of the given type in the workbook stream.
qsizetype record(const QByteArray &b, quint16 type, int nth = 0)
{
    // Each record is a 2-byte type, a 2-byte body length and the body. Stepping by 4 + length from
    // the end of the header relies on the stream lying in order from sector 0.
    for (qsizetype at = kHeader; at + 4 <= b.size();) {
        const quint16 t = qFromLittleEndian<quint16>(b.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(b.constData() + at + 2);
        // nth counts down only on matching records, so nth 1 returns the second record of that
        // type.
        if (t == type && nth-- == 0)
            return at;
        at += 4 + length;
    }
    ADD_FAILURE() << "no record " << type;
    // When no record matches, the failure is recorded and the header's end is returned, so the
    // caller's write still falls inside the buffer.
    return kHeader;
}

// Bytes changed at random places past the first `keep`, the same at each run.
void scramble(QByteArray &b, unsigned seed, qsizetype keep)
{
    // A fixed seed gives the same 30 positions and values on every run. A position may come up
    // twice.
    std::mt19937 rng(seed);
    // Positions run from keep to the last byte, so the first keep bytes stay intact: the
    // compound-file header for .xls and the first 30 bytes for .xlsx.
    std::uniform_int_distribution<qsizetype> at(keep, b.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int i = 0; i < 30; ++i)
        b[at(rng)] = char(value(rng));
}

// Record types for the beginning of a stream, the palette, the shared string table, the sheet's
// dimensions and a cell that points into the string table.
constexpr quint16 kBof = 0x809, kPalette = 0x92, kSst = 0xFC, kDimension = 0x200, kLabelSst = 0xFD;

struct Damage {
    const char *label;
    bool xlsx;
    std::function<void(QByteArray &)> apply;
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.label; }

// The table is built once and returned by reference, and ValuesIn copies its entries into the test
// parameters.
const std::vector<Damage> &damages()
{
    // The two chain cases write 0 into an allocation entry: sector 0's chain then points at
    // itself, and sector 1's leads back to sector 0. The PastTheStream cases set a record's length
    // far beyond the data that follows.
    static const std::vector<Damage> table{
        {"XlsSeed3", false, [](QByteArray &b) { scramble(b, 3, kHeader); }},
        {"XlsSeed4", false, [](QByteArray &b) { scramble(b, 4, kHeader); }},
        {"XlsSeed5", false, [](QByteArray &b) { scramble(b, 5, kHeader); }},
        {"XlsSeed6", false, [](QByteArray &b) { scramble(b, 6, kHeader); }},
        {"XlsSeed7", false, [](QByteArray &b) { scramble(b, 7, kHeader); }},
        {"FirstSectorChainsToItself", false, [](QByteArray &b) { put32(b, fatEntry(b, 0), 0); }},
        {"ChainLoopsBack", false, [](QByteArray &b) { put32(b, fatEntry(b, 1), 0); }},
        {"SectorSizeImpossible", false, [](QByteArray &b) { put16(b, 30, 30); }},
        {"BofPastTheStream", false, [](QByteArray &b) { put16(b, record(b, kBof) + 2, 0xFFFF); }},
        {"SheetBofPastTheStream", false, [](QByteArray &b) { put16(b, record(b, kBof, 1) + 2, 0x7FFF); }},
        {"PalettePastTheStream", false, [](QByteArray &b) { put16(b, record(b, kPalette) + 2, 0xFFFF); }},
        {"StringTablePastTheStream", false, [](QByteArray &b) { put16(b, record(b, kSst) + 2, 0xFFFF); }},
        {"StringCountsImpossible", false,
         [](QByteArray &b) {
             // These are the two 32-bit counts right after the string table's record header.
             put32(b, record(b, kSst) + 4, 0x7FFFFFFF);
             put32(b, record(b, kSst) + 8, 0x7FFFFFFF);
         }},
        {"DimensionsImpossible", false,
         [](QByteArray &b) {
             // The dimension fields after the record header are set to 0 and to the highest 32-bit
             // and 16-bit values.
             const qsizetype at = record(b, kDimension);
             put32(b, at + 4, 0);
             put32(b, at + 8, 0xFFFFFFFF);
             put16(b, at + 14, 0xFFFF);
         }},
        {"StringIndexPastTheTable", false, [](QByteArray &b) { put32(b, record(b, kLabelSst) + 10, 0x7FFFFFF0); }},
        {"XlsxSeed1", true, [](QByteArray &b) { scramble(b, 1, 30); }},
        {"XlsxSeed2", true, [](QByteArray &b) { scramble(b, 2, 30); }},
        {"XlsxEntrySizesImpossible", true,
         [](QByteArray &b) {
             // Every local and central entry claims sizes no workbook has.
             for (qsizetype at = b.indexOf("PK\x03\x04"); at >= 0; at = b.indexOf("PK\x03\x04", at + 4)) {
                 // The two size fields sit 18 and 22 bytes past each local entry's signature, and
                 // 20 and 24 bytes past each central one. All of them are set just under 4 GiB.
                 put32(b, at + 18, 0xFFFFFFF0);
                 put32(b, at + 22, 0xFFFFFFF0);
             }
             for (qsizetype at = b.indexOf("PK\x01\x02"); at >= 0; at = b.indexOf("PK\x01\x02", at + 4)) {
                 put32(b, at + 20, 0xFFFFFFF0);
                 put32(b, at + 24, 0xFFFFFFF0);
             }
         }},
    };
    return table;
}

class ImportFormsFixture : public DeskFormTest {
protected:
    int rows(const char *table) { return db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt(); }

    // The file through the booking, block and mock imports: each shows its read
    // failure, and no candidate is written.
    void importThroughEachForm(const QString &path)
    {
        {
            // SCOPED_TRACE tags each failure below with the import it came from.
            SCOPED_TRACE("bookings");
            desk::TFormStuImport form(*m_ctx);
            form.show();
            form.chooseFile = [&] { return path; };
            form.EditDocumentButtonClick();
            form.btnImport->click();
            // The text after the operation-error prefix comes from the reader and differs from one
            // damage to the next.
            EXPECT_TRUE(m_prompter.lastText().startsWith(QStringLiteral("操作异常："))) << m_prompter.lastText().toStdString();
        }
        {
            SCOPED_TRACE("fixed-sequence block");
            desk::TFormQueueFixed form(*m_ctx);
            form.show();
            form.chooseFile = [&] { return path; };
            form.EditDocumentButtonClick();
            // cbSubChange is called by hand after setCurrentIndex. A subject and the range 1 to 5
            // give the block import what it needs before it reads the file.
            form.cbSub->setCurrentIndex(0);
            form.cbSubChange();
            form.EditMin->setText(QStringLiteral("1"));
            form.EditMax->setText(QStringLiteral("5"));
            form.btnImport->click();
            EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择EXCEL电子表格！"));
        }
        {
            SCOPED_TRACE("mock-exam list");
            desk::TFormMockStuImport form(*m_ctx);
            form.show();
            form.chooseFile = [&] { return path; };
            form.EditDocumentButtonClick();
            form.btnImport->click();
            EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择EXCEL电子表格！"));
        }
        // There must be no candidate, no mock-exam row, no reserved block and no moved counter.
        EXPECT_EQ(rows("student_info"), 0);
        EXPECT_EQ(rows("student_mocklist"), 0);
        EXPECT_EQ(rows("student_fixed_sort_rec"), 0) << "no empty block reserved";
        EXPECT_EQ(rows("student_sort"), 0) << "no counter moved";
    }

    // m_dir lives as long as the fixture, so the files a test writes stay until that test ends.
    QTemporaryDir m_dir;
};

class ImportReadFaultTest : public ImportFormsFixture, public testing::WithParamInterface<Damage> {
protected:
    // The damaged workbook, named as the sheet imports expect (".xls"; the
    // reader goes by the content).
    QString damagedFile()
    {
        // Each case damages fresh bytes: the vendor .xls fixture or a workbook written here.
        QByteArray bytes = GetParam().xlsx ? bookingXlsx(m_dir.path()) : vendorXls();
        EXPECT_FALSE(bytes.isEmpty());
        GetParam().apply(bytes);
        const QString path = m_dir.filePath(QStringLiteral("damaged.xls"));
        QFile f(path);
        // The open and a complete write are checked together.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
};

TEST_P(ImportReadFaultTest, EachImportReportsAReadFailureAndWritesNoCandidate)
{
    importThroughEachForm(damagedFile());
}

INSTANTIATE_TEST_SUITE_P(Table, ImportReadFaultTest, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage> &i) { return std::string(i.param.label); });

// A reader that dies on a workbook (as libfreexl can on a damaged .xls) fails
// each import's read, the desk goes on.
using ImportReaderCrashTest = ImportFormsFixture;

TEST_F(ImportReaderCrashTest, IsEachImportsReadFailure)
{
    // A Bin folder holding an executable VMSheetRead script.
    const QString bin = m_dir.filePath(QStringLiteral("Bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile reader(bin + QStringLiteral("/VMSheetRead"));
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
    // The script prints a few bytes and then sends itself SIGSEGV, so the reader dies partway
    // through its output.
    reader.write("#!/bin/sh\nprintf 'VMSHEET1C\\001\\000\\000\\000'\nkill -SEGV $$\n");
    reader.close();
    // The owner-execute bit lets the script run.
    reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The Bin folder passed to standIn applies for as long as standIn lives.
    const vmtest::SiteBinFolder standIn(bin);
    const QString path = m_dir.filePath(QStringLiteral("bookings.xls"));
    // The workbook itself is undamaged, so every failure comes from the reader's crash.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DESK_TEST_DATA "/bookings_vendor.xls"), path));
    importThroughEachForm(path);
}

// The undamaged workbooks the table starts from are read whole, so that each
// failure above comes from its damage.
TEST(ImportReadFaultBaseTest, UndamagedWorkbooksAreRead)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("v.xls"));
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(vendorXls());
    f.close();
    // The vendor workbook holds 张三 at row 4, column 3, counting from 1.
    EXPECT_EQ(vm::readFirstSheet(xls).cell(4, 3), QStringLiteral("张三"));
    const QByteArray xlsx = bookingXlsx(dir.path());
    // The name is read back from whole.xlsx as written by bookingXlsx.
    EXPECT_EQ(vm::readFirstSheet(dir.filePath(QStringLiteral("whole.xlsx"))).cell(3, 2), QStringLiteral("李四"));
    EXPECT_FALSE(xlsx.isEmpty());
}

} // namespace
