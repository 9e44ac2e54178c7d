/*
 * Turns a list grid into an office-HTML sheet that Excel opens as a workbook. excelHtml picks the
 * exportable columns and scales their widths by the grid's font size. It fills the kBody template
 * line by line after the fixed kHead and encodes the result as GBK to match the head's gb2312
 * charset. WriteExcelHtml stores that text as name + "~.htm". ConvertHtmlToXls then copies it
 * whole to the target that exportTarget gives, and the temporary file is removed either way.
 */
#include "GridExport.h"

#include "Gbk.h"
#include "WholeFile.h"

#include <QFile>

#include <cmath>

namespace desk {
namespace {
// Rounded to the nearest integer, halves to even.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// toHtmlEscaped also turns double quotes into &quot;; those are put back as plain quotes, while &,
// < and > stay escaped.
QString escaped(const QString &text) { return text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\"")); }

// Fixed head written before the generated body. It declares gb2312, which is why excelHtml
// converts everything to GBK, and it defines the classes the body uses: xl31 for the caption and
// xl24 for the generated title and data cells.
const char *const kHead =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
    "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">\r\n"
    "<meta name=ProgId content=Excel.Sheet>\r\n"
    "<meta name=Generator content=\"Microsoft Excel 11\">\r\n"
    "<style>\r\n"
    "<!--table\r\n"
    "\t{mso-displayed-decimal-separator:\"\\.\";\r\n"
    "\tmso-displayed-thousand-separator:\"\\,\";}\r\n"
    "@page\r\n"
    "\t{margin:1.0in .75in 1.0in .75in;\r\n"
    "\tmso-header-margin:.5in;\r\n"
    "\tmso-footer-margin:.5in;}\r\n"
    "tr\r\n"
    "\t{mso-height-source:auto;\r\n"
    "\tmso-ruby-visibility:none;}\r\n"
    "col\r\n"
    "\t{mso-width-source:auto;\r\n"
    "\tmso-ruby-visibility:none;}\r\n"
    "br\r\n"
    "\t{mso-data-placement:same-cell;}\r\n"
    ".style0\r\n"
    "\t{mso-number-format:General;\r\n"
    "\ttext-align:general;\r\n"
    "\tvertical-align:middle;\r\n"
    "\twhite-space:nowrap;\r\n"
    "\tmso-rotate:0;\r\n"
    "\tmso-background-source:auto;\r\n"
    "\tmso-pattern:auto;\r\n"
    "\tcolor:windowtext;\r\n"
    "\tfont-size:12.0pt;\r\n"
    "\tfont-weight:400;\r\n"
    "\tfont-style:normal;\r\n"
    "\ttext-decoration:none;\r\n"
    "\tfont-family:宋体;\r\n"
    "\tmso-generic-font-family:auto;\r\n"
    "\tmso-font-charset:134;\r\n"
    "\tborder:none;\r\n"
    "\tmso-protection:locked visible;\r\n"
    "\tmso-style-name:常规;\r\n"
    "\tmso-style-id:0;}\r\n"
    "td\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tpadding-top:1px;\r\n"
    "\tpadding-right:1px;\r\n"
    "\tpadding-left:1px;\r\n"
    "\tmso-ignore:padding;\r\n"
    "\tcolor:windowtext;\r\n"
    "\tfont-size:12.0pt;\r\n"
    "\tfont-weight:400;\r\n"
    "\tfont-style:normal;\r\n"
    "\ttext-decoration:none;\r\n"
    "\tfont-family:宋体;\r\n"
    "\tmso-generic-font-family:auto;\r\n"
    "\tmso-font-charset:134;\r\n"
    "\tmso-number-format:General;\r\n"
    "\ttext-align:general;\r\n"
    "\tvertical-align:middle;\r\n"
    "\tborder:none;\r\n"
    "\tmso-background-source:auto;\r\n"
    "\tmso-pattern:auto;\r\n"
    "\tmso-protection:locked visible;\r\n"
    "\twhite-space:nowrap;\r\n"
    "\tmso-rotate:0;}\r\n"
    ".xl24\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\@\";\r\n"
    "\ttext-align:center;\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#FFFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl25\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\@\";\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#CCFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl26\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\@\";\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#CCFFCC;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl27\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\#\\,\\#\\#0\\.00_ \";\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#FFFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl28\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\#\\,\\#\\#0\\.00_ \";\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#CCFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl29\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\#\\,\\#\\#0\\.00_ \";\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#CCFFCC;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl30\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tmso-number-format:\"\\#\\,\\#\\#0\\.00_ \";}\r\n"
    ".xl31\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\tfont-size:18.0pt;\r\n"
    "\tfont-family:华文中宋;\r\n"
    "\tmso-font-charset:134;\r\n"
    "\ttext-align:center;\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#FFFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    ".xl32\r\n"
    "\t{mso-style-parent:style0;\r\n"
    "\ttext-align:center;\r\n"
    "\tborder:.5pt solid windowtext;\r\n"
    "\tbackground:#FFFFFF;\r\n"
    "\tmso-pattern:auto none;}\r\n"
    "ruby\r\n"
    "\t{ruby-align:left;}\r\n"
    "rt\r\n"
    "\t{color:windowtext;\r\n"
    "\tfont-size:9.0pt;\r\n"
    "\tfont-weight:400;\r\n"
    "\tfont-style:normal;\r\n"
    "\ttext-decoration:none;\r\n"
    "\tfont-family:宋体;\r\n"
    "\tmso-generic-font-family:auto;\r\n"
    "\tmso-font-charset:134;\r\n"
    "\tmso-char-type:none;\r\n"
    "\tdisplay:none;}\r\n"
    "-->\r\n"
    "</style>\r\n"
    "<!--[if gte mso 9]><xml>\r\n"
    " <x:ExcelWorkbook>\r\n"
    "  <x:ExcelWorksheets>\r\n"
    "   <x:ExcelWorksheet>\r\n"
    "    <x:Name> </x:Name>\r\n"
    "    <x:WorksheetOptions>\r\n"
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>\r\n"
    "     <x:Print>\r\n"
    "      <x:ValidPrinterInfo/>\r\n"
    "      <x:PaperSizeIndex>9</x:PaperSizeIndex>\r\n"
    "      <x:VerticalResolution>0</x:VerticalResolution>\r\n"
    "     </x:Print>\r\n"
    "     <x:Selected/>\r\n"
    "     <x:Panes>\r\n"
    "      <x:Pane>\r\n"
    "       <x:Number>3</x:Number>\r\n"
    "       <x:ActiveRow>8</x:ActiveRow>\r\n"
    "       <x:ActiveCol>1</x:ActiveCol>\r\n"
    "      </x:Pane>\r\n"
    "     </x:Panes>\r\n"
    "     <x:ProtectContents>False</x:ProtectContents>\r\n"
    "     <x:ProtectObjects>False</x:ProtectObjects>\r\n"
    "     <x:ProtectScenarios>False</x:ProtectScenarios>\r\n"
    "    </x:WorksheetOptions>\r\n"
    "   </x:ExcelWorksheet>\r\n"
    "  </x:ExcelWorksheets>\r\n"
    "  <x:WindowHeight>10125</x:WindowHeight>\r\n"
    "  <x:WindowWidth>14940</x:WindowWidth>\r\n"
    "  <x:WindowTopX>240</x:WindowTopX>\r\n"
    "  <x:WindowTopY>30</x:WindowTopY>\r\n"
    "  <x:ProtectStructure>False</x:ProtectStructure>\r\n"
    "  <x:ProtectWindows>False</x:ProtectWindows>\r\n"
    " </x:ExcelWorkbook>\r\n"
    "</xml><![endif]-->\r\n"
    "</head>\r\n"
    "\r\n";

const QStringList kBody{
    QStringLiteral("<body link=blue vlink=purple>"),
    QString(),
    QStringLiteral(" <table x:str border=0 cellpadding=0 cellspacing=0 width=$Total_Width1000 "
                   "style='border-collapse:collapse;table-layout:fixed;width:$Total_Width750pt '>"),
    QString(),
    QStringLiteral("  <col width=$Col_Width100 style='mso-width-source:userset;mso-width-alt:$Col_Width3200;"
                   "width:$Col_Width75pt'>"),
    QStringLiteral("  <tr height=52 style='height:39.0pt'>"),
    QStringLiteral("   <td colspan=$Colspan height=52 class=xl31 width=$Total_Width1000 "
                   "style='height:39.0pt;width:$Total_Width750pt'> $Caption</td>"),
    QStringLiteral("  </tr>"),
    QStringLiteral("  <tr height=24 style='mso-height-source:userset;height:18.0pt'>"),
    QStringLiteral("  <td class=xl24>$Title</td>"),
    QStringLiteral("  </tr>"),
    QStringLiteral("  <td class=$Data_Class> $Values</td>"),
    QStringLiteral("  <![if supportMisalignedColumns]>"),
    QStringLiteral("  <tr height=0 style='display:none'>"),
    QStringLiteral("   <td width=$Width100  style='width:$Width75pt'></td>"),
    QStringLiteral("  </tr>"),
    QStringLiteral("  <![endif]>"),
    QStringLiteral(" </table>"),
    QString(),
    QStringLiteral(" </body>"),
    QString(),
    QStringLiteral(" </html>"),
};
} // namespace

QString CleanFileName(const QString &text)
{
    QString out = text;
    // Each of the nine characters is removed wherever it occurs; other text, including spaces and
    // dots, is kept.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        out.remove(c);
    return out;
}

QString exportName(const QString &chosen)
{
    // Only the first dot counts: "report.XLS" becomes "report", while "a.b.xls" stays as it is
    // because ".b.xls" is not ".xls".
    const qsizetype dot = chosen.indexOf(QLatin1Char('.'));
    if (dot >= 0 && chosen.mid(dot).compare(QLatin1String(".xls"), Qt::CaseInsensitive) == 0)
        return chosen.left(dot);
    return chosen;
}

QString exportTarget(const QString &name)
{
    // "list.xlsx" is kept, while "list" and "list.htm" get ".xls" appended.
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return name;
    return name + QStringLiteral(".xls");
}

QByteArray excelHtml(const ExportGrid &grid, const QString &title)
{
    QList<int> cols;
    // Index 0, the record-number column, is always skipped; a column is exported only when its
    // field is non-blank, it is visible and it is not read-only.
    for (int i = 1; i < grid.columns.size(); ++i) {
        const ExportColumn &c = grid.columns[i];
        if (!c.field.trimmed().isEmpty() && c.visible && !c.readOnly)
            cols << i;
    }
    // Scale from on-screen pixels at the grid's font to the sheet. At 9 points f is 13.2/9, so a
    // 64-pixel column becomes 844.8/9, about 93.87, which rounds to 94. A font size of zero or
    // less is treated as 9.
    const double f = 13.2 / (grid.fontPointSize > 0 ? grid.fontPointSize : 9);
    auto pixels = [&](int width) {
        const int px = roundEven(width * f);
        // A negative width falls back to 80 pixels.
        return px < 0 ? 80 : px;
    };
    int sum = 0;
    for (int i : cols)
        sum += grid.columns[i].width;
    // The total scales the raw sum of widths, so rounding can make it differ from the sum of the
    // per-column pixels, and a negative width is not replaced by 80 here.
    const int total = roundEven(sum * f);
    const QString total1000 = QString::number(total);
    // The pt figure is three quarters of the pixel total, again rounded half to even.
    const QString total750 = QString::number(roundEven(total * 0.75));

    QString body;
    auto line = [&body](const QString &l) { body += l + QStringLiteral("\r\n"); };
    for (int n = 0; n < kBody.size(); ++n) {
        QString l = kBody[n];
        switch (n) {
        case 2:
        case 6:
            l.replace(QLatin1String("$Total_Width1000"), total1000).replace(QLatin1String("$Total_Width750"), total750);
            if (n == 6)
                l.replace(QLatin1String("$Caption"), escaped(title)).replace(QLatin1String("$Colspan"), QString::number(cols.size()));
            line(l);
            break;
        case 4:
        case 14:
            for (int i : cols) {
                const int px = pixels(grid.columns[i].width);
                QString c = l;
                // For 94 pixels this gives mso-width-alt 3008 and a width of 70.5 pt, which rounds
                // half to even to 70.
                c.replace(QLatin1String("$Col_Width100"), QString::number(px))
                    .replace(QLatin1String("$Col_Width3200"), QString::number(px * 32))
                    .replace(QLatin1String("$Col_Width75"), QString::number(roundEven(px * 0.75)))
                    .replace(QLatin1String("$Width100"), QString::number(px))
                    .replace(QLatin1String("$Width75"), QString::number(roundEven(px * 0.75)));
                line(c);
            }
            break;
        case 9:
            for (int i : cols) {
                line(QStringLiteral("<td height=26 class=xl24 style='height:18.0pt'>") + escaped(grid.columns[i].title)
                     + QStringLiteral("</td>"));
            }
            break;
        case 11:
            for (const QStringList &row : grid.rows) {
                line(QStringLiteral("<tr height=24 style='mso-height-source:userset;height:18.0pt'>"));
                for (int i : cols) {
                    // A row shorter than the column index gives an empty cell, and row[0] is never
                    // read because index 0 is never in cols.
                    line(QStringLiteral("<td height=24 class=xl24 style='height:18.0pt'>")
                         + escaped(i < row.size() ? row[i] : QString()) + QStringLiteral("</td>"));
                }
            }
            break;
        default:
            line(l);
        }
    }
    // Head and body are joined into one text before the GBK conversion; the head literal is read
    // as UTF-8 so its Chinese font names carry over.
    return vm::toGbk(QString::fromUtf8(kHead) + body);
}

bool ConvertHtmlToXls(const QString &name)
{
    // The temporary name comes from name, not from the target, so it matches the file
    // WriteExcelHtml wrote.
    const QString temp = name + QStringLiteral("~.htm");
    QFile html(temp);
    // An existing target stays as it was unless the new one is written whole.
    return html.open(QIODevice::ReadOnly) && vm::writeFileWhole(exportTarget(name), html.readAll());
}

bool WriteExcelHtml(const ExportGrid &grid, const QString &name, const QString &title)
{
    const QString temp = name + QStringLiteral("~.htm");
    // When the temporary file cannot be written, the conversion is skipped and false is returned.
    bool ok = vm::writeFileWhole(temp, excelHtml(grid, title));
    if (ok)
        ok = ConvertHtmlToXls(name);
    // Removed on success and on failure alike.
    QFile::remove(temp);
    return ok;
}

} // namespace desk
