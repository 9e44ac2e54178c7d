/*
 * Sets VMQ_SPEECH_LOG to a file in the object's own temporary folder for its lifetime, and unsets
 * it after; lines() reads that file back.
 */
#include "SpeechLog.h"

#include <QFile>

namespace vmtest {

SpeechLog::SpeechLog() { qputenv("VMQ_SPEECH_LOG", QFile::encodeName(path())); }

SpeechLog::~SpeechLog() { qunsetenv("VMQ_SPEECH_LOG"); }

QStringList SpeechLog::lines() const
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace vmtest
