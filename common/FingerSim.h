#pragma once
#include "FingerEngine.h"

#include <QHash>
#include <QMap>
#include <QTimer>

namespace vm {

// The fingerprint engine without a sensor: a folder stands for the sensor.
//
// - Every regular file dropped into the folder is a finger placed on the sensor;
//   its content (UTF-8, blanks around it ignored) is the finger's template text.
//   Anything else there (a link, a pipe, a file past 64 KiB) is passed over.
//   The engine takes one finger per 100 ms tick, in file-name order, and deletes
//   the file (the finger is lifted). Fingers are taken only while an enrolment or
//   a capture waits for one; until then they stay on the sensor. Names starting
//   with "." are never fingers: write "x.tmp" under such a name and rename it, so
//   a half-written file is never read.
// - The file NO_SENSOR in the folder (or a missing folder) means no sensor:
//   EngineStart gives 1 and Active is false while it is there.
// - The file ENROL_FAIL in the folder makes every enrolment fail at its last
//   sample. An enrolment also fails when a sample differs from its first one.
// - An enrolled template is the samples' common text; identification matches
//   identical, non-empty texts.
class FingerSim final : public FingerEngine {
public:
    static constexpr const char *kNoSensorMarker = "NO_SENSOR";
    static constexpr const char *kEnrolFailMarker = "ENROL_FAIL";

    explicit FingerSim(QString folder);

    bool Active() const override;
    bool IsRegister() const override { return m_enrolling; }
    int EnrollIndex() const override { return m_enrolling ? m_samplesDue : 0; }

    int EngineStart() override;
    void EngineStop() override;

    int CacheCreate() override;
    void CacheFree(int handle) override;
    int CacheAddTemplate(int handle, int index, const QString &templateText) override;
    int CacheIdentify(int handle, const QString &capturedTemplate, int &score, int &processed) override;

    void EnrolStart() override;
    void EnrolAbort() override;
    QString EnrolResultText(const QString &version) const override;

    void CaptureSetup() override {}
    void CaptureStart() override;
    void CaptureCancel() override {}   // samples are taken whole: nothing is ever half read

    // The image the simulator shows for a template: a pattern drawn from its text.
    static QImage imageFor(const QString &templateText);

private:
    void tick();
    bool markerPresent(const char *name) const;
    void enrolSample(const QString &text);

    QString m_folder;
    QTimer m_timer;
    bool m_started = false;
    bool m_capturing = false;
    bool m_enrolling = false;
    int m_samplesDue = 0;
    QString m_firstSample;
    QString m_result;
    int m_nextHandle = 1;
    QHash<int, QMap<int, QString>> m_caches;
};

} // namespace vm
