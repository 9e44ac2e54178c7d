/*
 * Tests readImportSheet's checks in their order, from a file it cannot open to a sheet with rows.
 * It then feeds the booking and mock-exam import forms files built to exceed the reader's limits.
 * Each form must show its own message, and no candidate table may gain a row.
 */
#include "DeskFormFixture.h"
#include "DeskTestSupport.h"
#include "ImportFile.h"
#include "UnitMockStuImport.h"
#include "UnitStuImport.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using desktest::DeskFormTest;
using desktest::intOf;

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
    // A file that opens but is no workbook is not busy. The next check, on the content, rejects
    // it.
    EXPECT_TRUE(desk::busyFileMessage(text).isEmpty());
    EXPECT_EQ(desk::readImportSheet(text).message, QStringLiteral("请选择EXCEL电子表格！"));

    const QString header = dir.filePath(QStringLiteral("header.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(header, {{QStringLiteral("姓名"), QStringLiteral("证件号码")}}));
    // A header row alone counts as no data.
    EXPECT_EQ(desk::readImportSheet(header).message, QStringLiteral("选择的文件中无可导入的数据！"));

    const QString rows = dir.filePath(QStringLiteral("rows.xlsx"));
    ASSERT_TRUE(desktest::writeXlsx(rows, {{QStringLiteral("姓名")}, {QStringLiteral("张三")}}));
    const desk::ImportSheet read = desk::readImportSheet(rows);
    EXPECT_TRUE(read.message.isEmpty());
    // Cells are numbered from 1 with row 1 as the header, so row 2, column 1 is the first data
    // value.
    EXPECT_EQ(read.sheet.cell(2, 1), QStringLiteral("张三"));
}

// A workbook that would take gigabytes (a sheet inflating to 2 GiB) or a data
// file past the record limit ends each import with its own failure message, and
// nothing is written.
TEST_F(DeskFormTest, HostileFilesEndTheImportsWithTheirMessagesAndWriteNothing)
{
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.xls"));   // the content decides, not the name
    // The inflating workbook is saved under a .xls name, so the reader has to recognise it by its
    // content.
    ASSERT_TRUE(desktest::writeInflatingXlsx(bomb, 2048));
    const QString packet = dir.filePath(QStringLiteral("flood.xml"));
    QFile f(packet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One ROW more than kSpreadsheetLimits.rows, the fewest that exceed the limit.
    f.write("<DATAPACKET><ROWDATA>" + QByteArray("<ROW XM=\"a\" SFZMHM=\"1\"/>").repeated(vm::kSpreadsheetLimits.rows + 1)
            + "</ROWDATA></DATAPACKET>");
    f.close();

    {
        desk::TFormStuImport form(*m_ctx);
        form.show();
        // chooseFile supplies the path that EditDocumentButtonClick takes, and btnImport then
        // starts the import.
        form.chooseFile = [&] { return bomb; };
        form.EditDocumentButtonClick();
        form.btnImport->click();
        // The booking form puts its operation-error prefix before the reader's own text, which
        // names the workbook as too large.
        EXPECT_TRUE(m_prompter.lastText().startsWith(QStringLiteral("操作异常：the workbook "))) << m_prompter.lastText().toStdString();
        EXPECT_TRUE(m_prompter.lastText().contains(QLatin1String("too large"))) << m_prompter.lastText().toStdString();

        // After rb1 is clicked, the same form takes the XML data packet, which fails on its row
        // count.
        form.rb1->click();
        form.chooseFile = [&] { return packet; };
        form.EditDocumentButtonClick();
        form.btnImport->click();
        EXPECT_TRUE(m_prompter.lastText().contains(QLatin1String("too large"))) << m_prompter.lastText().toStdString();
    }
    {
        desk::TFormMockStuImport form(*m_ctx);
        form.show();
        form.chooseFile = [&] { return bomb; };
        form.EditDocumentButtonClick();
        form.btnImport->click();
        // For the same oversized sheet, the mock-exam form shows its not-a-workbook message rather
        // than a size failure.
        EXPECT_EQ(m_prompter.lastText(), QStringLiteral("请选择EXCEL电子表格！"));
    }
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_info")), 0);
    EXPECT_EQ(intOf(db(), QStringLiteral("select count(*) from student_mocklist")), 0);
}

} // namespace
