/*
 * Loads a dataset XML packet into a DataPacket. The file is read through RegularFile under a size
 * bound, then decoded by its declared encoding or by trying UTF-8 before GBK. QXmlStreamReader
 * then collects FIELD names and ROW attributes as records keyed by lower-case name. Limits on
 * fields, rows and total values are checked as elements arrive. Every failure, running out of
 * memory included, is thrown as SpreadsheetError.
 */
#include "DataPacket.h"

#include "Gbk.h"
#include "RegularFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <new>

namespace vm {
namespace {
// The packet as text: its declared encoding, else UTF-8 when the bytes are
// valid UTF-8, else GBK (datasets wrote their ANSI strings as they were).
QString packetText(const QByteArray &bytes)
{
    // Only the first 200 bytes are searched for the declaration; e.g. encoding="GB2312" starts
    // with "gb" and is read as GBK.
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = decl.match(QString::fromLatin1(bytes.left(200)));
    const QString enc = m.hasMatch() ? m.captured(1).toLower() : QString();
    if (enc.startsWith(QLatin1String("gb")) || enc == QLatin1String("cp936"))
        return fromGbk(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Invalid UTF-8 falls back to GBK only when no encoding is declared; a declared non-GB
    // encoding keeps the UTF-8 result.
    return utf8.hasError() && enc.isEmpty() ? fromGbk(bytes) : text;
}
} // namespace

bool DataPacket::hasField(const QString &name) const
{
    for (const QString &f : m_fields) {
        // Field names match regardless of case.
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString DataPacket::value(int record, const QString &field) const
{
    if (record < 0 || record >= m_records.size())
        return {};
    // Records are keyed by lower-case names, so the lookup lowers `field`. An out-of-range record
    // or an absent field gives an empty string.
    return m_records[record].value(field.toLower());
}

void DataPacket::addField(const QString &name) { m_fields << name; }

void DataPacket::addRecord(const QHash<QString, QString> &valuesByLowerName) { m_records << valuesByLowerName; }

namespace {
DataPacket parsePacket(const QString &path, const SpreadsheetLimits &limits)
{
    const RegularFile file = RegularFile::open(path, limits.partBytes);
    QByteArray bytes;
    QString why;
    // A refused regular file is reported as too large; anything else refused is reported as not a
    // dataset.
    if (file.status() == RegularFile::Status::Refused && S_ISREG(file.info().st_mode))
        throw SpreadsheetError(QStringLiteral("%1 is too large to read: %2").arg(path, file.why()));
    if (file.status() == RegularFile::Status::Refused)
        throw SpreadsheetError(QStringLiteral("%1 is not a dataset file: %2").arg(path, file.why()));
    if (!file.readAll(&bytes, &why))
        throw SpreadsheetError(QStringLiteral("cannot open %1: %2").arg(path, why));
    QString text = packetText(bytes);
    // The text is decoded already: the reader must not decode it again.
    static const QRegularExpression encAttr(QStringLiteral("(<\\?xml[^>]*?)\\s+encoding\\s*=\\s*[\"'][^\"']*[\"']"));
    // For example, <?xml version="1.0" encoding="GBK"?> becomes <?xml version="1.0"?>.
    text.replace(encAttr, QStringLiteral("\\1"));
    QXmlStreamReader x(text);
    DataPacket packet;
    bool root = false;
    qint64 values = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto name = x.name();
        // The first start element must be DATAPACKET in any case; otherwise the walk stops with
        // root still false.
        if (!root) {
            if (name.compare(QLatin1String("DATAPACKET"), Qt::CaseInsensitive) != 0)
                break;
            root = true;
        } else if (name == QLatin1String("FIELD")) {
            if (packet.fields().size() >= limits.cells)
                throw SpreadsheetError(QStringLiteral("%1 is too large to read: too many fields").arg(path));
            packet.addField(x.attributes().value(QStringLiteral("attrname")).toString());
        } else if (name == QLatin1String("ROW")) {
            const QXmlStreamAttributes attributes = x.attributes();
            // Attributes are counted across all rows, so limits.cells bounds the whole packet, not
            // one record.
            values += attributes.size();
            if (packet.recordCount() >= limits.rows || values > limits.cells)
                throw SpreadsheetError(QStringLiteral("%1 is too large to read: more than %2 records or %3 values")
                                           .arg(path).arg(limits.rows).arg(limits.cells));
            QHash<QString, QString> record;
            for (const QXmlStreamAttribute &a : attributes)
                record.insert(a.name().toString().toLower(), a.value().toString());
            packet.addRecord(record);
        }
    }
    // A wrong root ends here too, with the reader's error text, which is empty when the XML itself
    // had no error.
    if (x.hasError() || !root)
        throw SpreadsheetError(QStringLiteral("%1 is not a dataset file: %2").arg(path, x.errorString()));
    return packet;
}
} // namespace

DataPacket readDataPacket(const QString &path, const SpreadsheetLimits &limits)
{
    try {
        return parsePacket(path, limits);
    } catch (const std::bad_alloc &) {
        throw SpreadsheetError(QStringLiteral("not enough memory to read %1").arg(path));
    }
}

} // namespace vm
