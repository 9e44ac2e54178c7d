#pragma once
#include "IniFile.h"

#include <QString>

#include <optional>

namespace vm {

// What a number in a settings file may be. A value the key cannot take (not a
// whole decimal number, outside [min, max]) is replaced by `def`, as a missing
// key is. Where `zeroIsDefault`, 0 is the file's own way of asking for the
// default and is taken without a word.
struct NumberKey {
    QString name;
    int def = 0;
    int min = 0;
    int max = 0;
    bool zeroIsDefault = false;
};

// The one rule for a number typed or read: whole decimal digits with an
// optional sign, blanks around them trimmed, within [min, max]; else nothing.
std::optional<int> numberSetting(const QString &text, int min, int max);

// A relay frame's address or check byte: hexadecimal digits without prefix,
// sign or blanks (settings files are read trimmed), worth at most FF; else nothing.
std::optional<quint8> hexByteSetting(const QString &text);

inline constexpr int kMinTcpPort = 1;
inline constexpr int kMaxTcpPort = 65535;

// A car-model key of a subject's area: 0 old, 1 new, 2 all.
inline NumberKey carModelKey(const QString &name, int def) { return {name, def, 0, 2, false}; }

// Reads one section of a program's settings file through the keys' rules and
// logs each value it replaced, once, with the program's name (WriteDebugLog).
class ConfigValues {
public:
    ConfigValues(const IniFile &ini, QString section, QString program);

    QString text(const QString &key, const QString &def = {}) const;
    // `defaulted`, when given, tells whether a value present in the file gave
    // way to the default (0 included).
    int number(const NumberKey &key, bool *defaulted = nullptr) const;
    // A switch the programs test for 1: 1 or 0; missing or not a number: `def`.
    // Any other number reads as 0, as the programs would take it.
    int flag(const QString &key, int def) const;
    // The same switch for settings kept as the text "1" or "0" they are compared with.
    QString flagText(const QString &key, int def) const { return QString::number(flag(key, def)); }
    // A TCP port, 1 to 65535; anything else is `def`, as a text that is no number.
    int port(const QString &key, int def) const;
    // Logs a device setting that cannot be used (the caller decides what follows).
    void unusable(const QString &key, const QString &value, const QString &consequence) const;

private:
    void replaced(const QString &key, const QString &value, int used) const;

    const IniFile &m_ini;
    QString m_section;
    QString m_program;
};

} // namespace vm
