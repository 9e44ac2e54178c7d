#pragma once
#include "FingerEngine.h"

#include <memory>

namespace vm {

// The fingerprint engine on a libfprint sensor (the first device libfprint finds).
//
// libfprint runs on a thread of its own with its own GLib main context, so no
// GLib loop is ever iterated on the GUI thread; results come back as queued
// calls and raise the events on the thread that created the engine. EngineStart
// and EngineStop wait for the sensor without running an event loop.
//
// - Enrolment takes as many samples as the sensor wants (EnrollCount is kept but
//   the device decides); the template text is the enrolled print, serialised by
//   libfprint and written as base64.
// - Caches hold the deserialised prints. After CaptureStart the sensor runs
//   identify against all cached prints; OnCapture hands over a text standing for
//   that scan, and CacheIdentify maps the print libfprint matched back to its
//   index in the given cache. A text that is no known scan is deserialised and
//   compared print for print.
// - Template texts come from stored rows and may be anything. Only a whole print
//   as libfprint writes it reaches libfprint; anything else takes its index,
//   never matches and is reported once (qWarning). Prints of another sensor or
//   driver never reach this sensor's identification.
// - The identification restarts whenever a cache changes, so templates added by
//   a poll take part in the next finger.
class FingerFprint final : public FingerEngine {
public:
    FingerFprint();
    ~FingerFprint() override;

    bool Active() const override;
    bool IsRegister() const override;
    int EnrollIndex() const override;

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
    void CaptureCancel() override;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vm
