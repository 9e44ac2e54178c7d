/*
 * Simulates a fingerprint sensor with a folder. A 100 ms timer polls the folder while an enrolment
 * or a capture waits, reads and deletes one regular file per tick, and turns its trimmed text into
 * a sample. Enrolment compares each sample with the first and counts down EnrollCount samples,
 * while capture passes the text straight to the capture event. Caches map an index to a template
 * text per handle, and identification looks for an identical text.
 */
#include "FingerSim.h"

#include "PlainFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace vm {
namespace {
constexpr int kTickMs = 100;
constexpr int kImageWidth = 149;
constexpr int kImageHeight = 158;
constexpr int kExactScore = 100;
constexpr int kGoodQuality = 0;
constexpr qint64 kMaxFingerBytes = 64 << 10;   // a template is a few KB
} // namespace

FingerSim::FingerSim(QString folder)
    : m_folder(std::move(folder))
{
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

bool FingerSim::markerPresent(const char *name) const
{
    return QFileInfo::exists(QDir(m_folder).filePath(QString::fromLatin1(name)));
}

bool FingerSim::Active() const
{
    // Checked on every tick, so creating NO_SENSOR or removing the folder halts intake at once
    // even though the timer keeps running.
    return m_started && QFileInfo(m_folder).isDir() && !markerPresent(kNoSensorMarker);
}

int FingerSim::EngineStart()
{
    if (!QFileInfo(m_folder).isDir() || markerPresent(kNoSensorMarker))
        return 1;
    m_started = true;
    m_timer.start();
    return 0;
}

void FingerSim::EngineStop()
{
    m_timer.stop();
    m_started = false;
    m_capturing = false;
    m_enrolling = false;
}

int FingerSim::CacheCreate()
{
    const int handle = m_nextHandle++;
    m_caches.insert(handle, {});
    return handle;
}

void FingerSim::CacheFree(int handle) { m_caches.remove(handle); }

int FingerSim::CacheAddTemplate(int handle, int index, const QString &templateText)
{
    const auto cache = m_caches.find(handle);
    // An unknown handle stores nothing and gives 0; an index already present is overwritten by
    // QMap::insert.
    if (cache == m_caches.end())
        return 0;
    // An empty text keeps its index but can never match.
    cache->insert(index, templateText);
    return templateText.isEmpty() ? 0 : 1;
}

int FingerSim::CacheIdentify(int handle, const QString &capturedTemplate, int &score, int &processed)
{
    // score comes in as the lowest acceptable score, so any value above 100 never matches;
    // processed counts the entries compared, up to and including the match.
    processed = 0;
    const auto cache = m_caches.constFind(handle);
    if (cache == m_caches.constEnd() || capturedTemplate.isEmpty())
        return -1;
    // QMap walks indexes in ascending order, so when two indexes hold the same text the lower one
    // is reported.
    for (auto it = cache->constBegin(); it != cache->constEnd(); ++it) {
        ++processed;
        if (it.value() == capturedTemplate && kExactScore >= score) {
            score = kExactScore;
            return it.key();
        }
    }
    return -1;
}

void FingerSim::EnrolStart()
{
    m_enrolling = true;
    // m_result is not cleared here, so EnrolResultText still gives the last successful template
    // until a new enrolment succeeds.
    m_samplesDue = EnrollCount();
    m_firstSample.clear();
}

void FingerSim::EnrolAbort() { m_enrolling = false; }

QString FingerSim::EnrolResultText(const QString &version) const
{
    return version == kFingerEngineVersion ? m_result : QString();
}

// Only EngineStop clears capture mode, so every later finger is reported until then.
void FingerSim::CaptureStart() { m_capturing = true; }

void FingerSim::enrolSample(const QString &text)
{
    // The untouched countdown marks the first sample: with EnrollCount 3, the texts "a", "a", "a"
    // take m_samplesDue 3, 2, 1, 0 and succeed, while "a", "b" fails at the second.
    if (m_samplesDue == EnrollCount())
        m_firstSample = text;
    if (text.isEmpty() || text != m_firstSample) {
        m_enrolling = false;
        fireEnroll(false, QString());
        return;
    }
    if (--m_samplesDue > 0)
        return;
    m_enrolling = false;
    if (markerPresent(kEnrolFailMarker)) {
        fireEnroll(false, QString());
        return;
    }
    m_result = text;
    fireEnroll(true, text);
}

void FingerSim::tick()
{
    if (!Active() || !(m_enrolling || m_capturing))
        return;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String(kNoSensorMarker)
            || name == QLatin1String(kEnrolFailMarker))
            continue;
        // Only a regular file of a template's size is a finger: anything else
        // the folder holds could stop the engine or never end.
        QByteArray bytes;
        FileIdentity identity;
        if (readPlainFile(m_folder, name, kMaxFingerBytes, &bytes, &identity, nullptr) != FileResult::Done)
            continue;
        removePlainFile(m_folder, name, identity, nullptr);
        const QString text = QString::fromUtf8(bytes).trimmed();

        // Events below may run modal flows or stop the engine: decide the mode first.
        const bool enrolling = m_enrolling;
        setImage(imageFor(text));
        fireFeatureInfo(kGoodQuality);
        fireImageReceived(!text.isEmpty());
        if (enrolling)
            enrolSample(text);
        else if (m_capturing && m_started)
            fireCapture(!text.isEmpty(), text);
        // Only one file is taken per tick; the rest wait for the next 100 ms.
        return;
    }
}

QImage FingerSim::imageFor(const QString &templateText)
{
    QImage image(kImageWidth, kImageHeight, QImage::Format_Grayscale8);
    const size_t seed = qHash(templateText);
    // Example: a seed with seed % 5 == 2 gives a period of 6 pixels, so distances 0 to 6 are light
    // (230), 6 to 12 dark (60), and so on outward.
    const double period = 4.0 + double(seed % 5);
    const double cx = kImageWidth / 2.0 + double(int(seed >> 8) % 21 - 10);
    const double cy = kImageHeight / 2.0 + double(int(seed >> 16) % 21 - 10);
    for (int y = 0; y < kImageHeight; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < kImageWidth; ++x) {
            // Scaling the vertical distance by 0.8 stretches the rings into upright ellipses.
            const double r = std::hypot(x - cx, (y - cy) * 0.8);
            line[x] = (int(r / period) % 2) ? 60 : 230;
        }
    }
    return image;
}

} // namespace vm
