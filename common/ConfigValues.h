#pragma once
#include "IniFile.h"

#include <QSize>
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

// A board is never smaller than this, so that a mistyped size never leaves it
// as a speck nobody finds; and never larger than its screen (a board ten
// thousand pixels square took gigabytes for its off-screen table).
inline constexpr int kMinBoardWidth = 160;
inline constexpr int kMinBoardHeight = 120;
// A table row below this height has no readable text; it bounds the rows per page.
inline constexpr int kMinTableRowHeight = 16;

// The board's width and height keys W and H: 0, missing or unusable take the
// screen's size (both of them when one is, as a 0 does).
NumberKey boardWidthKey(QSize screen);
NumberKey boardHeightKey(QSize screen);
// The rows per page L of a board `H` high whose table leaves `extraRows`
// screen rows free besides its header: at least one row, none lower than
// kMinTableRowHeight; 0 and unusable values give 10 (or the most that fit).
NumberKey boardLinesKey(int H, int extraRows);
// The font height S: 0 (derived from the row height) up to the board's height.
NumberKey boardFontKey(int H);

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
