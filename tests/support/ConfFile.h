#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vmtest {

// A program's own settings file in a throw-away folder, for fixtures to mix in.
class ConfFile {
public:
    QString path() const { return m_dir.filePath(QStringLiteral("program.conf")); }
    // Replaces the file with `text` as the site keeps it (GBK); returns path().
    QString write(const QString &text) const;

private:
    QTemporaryDir m_dir;
};

} // namespace vmtest
