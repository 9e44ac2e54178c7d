#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vmtest {

// For its life, every voice the code under test creates writes to a log file
// of its own (VMQ_SPEECH_LOG) instead of speaking.
class SpeechLog {
public:
    SpeechLog();
    ~SpeechLog();
    SpeechLog(const SpeechLog &) = delete;
    SpeechLog &operator=(const SpeechLog &) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("speech.log")); }
    // What was said, in order: "async" or "sync", a tab and the text.
    QStringList lines() const;

private:
    QTemporaryDir m_dir;
};

} // namespace vmtest
