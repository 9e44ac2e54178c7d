#include "DataPacket.h"
#include "Gbk.h"
#include "Spreadsheet.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

} // namespace
