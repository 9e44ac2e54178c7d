#include "FingerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace fingertest {

bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 20000); }

void dropFinger(const QString &folder, const QString &name, const QString &templateText)
{
    const QString hidden = QDir(folder).filePath(QLatin1Char('.') + name);
    QFile f(hidden);
    if (f.open(QIODevice::WriteOnly))
        f.write(templateText.toUtf8());
    f.close();
    QFile::rename(hidden, QDir(folder).filePath(name));
}

EventLog::EventLog(vm::FingerEngine &engine)
{
    engine.OnEnroll = [this](bool ok, const QString &text) {
        ++enrolls;
        enrollResult = ok;
        enrollTemplate = text;
    };
    engine.OnCapture = [this](bool, const QString &text) {
        ++captures;
        captureTemplate = text;
    };
    engine.OnImageReceived = [this](bool valid) { images += valid ? 1 : 0; };
}

} // namespace fingertest
