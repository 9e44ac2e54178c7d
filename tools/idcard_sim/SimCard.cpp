/*
 * Reads the simulated card from the INI file named by IDCARD_SIM_FILE and gives the reader
 * simulators helpers to fill their records. cardOnReader reads the whole file, strips a UTF-8
 * byte-order mark, takes keys only inside a [default] section, converts the texts with toGbk and
 * makes a relative photo path start at the file's folder. putGbkField and copyFile write what a
 * record needs. Nothing is kept between calls.
 */
#include "SimCard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <iconv.h>

namespace vmsim {
namespace {

std::string trim(const std::string &s)
{
    // Only space, tab, CR and LF count as blanks; getline leaves the CR of CRLF files, and this
    // removes it.
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s)
{
    // Only ASCII letters: GBK bytes above 0x7f must stay untouched.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    // Used for relative photo paths. "/card.ini" gives "", so the photo becomes "/" plus its name.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

bool readerAbsent()
{
    const char *v = std::getenv("IDCARD_SIM_NOREADER");
    // Only the exact value "1" means no reader; any other value leaves a reader present.
    return v && std::strcmp(v, "1") == 0;
}

std::optional<SimCard> cardOnReader()
{
    const char *file = std::getenv("IDCARD_SIM_FILE");
    if (!file || !*file)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);

    SimCard card;
    bool seen[4] = {};
    std::string *const fields[4] = {&card.name, &card.sex, &card.number, &card.photo};
    static const char *const keys[4] = {"name", "sex", "number", "photo"};
    bool inDefault = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            // Any section header resets inDefault, so keys after another section are ignored. "[
            // Default ]" matches because of the trim and lowercase. A header without ']' also
            // turns it off.
            inDefault = close != std::string::npos && lower(trim(line.substr(1, close - 1))) == "default";
            continue;
        }
        const auto eq = line.find('=');
        // The split is at the first '=', so a value may itself contain '='.
        if (!inDefault || eq == std::string::npos)
            continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        for (int i = 0; i < 4; ++i) {
            if (key == keys[i] && !seen[i]) {   // the first of repeated keys counts, as in Windows
                *fields[i] = trim(line.substr(eq + 1));
                seen[i] = true;
            }
        }
    }
    // The photo is a filesystem path, so it is left out of the GBK conversion.
    card.name = toGbk(card.name);
    card.sex = toGbk(card.sex);
    card.number = toGbk(card.number);
    if (!card.photo.empty() && card.photo[0] != '/')
        card.photo = folderOf(file) + "/" + card.photo;
    // A readable file with no matching keys still gives a card, with every field empty.
    return card;
}

std::string toGbk(const std::string &text)
{
    if (text.empty())
        return text;
    const iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return text;
    // A UTF-8 character takes at least one byte and GBK at most two, so twice the input size is
    // enough. If it were not, iconv would stop early and srcLeft would be non-zero.
    std::string out(text.size() * 2 + 4, '\0');
    char *src = const_cast<char *>(text.data());
    std::size_t srcLeft = text.size();
    char *dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Invalid UTF-8, or a character with no GBK form, leaves the input as it was.
    if (r == std::size_t(-1) || srcLeft != 0)
        return text;
    out.resize(out.size() - dstLeft);
    return out;
}

void putGbkField(char *field, std::size_t width, const std::string &gbk)
{
    std::memset(field, 0, width);
    std::size_t n = 0;
    while (n < gbk.size()) {
        // A byte of 0x81 or above counts as the start of a two-byte character. Example: four bytes
        // of two such characters with width 3 copy only 2 bytes, and byte 3 stays zero. A lone
        // lead byte at the end is dropped. Text that fills the width exactly leaves no terminating
        // zero.
        const std::size_t len = static_cast<unsigned char>(gbk[n]) >= 0x81 ? 2 : 1;
        if (n + len > width || n + len > gbk.size())
            break;
        n += len;
    }
    std::memcpy(field, gbk.data(), n);
}

bool copyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << in.rdbuf();
    out.close();
    // The stream is checked after close, so a failed write also gives false.
    return bool(out);
}

} // namespace vmsim
