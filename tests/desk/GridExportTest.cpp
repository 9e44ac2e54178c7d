/*
 * Tests the Excel export in three parts. It checks the file-name helpers and the HTML page that
 * excelHtml builds from an ExportGrid and encodes in GBK. It then checks WriteExcelHtml, which
 * writes that page to a temporary name + "~.htm" and renames it onto the target. The fault table
 * runs WriteExcelHtml under FileFaults, which limits disk room or fails a close or a rename for as
 * long as it lives. Each fault must leave an existing workbook untouched.
 */
#include "GridExport.h"
#include "FileFaults.h"
#include "Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace desk;

TEST(GridExportNamesTest, FileNamesAndTargets)
{
    EXPECT_EQ(CleanFileName(QStringLiteral("充值/消费统计")), QStringLiteral("充值消费统计"));
    EXPECT_EQ(CleanFileName(QStringLiteral("a\\b:c*d?e\"f<g>h|i/")), QStringLiteral("abcdefghi"));
    struct Case {
        QString chosen, target;
    };
    // A .xls or .xlsx ending is kept, with its case lowered, and any other name gets .xls
    // appended, so list.txt becomes list.txt.xls.
    for (const Case &c : {Case{QStringLiteral("/tmp/list"), QStringLiteral("/tmp/list.xls")},
                          Case{QStringLiteral("/tmp/list.XLS"), QStringLiteral("/tmp/list.xls")},
                          Case{QStringLiteral("/tmp/list.xlsx"), QStringLiteral("/tmp/list.xlsx")},
                          Case{QStringLiteral("/tmp/list.txt"), QStringLiteral("/tmp/list.txt.xls")}})
        EXPECT_EQ(exportTarget(exportName(c.chosen)), c.target) << c.chosen.toStdString();
}

// Only Name and Amount reach the page. The first column has no field, Hidden and RO are left out
// by their flags, and the fifth field is blank. Captions and cells hold characters that need HTML
// escaping.
ExportGrid sample()
{
    ExportGrid g;
    g.columns = {{QString(), QString(), 30},
                 {QStringLiteral("Name"), QStringLiteral("姓名"), 80},
                 {QStringLiteral("Hidden"), QStringLiteral("隐藏"), 50, false},
                 {QStringLiteral("RO"), QStringLiteral("只读"), 50, true, true},
                 {QStringLiteral("  "), QStringLiteral("无字段"), 50},
                 {QStringLiteral("Amount"), QStringLiteral("金额<元>"), 88}};
    // One row, its values in column order. Only 张<三>& and 50.00 belong to exported columns.
    g.rows = {{QStringLiteral("1"), QStringLiteral("张<三>&"), QStringLiteral("h"), QStringLiteral("r"), QStringLiteral("n"),
               QStringLiteral("50.00")}};
    return g;
}

TEST(GridExportHtmlTest, ExportedColumnsWidthsAndEscapedTexts)
{
    // excelHtml returns GBK bytes, which are decoded here so the page can be searched as text.
    const QString html = vm::fromGbk(excelHtml(sample(), QStringLiteral("员工<余额>列表")));
    // 80 x 13.2 / 9 = 117.33 -> 117 px, 88 pt; 88 x 13.2 / 9 = 129.07 -> 129 px, 97 pt; table (80+88) x 1.4667 = 246.4 -> 246.
    EXPECT_TRUE(html.contains(QStringLiteral("<col width=117 style='mso-width-source:userset;mso-width-alt:3744;width:88pt'>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<col width=129 style='mso-width-source:userset;mso-width-alt:4128;width:97pt'>")));
    EXPECT_TRUE(html.contains(QStringLiteral("width=246 style='border-collapse:collapse;table-layout:fixed;width:184pt '>")));
    // The title cell spans the two exported columns and is escaped like any cell.
    EXPECT_TRUE(html.contains(QStringLiteral("<td colspan=2 height=52 class=xl31 width=246 style='height:39.0pt;width:184pt'> "
                                             "员工&lt;余额&gt;列表</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td height=26 class=xl24 style='height:18.0pt'>金额&lt;元&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td height=24 class=xl24 style='height:18.0pt'>张&lt;三&gt;&amp;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td width=117  style='width:88pt'></td>")));
    // None of the three left-out columns' captions appear anywhere on the page.
    EXPECT_FALSE(html.contains(QStringLiteral("隐藏")) || html.contains(QStringLiteral("只读")) || html.contains(QStringLiteral("无字段")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=gb2312")));
    EXPECT_TRUE(html.contains(QStringLiteral("mso-style-name:常规")));
    // Lines end in CR LF, the closing tag included.
    EXPECT_TRUE(html.contains(QStringLiteral("\r\n </html>\r\n")));
}

TEST(GridExportHtmlTest, WritesTheTargetAndRemovesTheTemporaryFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("list"));
    // list.xls already exists with other bytes, so the write has to replace it.
    QFile old(name + QStringLiteral(".xls"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The name is given without an extension and the page lands in name + ".xls". The temporary
    // name + "~.htm" must be gone afterwards.
    ASSERT_TRUE(WriteExcelHtml(sample(), name, QStringLiteral("T")));
    EXPECT_FALSE(QFile::exists(name + QStringLiteral("~.htm")));
    QFile f(name + QStringLiteral(".xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<html xmlns:o=")) << "the existing file is replaced";
    EXPECT_TRUE(bytes.contains(vm::toGbk(QStringLiteral("张&lt;三&gt;")))) << "GBK on disk";
    // A target inside a missing folder makes WriteExcelHtml return false.
    EXPECT_FALSE(WriteExcelHtml(sample(), dir.filePath(QStringLiteral("no/such/dir/x")), QStringLiteral("T")));
}

// A full disk or a failing close or rename under the export folder: the export
// says it failed, an existing workbook of that name is left byte for byte, and
// neither the temporary page nor a part of anything stays behind.
struct ExportFault {
    const char *name;
    long long room;        // bytes the disk still takes (-1: any, -2: the temporary page only)
    int closeError = 0;
    int renameError = 0;
    friend void PrintTo(const ExportFault &f, std::ostream *os) { *os << f.name; }
};

class GridExportFaultTest : public testing::TestWithParam<ExportFault> {};

TEST_P(GridExportFaultTest, FailsAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("list"));
    const QByteArray oldBytes = "old workbook";
    QFile old(name + QStringLiteral(".xls"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(oldBytes);
    old.close();
    const ExportFault f = GetParam();
    {
        // The faults act only inside this block, so the checks below read the files with the disk
        // behaving normally.
        vmtest::FileFaults faults;
        // With -2, room is the page's own size in bytes, so the temporary page fits and no further
        // byte does.
        faults.room = f.room == -2 ? excelHtml(sample(), QStringLiteral("T")).size() : f.room;
        faults.closeError = f.closeError;
        faults.renameError = f.renameError;
        EXPECT_FALSE(WriteExcelHtml(sample(), name, QStringLiteral("T")));
    }
    QFile kept(name + QStringLiteral(".xls"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), oldBytes);
    // Only the old workbook remains: no temporary page and no partial target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("list.xls")});
}

// CloseFails and RenameFails allow any amount of room (-1) and make the close report ENOSPC or the
// rename report EIO.
INSTANTIATE_TEST_SUITE_P(Table, GridExportFaultTest,
                         testing::Values(ExportFault{"NoRoom", 0}, ExportFault{"RoomForTheTemporaryPageOnly", -2},
                                         ExportFault{"CloseFails", -1, ENOSPC}, ExportFault{"RenameFails", -1, 0, EIO}),
                         [](const auto &i) { return std::string(i.param.name); });

} // namespace
