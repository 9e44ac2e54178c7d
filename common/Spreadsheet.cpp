#include "Spreadsheet.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace vm {
namespace {
// Excel's own limits; a cell reference beyond them is a damaged sheet.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

Sheet readXls(const QString &path)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = freexl_open(name.constData(), &handle);
    struct Closer {
        const void *h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc != FREEXL_OK)
        throw SpreadsheetError(QStringLiteral("cannot read the workbook %1 (freexl error %2)").arg(path).arg(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw SpreadsheetError(QStringLiteral("the workbook %1 has no worksheet").arg(path));
    Sheet sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            if (!text.isEmpty())
                sheet.setCell(static_cast<int>(r) + 1, c + 1, text);
        }
    }
    return sheet;
}

QByteArray zipEntry(QuaZip &zip, const QString &name, bool required)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) {
        if (required)
            throw SpreadsheetError(QStringLiteral("the workbook has no %1").arg(name));
        return {};
    }
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        throw SpreadsheetError(QStringLiteral("cannot read %1 of the workbook").arg(name));
    return f.readAll();
}

// The text of an <si> or <is> element: its <t> runs, phonetic runs left out.
QString runText(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0)
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << runText(x);
    }
    return out;
}

// The part name of the workbook's first sheet, through its relationship.
QString firstSheetPart(QuaZip &zip)
{
    QString relId;
    {
        QXmlStreamReader x(zipEntry(zip, QStringLiteral("xl/workbook.xml"), true));
        while (!x.atEnd() && relId.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute &a : x.attributes()) {
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
                }
            }
        }
    }
    QXmlStreamReader x(zipEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), false));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship")
            && x.attributes().value(QStringLiteral("Id")) == relId) {
            QString target = x.attributes().value(QStringLiteral("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// "BC12" -> column 55 (from 1); 0 when the reference has no letters.
int columnOf(QStringView ref)
{
    int c = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        c = c * 26 + (u - 'A' + 1);
        if (c > kMaxColumns)
            return -1;
    }
    return c;
}

Sheet readXlsx(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        throw SpreadsheetError(QStringLiteral("cannot open the workbook %1").arg(path));
    const QStringList strings = sharedStrings(zipEntry(zip, QStringLiteral("xl/sharedStrings.xml"), false));
    QXmlStreamReader x(zipEntry(zip, firstSheetPart(zip), true));
    Sheet sheet;
    int row = 0;
    int column = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value(QStringLiteral("r")).toInt(&ok);
            row = ok ? r : row + 1;
            column = 0;
            if (row < 1 || row > kMaxRows)
                throw SpreadsheetError(QStringLiteral("the worksheet of %1 is damaged").arg(path));
        } else if (x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QStringLiteral("r")).toString();
            const int c = ref.isEmpty() ? column + 1 : columnOf(ref);
            if (c < 1)
                throw SpreadsheetError(QStringLiteral("the worksheet of %1 is damaged").arg(path));
            column = c;
            const QString type = x.attributes().value(QStringLiteral("t")).toString();
            QString text;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("c"))
                    break;
                if (!x.isStartElement())
                    continue;
                if (x.name() == QLatin1String("v")) {
                    const QString v = x.readElementText();
                    if (type == QLatin1String("s")) {
                        const int i = v.toInt();
                        text = i >= 0 && i < strings.size() ? strings[i] : QString();
                    } else if (type == QLatin1String("b")) {
                        text = v == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    } else {
                        text = v;
                    }
                } else if (x.name() == QLatin1String("is")) {
                    text = runText(x);
                }
            }
            if (!text.isEmpty() && row >= 1)
                sheet.setCell(row, column, text);
        }
    }
    if (x.hasError())
        throw SpreadsheetError(QStringLiteral("the worksheet of %1 is damaged: %2").arg(path, x.errorString()));
    return sheet;
}
} // namespace

SpreadsheetError::SpreadsheetError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString Sheet::cell(int row, int column) const
{
    if (row < 1 || row > m_rows.size())
        return {};
    const QStringList &r = m_rows[row - 1];
    return column >= 1 && column <= r.size() ? r[column - 1] : QString();
}

void Sheet::setCell(int row, int column, const QString &text)
{
    while (m_rows.size() < row)
        m_rows.append(QStringList());
    QStringList &r = m_rows[row - 1];
    while (r.size() < column)
        r.append(QString());
    r[column - 1] = text;
}

Sheet readFirstSheet(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SpreadsheetError(QStringLiteral("cannot open %1").arg(path));
    const QByteArray magic = f.read(8);
    f.close();
    if (magic.startsWith("PK\x03\x04"))
        return readXlsx(path);
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        return readXls(path);
    throw SpreadsheetError(QStringLiteral("%1 is not an Excel workbook").arg(path));
}

} // namespace vm
