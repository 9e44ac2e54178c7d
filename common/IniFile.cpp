#include "IniFile.h"

#include "Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace vm {
namespace {
bool isSectionHeader(const QString &line, QString *name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}
// The files are GBK without a byte-order mark; one saved by an editor as UTF-8
// or UTF-16 with its mark is read as what the mark says, so that its sections
// are found and a later write keeps its keys (the write is GBK again).
QString decodeProfileText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        // A dangling last byte of a cut file is left out.
        QString text((bytes.size() - 2) / 2, Qt::Uninitialized);
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + 2);
        for (qsizetype i = 0; i < text.size(); ++i, b += 2)
            text[i] = QChar(littleEndian ? char16_t(b[0] | b[1] << 8) : char16_t(b[0] << 8 | b[1]));
        return text;
    }
    return fromGbk(bytes);
}

// Windows drops one pair of enclosing quotes, double or single, from a value
// (Server="10.1.2.3" reads 10.1.2.3); a lone or unmatched quote stays.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}
} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    load();
}

bool IniFile::exists() const { return QFile::exists(m_path); }

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    ini.m_inMemory = true;
    ini.parse(bytes);
    return ini;
}

void IniFile::load()
{
    if (m_inMemory)
        return;
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    parse(f.readAll());
}

void IniFile::parse(const QByteArray &bytes)
{
    m_lines.clear();
    QString text = decodeProfileText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QByteArray IniFile::bytes() const
{
    QByteArray out;
    for (const QString &line : m_lines)
        out += toGbk(line) + "\r\n";
    return out;
}

bool IniFile::save() const
{
    if (m_inMemory)
        return true;
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes());
    return f.commit();
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (isSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i];
        if (isSectionHeader(line))
            return -1;
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(s, key);
    if (k < 0)
        return def;
    const QString &line = m_lines[k];
    return unquoted(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString v = ReadString(section, key);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : def;
}

bool IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    load();
    const QString entry = key + QLatin1Char('=') + value;
    int s = findSection(section);
    if (s < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        return save();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = entry;
        return save();
    }
    int end = s + 1;
    while (end < m_lines.size() && !isSectionHeader(m_lines[end]))
        ++end;
    while (end > s + 1 && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, entry);
    return save();
}

bool IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

} // namespace vm
