#pragma once
#include "RegularFile.h"

#include <QString>
#include <QStringList>

namespace vm {

// An INI file with Windows profile rules: section and key names match without
// regard to case, values are trimmed and lose one pair of enclosing quotes, a
// write updates its key in place and keeps every other line, the file is GBK
// with CRLF line ends (one with a UTF-8 or UTF-16 mark of either byte order
// reads as its mark says). A missing file reads as empty; so does anything
// that is no regular file of at most kMaxBytes (a pipe, a device, a folder, a
// huge file), which is logged once per program run.
class IniFile {
public:
    // A settings file holds a few hundred bytes.
    static constexpr qint64 kMaxBytes = 1 << 20;

    explicit IniFile(QString path);
    // A profile held in memory only, never saved: the text of a file read
    // elsewhere, or the text of a file to be written whole (bytes()).
    static IniFile fromBytes(const QByteArray &bytes = {});
    // The text as the file holds it (GBK, CRLF).
    QByteArray bytes() const;

    const QString &path() const { return m_path; }
    bool exists() const;
    // How the file read when it was last read.
    HandedFile readState() const { return m_read; }

    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    // Whole-text integers only (sign allowed, blanks trimmed); anything else gives def.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Sets a key in memory only; save() writes them all at once, so that a
    // dialog's settings reach the file together or not at all.
    void setString(const QString &section, const QString &key, const QString &value);
    void setInteger(const QString &section, const QString &key, int value);
    // Writes the whole profile whole or not at all. False, with `error`
    // saying why, leaves the file as it was. A file that is there but could
    // not be read is never replaced: its keys would be lost.
    bool save(QString *error = nullptr) const;

    // One key at once, as Windows writes it: reads the file again, sets the
    // key, saves; false when the file could not be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);

private:
    IniFile() = default;
    void load();
    void parse(const QByteArray &bytes);
    int findSection(const QString &section) const;   // index of the header line or -1
    int findKey(int sectionLine, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    bool m_inMemory = false;
    HandedFile m_read = HandedFile::Missing;
    QString m_readWhy;
};

} // namespace vm
