/*
 * Holds an INI settings file as its lines of text, so that reading finds a section and key by
 * case-insensitive name and writing changes only one line, keeping comments, order and blank
 * lines. A file is read when the object is constructed and again before each write, then written
 * whole in GBK with CRLF line ends. An object made from bytes never touches the disk.
 */
#include "IniFile.h"

#include "Gbk.h"
#include "UnitDebugLog.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>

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
// A program reads its settings file on every start and again in its dialogs;
// a file it cannot use is told once per run.
void logUnusable(const QString &path, const QString &why)
{
    static QMutex lock;
    static QSet<QString> told;
    {
        // The lock covers only the set, so the log is written outside it and a path is still told
        // once when several callers meet it.
        const QMutexLocker locked(&lock);
        if (told.contains(path))
            return;
        told.insert(path);
    }
    WriteDebugLog(nullptr, QCoreApplication::applicationName(), QStringLiteral("LoadConfig"),
                  QStringLiteral("配置文件 %1 无法使用（%2），按无此文件运行").arg(path, why));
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
    // Set before parse so that load() and save() leave the disk alone.
    ini.parse(bytes);
    return ini;
}

void IniFile::load()
{
    if (m_inMemory)
        return;
    m_lines.clear();
    QByteArray bytes;
    m_readWhy.clear();
    m_read = readRegularFile(m_path, kMaxBytes, &bytes, &m_readWhy);
    // A missing file is not logged; it reads as empty. Any other result is kept in m_read so that
    // save() can refuse to overwrite a file that could not be read.
    if (m_read == HandedFile::Read)
        parse(bytes);
    else if (m_read != HandedFile::Missing)
        logUnusable(m_path, m_readWhy);
}

void IniFile::parse(const QByteArray &bytes)
{
    m_lines.clear();
    QString text = decodeProfileText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line end would split into an empty last line; dropping it keeps bytes() from adding
    // a blank line on each round trip.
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

bool IniFile::save(QString *error) const
{
    if (m_inMemory)
        return true;
    if (m_read == HandedFile::Failed) {
        if (error)
            *error = QStringLiteral("cannot read ") + m_path + QStringLiteral(": ") + m_readWhy;
        return false;
    }
    return writeFileWhole(m_path, bytes(), error);
}

int IniFile::findSection(const QString &section) const
{
    // The first header of that name wins; a later section with the same name is never read or
    // written.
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
        // Comment lines are skipped even when indented, so a commented key such as ";Port=1" is
        // never matched.
        if (t.startsWith(QLatin1Char(';')))
            continue;
        // eq > 0 leaves out a line starting with '=', which has no key name.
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
    // The value is everything after the first '=', so "Url=a=b" reads "a=b".
    return unquoted(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString v = ReadString(section, key);
    bool ok = false;
    const int n = v.toInt(&ok);
    // An empty, missing or non-decimal value gives def.
    return ok ? n : def;
}

void IniFile::setString(const QString &section, const QString &key, const QString &value)
{
    const QString entry = key + QLatin1Char('=') + value;
    int s = findSection(section);
    if (s < 0) {
        // A new section goes at the end of the file, followed by its key.
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = entry;
        return;
    }
    int end = s + 1;
    while (end < m_lines.size() && !isSectionHeader(m_lines[end]))
        ++end;
    // Blank lines before the next header stay between the sections: "[A]","x=1","","[B]" gets
    // "y=2" at index 2, ahead of the blank line.
    while (end > s + 1 && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, entry);
}

void IniFile::setInteger(const QString &section, const QString &key, int value)
{
    setString(section, key, QString::number(value));
}

bool IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Re-reading first keeps changes made to the file since this object loaded it, and drops
    // in-memory edits that were not yet saved.
    load();
    setString(section, key, value);
    // Only success or failure reaches the caller, not the error text.
    return save();
}

bool IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

} // namespace vm
