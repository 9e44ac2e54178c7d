/*
 * Builds .xlsx files for the tests with QuaZip. writeXlsxParts zips the given parts as they are;
 * writeXlsx turns rows of values into a workbook with a shared string table; writeInflatingXlsx
 * stores a sheet already deflated from blanks, with a declared size the caller may choose. Each
 * writer creates a new archive, adds entries through add, and reports success only if every entry
 * was written in full and the archive closed without a zip error.
 */
#include "XlsxWriter.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <zlib.h>

namespace desktest {
namespace {
// Writes one entry with default info. Returns false if the entry cannot be opened or fewer bytes
// are written than given.
bool add(QuaZip &zip, const QString &name, const QByteArray &data)
{
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    const bool ok = f.write(data) == data.size();
    f.close();
    return ok;
}

// Turns a zero-based column index into letters: 0 gives A and 25 gives Z. For 26, c becomes 27,
// adding A (26 % 26 = 0), then c = 26 / 26 = 1 adds another A, giving AA.
QString columnName(int c)
{
    QString s;
    for (++c; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

QString esc(const QString &s) { return s.toHtmlEscaped(); }

const QByteArray kWorkbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";

// A raw deflate stream of `mib` MiB of blanks: one MiB deflated with a full flush
// (so it refers to nothing before it) repeated, then an empty last block.
QByteArray blanksDeflated(int mib, quint32 *crc)
{
    // The full flush byte-aligns the output and leaves no back references, so copies of this block
    // can follow one another in one valid stream. Z_FINISH then adds only the empty last block.
    const QByteArray blanks(1 << 20, ' ');
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray block(64 << 10, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(blanks.constData()));
    z.avail_in = uInt(blanks.size());
    z.next_out = reinterpret_cast<Bytef *>(block.data());
    z.avail_out = uInt(block.size());
    // Deflate is called once into one buffer, and the resize keeps only the bytes it wrote.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    QByteArray last(64, '\0');
    z.next_out = reinterpret_cast<Bytef *>(last.data());
    z.avail_out = uInt(last.size());
    deflate(&z, Z_FINISH);
    last.resize(last.size() - z.avail_out);
    deflateEnd(&z);
    const uLong one = crc32(0, reinterpret_cast<const Bytef *>(blanks.constData()), uInt(blanks.size()));
    // The CRC of mib copies is built with crc32_combine, so the inflated data is never made. For
    // mib 0 it is the CRC of nothing.
    uLong all = mib > 0 ? one : crc32(0, nullptr, 0);
    for (int i = 1; i < mib; ++i)
        all = crc32_combine(all, one, blanks.size());
    *crc = quint32(all);
    return block.repeated(mib) + last;
}
} // namespace

bool writeXlsxParts(const QString &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = true;
    // The && stops adding parts after the first failure.
    for (const auto &[name, data] : parts)
        ok = ok && add(zip, name, data);
    zip.close();
    return ok && zip.getZipError() == 0;
}

bool writeInflatingXlsx(const QString &path, int mib, qint64 declaredBytes)
{
    quint32 crc = 0;
    const QByteArray deflated = blanksDeflated(mib, &crc);
    QuaZip zip(path);
    if (deflated.isEmpty() || !zip.open(QuaZip::mdCreate) || !add(zip, QStringLiteral("xl/workbook.xml"), kWorkbook))
        return false;
    QuaZipNewInfo info(QStringLiteral("xl/worksheets/sheet1.xml"));
    // The shift is done in qint64. For 2048 MiB it gives 2147483648, which is past int's range and
    // is the size the zip bomb test expects in the error. A non-negative declaredBytes is written
    // in its place instead.
    info.uncompressedSize = declaredBytes < 0 ? qint64(mib) << 20 : declaredBytes;
    QuaZipFile f(&zip);
    // The final true opens the entry raw, so the deflated bytes are stored unchanged. The CRC and
    // uncompressed size are taken as given, not computed.
    bool ok = f.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_BEST_COMPRESSION, true)
              && f.write(deflated) == deflated.size();
    f.close();
    zip.close();
    return ok && zip.getZipError() == 0;
}

bool writeXlsx(const QString &path, const QList<QList<QVariant>> &rows)
{
    QStringList strings;
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    for (int r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // An invalid QVariant writes no cell, which leaves a gap in the row.
            if (!v.isValid())
                continue;
            const QString ref = columnName(c) + QString::number(r + 1);
            // Strings go to the shared string table in order of appearance, and the cell holds
            // their index. Other values are written as their toString text.
            if (v.typeId() == QMetaType::QString) {
                strings << v.toString();
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(strings.size() - 1);
            } else {
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, v.toString());
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                 "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (const QString &s : strings)
        sst += QStringLiteral("<si><t xml:space=\"preserve\">") + esc(s) + QStringLiteral("</t></si>");
    sst += QStringLiteral("</sst>");

    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // The workbook lists Data first with rId7, and the relationships map rId7 to sheet2.xml, which
    // holds the rows. sheet1.xml holds one inline cell, other. Taking the first sheet in workbook
    // order gives the rows; taking sheet1.xml by its name gives other.
    const bool ok =
        add(zip, QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
        && add(zip, QStringLiteral("xl/workbook.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
               "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"Other\" sheetId=\"2\" r:id=\"rId8\"/>"
               "</sheets></workbook>")
        && add(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId8\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId7\" Type=\"worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>")
        && add(zip, QStringLiteral("xl/worksheets/sheet2.xml"), sheet.toUtf8())
        && add(zip, QStringLiteral("xl/worksheets/sheet1.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
               "<c r=\"A1\" t=\"inlineStr\"><is><t>other</t></is></c></row></sheetData></worksheet>")
        && add(zip, QStringLiteral("xl/sharedStrings.xml"), sst.toUtf8());
    zip.close();
    return ok && zip.getZipError() == 0;
}

} // namespace desktest
