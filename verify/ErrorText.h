#pragma once
#include <QString>

#include <exception>

namespace verify {

// The text of a caught error as the station logs and shows it: the server's,
// the device's or the service's own message where the error carries one.
QString errorText(const std::exception &e);

// Delphi-style whole-text integer conversion of a setting; throws
// std::invalid_argument ("'x' is not a valid integer value") otherwise.
int settingToInt(const QString &text);

} // namespace verify
