#include "ImportFile.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ImportFileTest, SheetChecksInTheOrderTheScreensShowThem)
{
    QTemporaryDir dir;
    const QString none = dir.filePath(QStringLiteral("gone.xls"));
    EXPECT_EQ(desk::readImportSheet(none).message, QStringLiteral("该文件已在其他地方打开，请关闭后再进行操作！"))
        << "a file that cannot be opened counts as held elsewhere";

    const QString text = dir.filePath(QStringLiteral("text.xls"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    EXPECT_TRUE(desk::busyFileMessage(text).isEmpty());
    EXPECT_EQ(desk::readImportSheet(text).message, QStringLiteral("请选择EXCEL电子表格！"));

    const QString header = dir.filePath(QStringLiteral("header.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(header, {{QStringLiteral("姓名"), QStringLiteral("证件号码")}}));
    EXPECT_EQ(desk::readImportSheet(header).message, QStringLiteral("选择的文件中无可导入的数据！"));

    const QString rows = dir.filePath(QStringLiteral("rows.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(rows, {{QStringLiteral("姓名")}, {QStringLiteral("张三")}}));
    const desk::ImportSheet read = desk::readImportSheet(rows);
    EXPECT_TRUE(read.message.isEmpty());
    EXPECT_EQ(read.sheet.cell(2, 1), QStringLiteral("张三"));
}

} // namespace
