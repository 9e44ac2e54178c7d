/*
 * Writes and checks the workbook reader's output stream. The free functions build the magic and
 * the 'C', 'E' and 'X' records. SheetWireReader takes the same bytes in pieces through feed(),
 * which keeps them in m_pending and checks the magic once. parseOne() then consumes each whole
 * record and leaves a partial one for the next feed. Every limit is checked as bytes arrive, and
 * take() succeeds only after an 'E' record.
 */
#include "SheetWire.h"

#include <QtEndian>

namespace vm {
namespace {
constexpr char kMagic[] = "VMSHEET1";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
// Excel's widest sheet; the row bound comes from the limits.
constexpr int kMaxColumns = 16384;
// A failure message is one line of text, never a sheet's worth.
constexpr quint32 kMaxMessageBytes = 4096;

QByteArray u32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

quint32 readU32(const char *p) { return qFromLittleEndian<quint32>(p); }
} // namespace

QByteArray sheetWireStart() { return QByteArray(kMagic, kMagicSize); }

QByteArray sheetWireCell(int row, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // A 13-byte header (the tag and three 4-byte numbers) comes before the text, and the byte
    // count is of the UTF-8 bytes, not of the QString's units.
    return 'C' + u32(quint32(row)) + u32(quint32(column)) + u32(quint32(utf8.size())) + utf8;
}

QByteArray sheetWireEnd(int cells) { return 'E' + u32(quint32(cells)); }

QByteArray sheetWireFailure(const QString &message)
{
    QByteArray utf8 = message.toUtf8();
    // A QString unit takes at most 3 UTF-8 bytes (a surrogate pair takes 4 for two units), so 1024
    // units encode to at most 4096 bytes and fit what parseOne() accepts.
    if (utf8.size() > qsizetype(kMaxMessageBytes))
        utf8 = message.left(int(kMaxMessageBytes / 4)).toUtf8();
    return 'X' + u32(quint32(utf8.size())) + utf8;
}

SheetWireReader::SheetWireReader(QString path, const SpreadsheetLimits &limits)
    : m_path(std::move(path)), m_limits(limits)
{
}

// Negative limits count as zero. For example, partBytes 1,000,000 and cells 10,000 give 2,000,000
// + 320,000 + 65,536 = 2,385,536 bytes.
qint64 SheetWireReader::maxBytes(const SpreadsheetLimits &limits)
{
    // Texts come from the inflated parts (or the .xls file), but a shared string
    // may stand in many cells: room for every part twice over and the record of
    // every cell, and never less than a small sheet needs.
    return 2 * qMax<qint64>(limits.partBytes, 0) + 32 * qint64(qMax(limits.cells, 0)) + (qint64(1) << 16);
}

void SheetWireReader::damaged(const QString &why) const
{
    throw SpreadsheetError(QStringLiteral("the workbook %1 could not be read: %2").arg(m_path, why));
}

void SheetWireReader::feed(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    // Counted before anything is kept, so the bytes held stay bounded even while a record is still
    // incomplete.
    m_total += size;
    if (m_total > maxBytes(m_limits))
        throw SpreadsheetError(QStringLiteral("the workbook %1 is too large to read: its cells pass %2 bytes")
                                   .arg(m_path)
                                   .arg(maxBytes(m_limits)));
    if (m_ended)
        damaged(QStringLiteral("the reader wrote past the end of its answer"));
    m_pending.append(data, size);
    qsizetype used = 0;
    if (!m_started) {
        if (m_pending.size() < kMagicSize)
            return;
        if (!m_pending.startsWith(QByteArray(kMagic, kMagicSize)))
            damaged(QStringLiteral("the reader's answer is damaged"));
        m_started = true;
        used = kMagicSize;
    }
    // m_pending always begins at a record boundary here, because earlier feeds removed what they
    // parsed, so parsing starts at 0, or just past the magic on the first feed.
    m_pos = used;
    while (!m_ended && parseOne()) {
    }
    // This catches bytes left after the closing record in this same piece; a later piece is
    // refused by the m_ended check above.
    if (m_ended && m_pos < m_pending.size())
        damaged(QStringLiteral("the reader wrote past the end of its answer"));
    m_pending.remove(0, m_pos);
    m_pos = 0;
}

// One whole record at m_pos; false when it has not all arrived.
bool SheetWireReader::parseOne()
{
    const qsizetype have = m_pending.size() - m_pos;
    if (have <= 0)
        return false;
    const char *p = m_pending.constData() + m_pos;
    qsizetype used = 0;
    switch (p[0]) {
    case 'C': {
        if (have < 13)
            return false;
        const quint32 row = readU32(p + 1), column = readU32(p + 5), bytes = readU32(p + 9);
        if (row < 1 || row > quint32(qMax(m_limits.rows, 0)) || column < 1 || column > quint32(kMaxColumns))
            damaged(QStringLiteral("a cell outside the sheet"));
        // The announced length is checked before waiting for the text, so a huge count fails at
        // once.
        if (qint64(bytes) > maxBytes(m_limits))
            damaged(QStringLiteral("a cell longer than the workbook may be"));
        if (have < 13 + qsizetype(bytes))
            return false;
        // Only a cell that is still empty counts toward the limit; a later record for the same
        // cell replaces its text without counting again.
        if (m_sheet.cell(int(row), int(column)).isEmpty()) {
            if (m_cells >= m_limits.cells)
                damaged(QStringLiteral("more than %1 cells").arg(m_limits.cells));
            ++m_cells;
        }
        m_sheet.setCell(int(row), int(column), QString::fromUtf8(p + 13, bytes));
        used = 13 + bytes;
        break;
    }
    case 'E': {
        if (have < 5)
            return false;
        // The closing count must equal the cells counted here, or records were lost or added.
        if (readU32(p + 1) != quint32(m_cells))
            damaged(QStringLiteral("the reader's answer is damaged"));
        m_ended = true;
        used = 5;
        break;
    }
    case 'X': {
        if (have < 5)
            return false;
        const quint32 bytes = readU32(p + 1);
        if (bytes > kMaxMessageBytes)
            damaged(QStringLiteral("the reader's answer is damaged"));
        if (have < 5 + qsizetype(bytes))
            return false;
        m_failure = QString::fromUtf8(p + 5, bytes);
        m_failed = true;
        m_ended = true;
        used = 5 + bytes;
        break;
    }
    default:
        damaged(QStringLiteral("the reader's answer is damaged"));
    }
    m_pos += used;
    return true;
}

Sheet SheetWireReader::take()
{
    if (!m_ended)
        damaged(QStringLiteral("the reader's answer ended early"));
    // The reader's own failure is thrown with its message as written, without the workbook's path.
    if (m_failed)
        throw SpreadsheetError(m_failure);
    return std::move(m_sheet);
}

} // namespace vm
