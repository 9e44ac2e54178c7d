#pragma once
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace vmtest {

// Points VMQ_SITE_BIN (where the programs look for the workbook reader) at
// `folder` for the life of this object, and then gives it back its previous
// value, or unsets it if it had none, however the test leaves the scope.
class SiteBinFolder {
public:
    explicit SiteBinFolder(const QString &folder)
        : m_wasSet(qEnvironmentVariableIsSet(kName))
        , m_previous(qgetenv(kName))
    {
        qputenv(kName, QFile::encodeName(folder));
    }
    ~SiteBinFolder()
    {
        if (m_wasSet)
            qputenv(kName, m_previous);
        else
            qunsetenv(kName);
    }
    Q_DISABLE_COPY_MOVE(SiteBinFolder)

    // The folder the variable named before this object, empty if none.
    QString previous() const { return QFile::decodeName(m_previous); }

private:
    static constexpr const char *kName = "VMQ_SITE_BIN";
    bool m_wasSet;
    QByteArray m_previous;
};

} // namespace vmtest
