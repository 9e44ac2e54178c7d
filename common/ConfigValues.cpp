/*
 * Reads a program's settings through their number rules and logs every replaced value under the
 * program's name. numberSetting is the shared parser. number, flag and port read the raw text from
 * the section, fall back to defaults, and log through replaced.
 */
#include "ConfigValues.h"

#include "UnitDebugLog.h"

#include <QRegularExpression>

#include <climits>

namespace vm {

namespace {
const QString kUnit = QStringLiteral("LoadConfig");
} // namespace

std::optional<int> numberSetting(const QString &text, int min, int max)
{
    // At most ten digits, so the conversion cannot overflow before the range check; " +42 " trims
    // to 42.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return int(v);
}

std::optional<quint8> hexByteSetting(const QString &text)
{
    // The digit check lets through only bare hexadecimal digits, and the bound keeps one byte:
    // "1F" gives 31, "100" nothing.
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!hexDigits.match(text).hasMatch() || !ok || value > 0xFF)
        return std::nullopt;
    return quint8(value);
}

ConfigValues::ConfigValues(const IniFile &ini, QString section, QString program)
    : m_ini(ini)
    , m_section(std::move(section))
    , m_program(std::move(program))
{
}

QString ConfigValues::text(const QString &key, const QString &def) const
{
    return m_ini.ReadString(m_section, key, def);
}

int ConfigValues::number(const NumberKey &key, bool *defaulted) const
{
    const QString raw = text(key.name);
    // A present value counts as defaulted until a usable one clears it; an empty text leaves it
    // false.
    if (defaulted)
        *defaulted = !raw.isEmpty();
    if (raw.isEmpty())
        return key.def;
    if (const std::optional<int> v = numberSetting(raw, key.min, key.max)) {
        if (defaulted)
            *defaulted = false;
        return *v;
    }
    // A 0 on a zeroIsDefault key falls back without a log line; any other unusable value is logged
    // with the default used.
    if (!(key.zeroIsDefault && numberSetting(raw, 0, 0)))
        replaced(key.name, raw, key.def);
    return key.def;
}

int ConfigValues::flag(const QString &key, int def) const
{
    const QString raw = text(key);
    if (raw.isEmpty())
        return def;
    if (const std::optional<int> v = numberSetting(raw, 0, 1))
        return *v;
    // A number other than 0 or 1, e.g. 5, is logged and read as 0; text that is no number, e.g.
    // "yes", is logged and gives `def`.
    const int used = numberSetting(raw, INT_MIN, INT_MAX) ? 0 : def;
    replaced(key, raw, used);
    return used;
}

int ConfigValues::port(const QString &key, int def) const
{
    return number({key, def, kMinTcpPort, kMaxTcpPort, false});
}

void ConfigValues::unusable(const QString &key, const QString &value, const QString &consequence) const
{
    WriteDebugLog(nullptr, m_program, kUnit,
                  QStringLiteral("配置项 %1=%2 无法使用，%3").arg(key, value, consequence));
}

void ConfigValues::replaced(const QString &key, const QString &value, int used) const
{
    WriteDebugLog(nullptr, m_program, kUnit,
                  QStringLiteral("配置项 %1=%2 无法使用，已按 %1=%3 运行").arg(key, value).arg(used));
}

} // namespace vm
