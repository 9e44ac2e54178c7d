#pragma once
#include <QDate>
#include <QString>

#include <stdexcept>

namespace verify {

// A line that could not be written. It is not caught where it happens: inside a
// verification it ends that verification as a failure.
class DayLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The station's own day log "<root>\Log\VMVerify<yyyy-mm-dd>.txt" (GBK, CRLF),
// one line "yyyy-mm-dd hh:mm:ss - text" per event. The file is named once, at
// start-up, and keeps that name across midnight. Lines are appended: a restart
// on the same day keeps the earlier lines.
class DayLog {
public:
    explicit DayLog(QString fileName) : m_fileName(std::move(fileName)) {}

    static QString fileNameFor(const QString &siteRoot, const QDate &day);

    const QString &fileName() const { return m_fileName; }
    // Creates the Log folder and an empty day file when the file is not there yet.
    // Returns false when they could not be made.
    bool prepare() const;
    // Throws DayLogError when the line could not be written.
    void AddLog(const QString &text);

private:
    QString m_fileName;
};

} // namespace verify
