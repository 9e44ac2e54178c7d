/*
 * Implements the non-virtual parts of FingerEngine: drawing the last image, raising each event
 * through a copy of its handler, and choosing this machine's backend.
 */
#include "FingerEngine.h"

#include "FingerFprint.h"
#include "FingerSim.h"

#include <QPainter>

namespace vm {

void FingerEngine::ImageDraw(QPainter &painter, int x, int y, int width, int height) const
{
    if (!m_image.isNull())
        painter.drawImage(QRect(x, y, width, height), m_image);
}

void FingerEngine::fireCapture(bool result, const QString &templateText)
{
    // The copy lets a handler reassign or clear OnCapture while it runs without destroying the
    // function being called.
    if (const auto handler = OnCapture)
        handler(result, templateText);
}

void FingerEngine::fireEnroll(bool result, const QString &templateText)
{
    if (const auto handler = OnEnroll)
        handler(result, templateText);
}

void FingerEngine::fireImageReceived(bool imageValid)
{
    if (const auto handler = OnImageReceived)
        handler(imageValid);
}

void FingerEngine::fireFeatureInfo(int quality)
{
    if (const auto handler = OnFeatureInfo)
        handler(quality);
}

std::unique_ptr<FingerEngine> createFingerEngine()
{
    // A non-empty VMQ_FINGER_SIM selects the simulator on that folder.
    const QString simFolder = qEnvironmentVariable("VMQ_FINGER_SIM");
    if (!simFolder.isEmpty())
        return std::make_unique<FingerSim>(simFolder);
    return std::make_unique<FingerFprint>();
}

} // namespace vm
