#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vmtest {

// Sends the day logs (WriteDebugLog) of the code under test to a folder of
// the test's own.
class DebugLogFolder {
public:
    DebugLogFolder();
    DebugLogFolder(const DebugLogFolder &) = delete;
    DebugLogFolder &operator=(const DebugLogFolder &) = delete;

    QString path() const { return m_dir.path(); }
    // Every line written so far, all day files in name order.
    QString text() const;

private:
    QTemporaryDir m_dir;
};

} // namespace vmtest
