#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace desk {

// One column of a list grid as the export sees it.
struct ExportColumn {
    QString field;          // empty: the column has no field
    QString title;
    int width = 64;         // pixels on screen
    bool visible = true;
    bool readOnly = false;
};

// A list grid's content: columns[0] is the record-number column; each row holds
// one text per column (the first one ignored).
struct ExportGrid {
    QList<ExportColumn> columns;
    double fontPointSize = 9;
    QList<QStringList> rows;
};

// The text without any of \ / : * ? " < > |.
QString CleanFileName(const QString &text);
// The chosen path with a ".xls" ending (any case) dropped when the part from
// its first "." on is exactly that.
QString exportName(const QString &chosen);
// The file written for `name`: itself when it ends with ".xls" or ".xlsx"
// (any case), otherwise name + ".xls".
QString exportTarget(const QString &name);

// The office-HTML sheet Excel opens as a workbook: the title line, the column
// captions and every row; texts are escaped.
QByteArray excelHtml(const ExportGrid &grid, const QString &title);
// Writes name + "~.htm", then ConvertHtmlToXls; the temporary file is gone
// afterwards in every case. Returns false when a file could not be written.
bool WriteExcelHtml(const ExportGrid &grid, const QString &name, const QString &title);
// Puts the office-HTML of name + "~.htm" in place as the target file, whole
// or not at all (an existing target is replaced).
bool ConvertHtmlToXls(const QString &name);

} // namespace desk
