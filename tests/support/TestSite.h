#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vmtest {

// A throw-away site folder (<root>/Bin, <root>/conf, <root>/Log) whose shared
// file points at the test database.
class TestSite {
public:
    TestSite();
    QString root() const { return m_dir.path(); }
    QString binDir() const { return m_dir.path() + QStringLiteral("/Bin"); }
    QString confDir() const { return m_dir.path() + QStringLiteral("/conf"); }
    QString logDir() const { return m_dir.path() + QStringLiteral("/Log"); }
    // Writes <root>/conf/<name> with the given raw (UTF-8 here, GBK on disk) text.
    void writeConf(const QString &name, const QString &text) const;

private:
    QTemporaryDir m_dir;
};

} // namespace vmtest
