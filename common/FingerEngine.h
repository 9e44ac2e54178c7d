#pragma once
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

namespace vm {

// Shown in a station's or the kiosk's fingerprint label when EngineStart fails.
inline const QString kFingerInitFailed = QStringLiteral("指纹仪初始化失败！");
// The only template version the suite stores and reads.
inline const QString kFingerEngineVersion = QStringLiteral("10");

// The fingerprint engine the kiosk enrols with and the stations identify with.
//
// Events are single handlers that a form points at itself and later back at
// another form, so they are plain assignable callbacks rather than signals. They
// are always called on the thread that created the engine (the GUI thread),
// never from inside a method of the engine, so a handler may call any method,
// reassign any handler or start a modal flow. A handler that is empty is skipped.
//
// Enrolment and identification are two modes of one sensor: while an enrolment
// runs (IsRegister), placed fingers are enrolment samples; otherwise, once
// CaptureStart has run, each placed finger raises OnCapture.
class FingerEngine {
public:
    FingerEngine() = default;
    virtual ~FingerEngine() = default;
    FingerEngine(const FingerEngine &) = delete;
    FingerEngine &operator=(const FingerEngine &) = delete;

    // Properties.
    int EnrollCount() const { return m_enrollCount; }
    void setEnrollCount(int samples) { m_enrollCount = samples > 0 ? samples : 1; }
    virtual bool Active() const = 0;          // started and the sensor is there
    virtual bool IsRegister() const = 0;      // an enrolment is running
    virtual int EnrollIndex() const = 0;      // samples the enrolment still needs
    QString FPEngineVersion() const { return m_version; }
    void setFPEngineVersion(const QString &version) { m_version = version; }

    // 0: ready; any other value: no sensor (the caller shows kFingerInitFailed).
    virtual int EngineStart() = 0;
    virtual void EngineStop() = 0;

    // Identification caches. A handle is above 0; 0 is never a cache. Templates are
    // added under the caller's index (1, 2, 3 ... in loading order). A template
    // text the backend cannot read still takes its index and never matches;
    // CacheAddTemplate then gives 0 (1 when added). An unknown handle does nothing.
    virtual int CacheCreate() = 0;
    virtual void CacheFree(int handle) = 0;
    virtual int CacheAddTemplate(int handle, int index, const QString &templateText) = 0;
    // The index of the cache entry that matches `capturedTemplate` (the text
    // OnCapture handed over), -1 for none. `score` is a threshold on entry and
    // the match's score on return; `processed` is set to the entries compared.
    virtual int CacheIdentify(int handle, const QString &capturedTemplate, int &score, int &processed) = 0;

    // Enrolment of EnrollCount samples of one finger; ends in OnEnroll.
    virtual void EnrolStart() = 0;
    virtual void EnrolAbort() = 0;
    // The template of the last successful enrolment for `version` ("10"); empty
    // for any other version or when nothing was enrolled.
    virtual QString EnrolResultText(const QString &version) const = 0;

    // Identification capture: after CaptureStart every placed finger raises
    // OnCapture until EngineStop. CaptureCancel drops a capture in progress (its
    // OnCapture never comes) and keeps capturing; it does not touch an enrolment.
    virtual void CaptureSetup() = 0;
    virtual void CaptureStart() = 0;
    virtual void CaptureCancel() = 0;

    // The last image the sensor delivered (null when it delivers none).
    QImage currentImage() const { return m_image; }
    // Draws the last image scaled into the given rectangle; nothing without one.
    void ImageDraw(QPainter &painter, int x, int y, int width, int height) const;

    // Events.
    std::function<void(bool result, const QString &templateText)> OnCapture;
    std::function<void(bool result, const QString &templateText)> OnEnroll;
    std::function<void(bool imageValid)> OnImageReceived;
    std::function<void(int quality)> OnFeatureInfo;

protected:
    // Backends raise events through these: each copies the handler first, so a
    // handler that reassigns itself is safe.
    void fireCapture(bool result, const QString &templateText);
    void fireEnroll(bool result, const QString &templateText);
    void fireImageReceived(bool imageValid);
    void fireFeatureInfo(int quality);
    void setImage(const QImage &image) { m_image = image; }

private:
    int m_enrollCount = 3;
    QString m_version;
    QImage m_image;
};

// The engine of this machine: the simulator watching the folder VMQ_FINGER_SIM
// names when that variable is set, otherwise the first libfprint sensor.
std::unique_ptr<FingerEngine> createFingerEngine();

} // namespace vm
