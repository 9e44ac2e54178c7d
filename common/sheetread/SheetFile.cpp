/*
 * Reads the first worksheet of an Excel workbook from an open descriptor into a Sheet, choosing
 * the format from the file's first bytes: xls files go through libfreexl, xlsx files are unzipped
 * with QuaZip and their XML parts streamed one at a time. Every cell passes through SheetBuilder,
 * which holds the caller's row and cell limits, while Part caps the inflated size of each zip
 * entry. Failures of any kind, running out of memory included, reach the caller as
 * SpreadsheetError.
 */
#include "SheetFile.h"

#include <QFile>
#include <QXmlStreamReader>

#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace vm {
namespace {
// Excel's own limits; a cell reference beyond them is a damaged sheet.
constexpr int kMaxRows = 1048576;
// Column 16384 is the last, XFD; columnOf returns -1 as soon as a reference passes it.
constexpr int kMaxColumns = 16384;

QString numberText(double v)
{
    // Fifteen significant digits hide binary noise: 0.1 + 0.2, stored as 0.30000000000000004,
    // shows as "0.3".
    return QString::number(v, 'g', 15);
}

QString tooLarge(const QString &path, const QString &what)
{
    return QStringLiteral("the workbook %1 is too large to read: %2").arg(path, what);
}

// Fills a sheet within the limits.
class SheetBuilder {
public:
    SheetBuilder(const QString &path, const SpreadsheetLimits &limits) : m_path(path), m_limits(limits) {}

    void add(int row, int column, const QString &text)
    {
        // Rows count from 1; limits.rows is the caller's cap, apart from Excel's own kMaxRows that
        // readXlsx checks while parsing.
        if (row > m_limits.rows)
            throw SpreadsheetError(tooLarge(m_path, QStringLiteral("a cell stands below row %1").arg(m_limits.rows)));
        // The cell cap stops only new cells: overwriting a filled cell, as a repeated reference
        // does, is still allowed at the limit.
        if (m_sheet.cellCount() >= m_limits.cells && m_sheet.cell(row, column).isEmpty())
            throw SpreadsheetError(tooLarge(m_path, QStringLiteral("more than %1 cells").arg(m_limits.cells)));
        m_sheet.setCell(row, column, text);
    }
    Sheet take() { return std::move(m_sheet); }

private:
    // Kept by reference: the builder must not outlive the path and limits it was given; in both
    // readers it lives only inside the call.
    const QString &m_path;
    const SpreadsheetLimits &m_limits;
    Sheet m_sheet;
};

Sheet readXls(int fd, qint64 size, const QString &path, const SpreadsheetLimits &limits)
{
    // libfreexl reads the whole file into memory.
    if (size > limits.partBytes)
        throw SpreadsheetError(tooLarge(path, QStringLiteral("more than %1 bytes").arg(limits.partBytes)));
    const void *handle = nullptr;
    // libfreexl opens by name: the descriptor's own name is this very file.
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(fd);
    const int rc = freexl_open(name.constData(), &handle);
    // The closer is made after freexl_open and copies whatever handle it set, so the workbook is
    // closed on every exit, the throws below included.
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
    SheetBuilder sheet(path, limits);
    // The library's dimensions are counts and its cells are addressed from 0, while the Sheet
    // counts from 1: r 0, c 0 becomes row 1, column 1.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell the library cannot read is skipped rather than failing the whole sheet.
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
            // Empty cells are not stored, so they never count against the cell cap.
            if (!text.isEmpty())
                sheet.add(static_cast<int>(r) + 1, c + 1, text);
        }
    }
    return sheet.take();
}

// One part (zip entry) of a workbook, parsed while it inflates, so that no part
// is ever held whole. A part whose declared size passes the limit is refused
// before any of it is inflated; the inflated bytes are counted as well, should an
// entry understate its size.
class Part {
public:
    Part(QuaZip &zip, const QString &name, bool required, const QString &path, qint64 limit)
        : m_file(&zip), m_name(name), m_path(path), m_limit(limit)
    {
        // A missing optional part leaves the file closed, so atEnd is true at once and the
        // callers' loops yield nothing.
        if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) {
            if (required)
                throw SpreadsheetError(QStringLiteral("the workbook has no %1").arg(name));
            return;
        }
        // usize is the entry's declared inflated size; it is checked before opening, so an
        // oversized entry is refused without inflating any of it.
        if (m_file.usize() > m_limit)
            throw SpreadsheetError(tooLarge(path, QStringLiteral("%1 inflates to %2 bytes").arg(name).arg(m_file.usize())));
        if (!m_file.open(QIODevice::ReadOnly))
            throw SpreadsheetError(QStringLiteral("cannot read %1 of the workbook").arg(name));
        m_xml.setDevice(&m_file);
    }
    Q_DISABLE_COPY_MOVE(Part)

    QXmlStreamReader &xml() { return m_xml; }
    // A reader stopped by an error is at its end too: a part cut short leaves
    // QXmlStreamReader waiting for more data, never at its end.
    bool atEnd() const { return !m_file.isOpen() || m_xml.atEnd() || m_xml.hasError(); }
    void readNext()
    {
        m_xml.readNext();
        // pos counts the inflated bytes handed to the XML reader so far, which catches an entry
        // that inflates beyond what it declares.
        if (m_file.pos() > m_limit)
            throw SpreadsheetError(tooLarge(m_path, QStringLiteral("%1 inflates past %2 bytes").arg(m_name).arg(m_limit)));
    }
    void throwOnError()
    {
        if (m_xml.hasError())
            throw SpreadsheetError(QStringLiteral("%1 of the workbook %2 is damaged: %3").arg(m_name, m_path, m_xml.errorString()));
    }

private:
    // m_file is declared before m_xml, so the reader, which points at the file, is destroyed
    // first.
    QuaZipFile m_file;
    QXmlStreamReader m_xml;
    QString m_name;
    const QString &m_path;
    qint64 m_limit;
};

// The text of an <si> or <is> element: its <t> runs, phonetic runs left out.
QString runText(Part &part)
{
    QXmlStreamReader &x = part.xml();
    // The name of the element the reader stands on (si or is) marks where the runs end; phonetic
    // counts open rPh elements so that their t runs are skipped, nested ones too.
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!part.atEnd()) {
        part.readNext();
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

// A cell refers to a shared string by number, so there are never more useful
// strings than cells.
QStringList sharedStrings(QuaZip &zip, const QString &path, const SpreadsheetLimits &limits)
{
    QStringList out;
    // An absent sharedStrings part is allowed and gives an empty list.
    Part part(zip, QStringLiteral("xl/sharedStrings.xml"), false, path, limits.partBytes);
    QXmlStreamReader &x = part.xml();
    while (!part.atEnd()) {
        part.readNext();
        // Every si is appended, an empty one too, so a list index equals the string number that
        // cells carry.
        if (x.isStartElement() && x.name() == QLatin1String("si")) {
            if (out.size() >= limits.cells)
                throw SpreadsheetError(tooLarge(path, QStringLiteral("more than %1 shared strings").arg(limits.cells)));
            out << runText(part);
        }
    }
    part.throwOnError();
    return out;
}

// The part name of the workbook's first sheet, through its relationship.
QString firstSheetPart(QuaZip &zip, const QString &path, const SpreadsheetLimits &limits)
{
    QString relId;
    {
        Part part(zip, QStringLiteral("xl/workbook.xml"), true, path, limits.partBytes);
        QXmlStreamReader &x = part.xml();
        while (!part.atEnd() && relId.isEmpty()) {
            part.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute &a : x.attributes()) {
                    // name() is the local name, so the namespaced r:id attribute matches "id".
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
                }
            }
        }
        part.throwOnError();
    }
    Part part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), false, path, limits.partBytes);
    QXmlStreamReader &x = part.xml();
    while (!part.atEnd()) {
        part.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship")
            && x.attributes().value(QStringLiteral("Id")) == relId) {
            QString target = x.attributes().value(QStringLiteral("Target")).toString();
            // An absolute target is taken from the zip's root, a relative one from xl/, the folder
            // of workbook.xml.
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    part.throwOnError();
    // Without the relationships part or a matching entry, the usual first-sheet name is tried; if
    // it is absent too, Part throws because it is required.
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
        // Letters count as base-26 digits from 1: for "BC12", B gives 2, then C gives 2 × 26 + 3 =
        // 55, and the digit 1 stops the loop.
        c = c * 26 + (u - 'A' + 1);
        if (c > kMaxColumns)
            return -1;
    }
    return c;
}

// The text of the <c> element the reader stands on.
QString cellText(Part &part, const QStringList &strings)
{
    QXmlStreamReader &x = part.xml();
    // The t attribute picks how v is read: "s" is a shared-string index, "b" a boolean, and
    // anything else keeps v as written.
    const QString type = x.attributes().value(QStringLiteral("t")).toString();
    QString text;
    while (!part.atEnd()) {
        part.readNext();
        if (x.isEndElement() && x.name() == QLatin1String("c"))
            break;
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            if (type == QLatin1String("s")) {
                const int i = v.toInt();
                // An index outside the list gives an empty cell, which readXlsx then leaves
                // unstored.
                text = i >= 0 && i < strings.size() ? strings[i] : QString();
            } else if (type == QLatin1String("b")) {
                text = v == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                text = v;
            }
        } else if (x.name() == QLatin1String("is")) {
            // runText returns at the closing is tag, and this loop then goes on to the end of the
            // c element.
            text = runText(part);
        }
    }
    return text;
}

Sheet readXlsx(int fd, const QString &path, const SpreadsheetLimits &limits)
{
    QFile device;
    // DontCloseHandle leaves the descriptor to the caller, who opened it.
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw SpreadsheetError(QStringLiteral("cannot open the workbook %1").arg(path));
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdUnzip))
        throw SpreadsheetError(QStringLiteral("cannot open the workbook %1").arg(path));
    // Shared strings are read in full first, because cells carry only their index and the sheet is
    // streamed once.
    const QStringList strings = sharedStrings(zip, path, limits);
    Part part(zip, firstSheetPart(zip, path, limits), true, path, limits.partBytes);
    QXmlStreamReader &x = part.xml();
    const auto damaged = [&] { return SpreadsheetError(QStringLiteral("the worksheet of %1 is damaged").arg(path)); };
    SheetBuilder sheet(path, limits);
    int row = 0;
    int column = 0;
    while (!part.atEnd()) {
        part.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = x.attributes().value(QStringLiteral("r")).toInt(&ok);
            // A row without r follows the previous one; column restarts at 0, so a first cell
            // without a reference lands in column 1.
            row = ok ? r : row + 1;
            column = 0;
            if (row < 1 || row > kMaxRows)
                throw damaged();
        } else if (x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QStringLiteral("r")).toString();
            // A cell without r is the one after the last: after C5 it is column 4.
            const int c = ref.isEmpty() ? column + 1 : columnOf(ref);
            if (c < 1 || c > kMaxColumns)
                throw damaged();
            column = c;
            const QString text = cellText(part, strings);
            // A cell that comes before any row element, with row still 0, is dropped.
            if (!text.isEmpty() && row >= 1)
                sheet.add(row, column, text);
        }
    }
    part.throwOnError();
    return sheet.take();
}
} // namespace

Sheet readSheetFile(int fd, const QString &path, const SpreadsheetLimits &limits)
{
    struct stat st {};
    // Only a regular file is read; its st_size is also what the xls path checks against the byte
    // limit.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw SpreadsheetError(QStringLiteral("%1 is not a workbook").arg(path));
    char magic[8] = {};
    // pread reads at offset 0 without moving the descriptor's position; fewer than 4 bytes cannot
    // hold either signature.
    if (::pread(fd, magic, sizeof magic, 0) < 4)
        throw SpreadsheetError(QStringLiteral("%1 is not an Excel workbook").arg(path));
    const QByteArray head(magic, sizeof magic);
    try {
        // The zip local-file signature marks xlsx and the compound-document signature marks xls;
        // anything else reaches the last throw.
        if (head.startsWith("PK\x03\x04"))
            return readXlsx(fd, path, limits);
        if (head.startsWith("\xD0\xCF\x11\xE0"))
            return readXls(fd, qint64(st.st_size), path, limits);
    } catch (const std::bad_alloc &) {
        throw SpreadsheetError(QStringLiteral("not enough memory to read the workbook %1").arg(path));
    }
    throw SpreadsheetError(QStringLiteral("%1 is not an Excel workbook").arg(path));
}

} // namespace vm
