/*
 * Keeps the station running when an event handler throws: the error is swallowed and the delivery
 * returns false.
 */
#include "ChargeApplication.h"

namespace charge {

bool deliverDroppingErrors(const std::function<bool()> &deliver) noexcept
{
    try {
        return deliver();
    } catch (...) {
        return false;
    }
}

bool TChargeApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverDroppingErrors([&] { return QApplication::notify(receiver, event); });
}

} // namespace charge
