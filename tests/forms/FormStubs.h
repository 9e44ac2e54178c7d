#pragma once
// Devices and services the windows are built with where a test only looks at
// the windows themselves.
#include "Speech.h"
#include "WebChecks.h"

#include <QString>

namespace formtest {

class SilentVoice final : public vm::Voice {
public:
    void speak(const QString &, bool) override {}
};

// No web service is configured: no fee counts as paid, every booking holds.
class NoWebChecks final : public verify::WebChecks {
public:
    bool feePaid(int, const QString &) override { return false; }
    QString booking(const QString &, const QString &, const QString &, const QString &, const QString &,
                    const QString &) override
    {
        return QStringLiteral("1");
    }
};

} // namespace formtest
