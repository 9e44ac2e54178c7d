/*
 * Turns a caught exception into the station's message text and parses integer settings strictly.
 */
#include "ErrorText.h"

#include "DbError.h"
#include "GateDevices.h"
#include "SoapClient.h"

#include <stdexcept>

namespace verify {

QString errorText(const std::exception &e)
{
    // The three error types are tried in turn; any other exception falls back to what() read as
    // UTF-8.
    if (const auto *db = dynamic_cast<const vm::DbError *>(&e))
        return db->message();
    if (const auto *gate = dynamic_cast<const vm::GateDeviceError *>(&e))
        return gate->message();
    if (const auto *soap = dynamic_cast<const vm::SoapError *>(&e))
        return soap->message();
    return QString::fromUtf8(e.what());
}

int settingToInt(const QString &text)
{
    bool ok = false;
    // Surrounding whitespace is ignored: " 12 " gives 12, while "12a" or an empty text throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(("'" + text + "' is not a valid integer value").toStdString());
    return value;
}

} // namespace verify
