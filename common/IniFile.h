#pragma once
#include <QString>
#include <QStringList>

namespace vm {

// An INI file with Windows profile rules: section and key names match without
// regard to case, values are trimmed and lose one pair of enclosing quotes, a
// write updates its key in place and keeps every other line, the file is GBK
// with CRLF line ends (one with a UTF-8 or UTF-16 mark of either byte order
// reads as its mark says). A missing file reads as empty.
class IniFile {
public:
    explicit IniFile(QString path);
    // A profile held in memory only, never saved: the text of a file read
    // elsewhere, or the text of a file to be written whole (bytes()).
    static IniFile fromBytes(const QByteArray &bytes = {});
    // The text as the file holds it (GBK, CRLF).
    QByteArray bytes() const;

    const QString &path() const { return m_path; }
    bool exists() const;

    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    // Whole-text integers only (sign allowed, blanks trimmed); anything else gives def.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Writes at once; returns false when the file could not be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);

private:
    IniFile() = default;
    void load();
    void parse(const QByteArray &bytes);
    bool save() const;
    int findSection(const QString &section) const;   // index of the header line or -1
    int findKey(int sectionLine, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    bool m_inMemory = false;
};

} // namespace vm
