#pragma once
#include <cstddef>
#include <optional>
#include <string>

// The card the reader simulators serve, described by the INI file that
// IDCARD_SIM_FILE names:
//
//   [default]
//   name=张三
//   sex=1
//   number=11010119900101123X
//   photo=zhangsan.bmp        ; a BMP; relative paths start at the INI's folder
//
// Section and key names are matched without regard to case, values are trimmed,
// lines starting with ';' or '#' are comments. The file may be UTF-8 (with or
// without a byte-order mark) or GBK: a value that is valid UTF-8 is converted to
// GBK, any other value is taken as GBK bytes as they stand.
// IDCARD_SIM_NOREADER=1 means no reader is connected at all.
namespace vmsim {

struct SimCard {
    std::string name;    // GBK
    std::string sex;     // GBK, normally "1" (male) or "2" (female)
    std::string number;  // GBK
    std::string photo;   // path of the BMP to hand out; empty: none
};

bool readerAbsent();
// The card lying on the reader; nothing when IDCARD_SIM_FILE is unset or its file
// cannot be read. The file is read afresh at every call, so a test can change the
// card between two reads.
std::optional<SimCard> cardOnReader();

// UTF-8 to GBK; text that is not valid UTF-8 (or has no GBK form) is returned as is.
std::string toGbk(const std::string &text);
// Writes `gbk` zero-padded into a field of `width` bytes, cut before a character
// that would not fit whole.
void putGbkField(char *field, std::size_t width, const std::string &gbk);
// Copies a file byte for byte; false when it could not.
bool copyFile(const std::string &from, const std::string &to);

} // namespace vmsim
