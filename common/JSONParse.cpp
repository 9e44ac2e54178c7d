/*
 * Turns JSON text into a tree of TJSONlist, TJSONobject and TJSONbase values. ParseJSON hands the
 * bytes to a JsonParser, whose document() reads one top-level list or object and then refuses
 * anything after it but blanks. A single cursor, m_pos, moves forward through the bytes.
 * container, readList and readObject recurse with a depth count; value dispatches on the first
 * byte to a string, number, word or nested container. closingQuote and unescape read string
 * contents without ever splitting a GBK double-byte character. Each value created is given its
 * container as parent and is then added to that container.
 */
#include "Gbk.h"
#include "JSON.h"

#include <charconv>

namespace vm {

// Recursive descent over the bytes of the text; positions in error texts are
// byte offsets from the start, those inside a string's unescape count from 1.
class JsonParser {
public:
    // Holds a reference to text, not a copy, so text must outlive the parser; m_p and m_n are
    // taken from it once, here.
    explicit JsonParser(const QByteArray &text)
        : m_text(text), m_p(reinterpret_cast<const unsigned char *>(text.constData())), m_n(text.size())
    {
    }

    // Anything other than blanks after the top-level container raises, for example "[1] x". An
    // all-blank text gives nullptr from container.
    std::unique_ptr<TJSONbase> document()
    {
        auto result = container(nullptr, 0);
        skipBlanks();
        if (m_pos < m_n)
            unexpected();
        return result;
    }

private:
    [[noreturn]] void raiseAt(const char *prefix, qsizetype pos)
    {
        throw TJSONError(QByteArray(prefix) + QByteArray::number(pos));
    }

    // Quotes at most 20 bytes from the current position, so a long text still gives a short error.
    [[noreturn]] void unexpected()
    {
        throw TJSONError("Unexpected character at position " + QByteArray::number(m_pos) + " - "
                         + m_text.mid(m_pos, 20));
    }

    // Only space, tab, LF and CR count as blanks.
    void skipBlanks()
    {
        while (m_pos < m_n) {
            const unsigned char c = m_p[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // Only '[' or '{' may start here, so a scalar at the top level raises. depth counts the
    // containers already open: the top level is called with 0, and a container opened while 1000
    // are open raises, so at most 1000 brackets nest.
    std::unique_ptr<TJSONbase> container(TJSONbase *parent, int depth)
    {
        skipBlanks();
        if (m_pos >= m_n)
            return nullptr;
        const unsigned char c = m_p[m_pos];
        if (c != '[' && c != '{')
            unexpected();
        if (depth >= kJsonMaxDepth)
            raiseAt("Nesting too deep at position ", m_pos);
        ++m_pos;
        if (c == '[') {
            auto list = std::make_unique<TJSONlist>(parent);
            readList(*list, depth + 1);
            return list;
        }
        auto object = std::make_unique<TJSONobject>(parent);
        readObject(*object, depth + 1);
        return object;
    }

    // Handles blanks, the end, commas and the closing bracket shared by lists and
    // objects. Returns true when an element starts at m_pos, false at the end.
    bool nextElement(unsigned char closing, bool &afterComma, bool &any)
    {
        // afterComma is true between a comma and the next element; any becomes true once an
        // element has been seen. "[,1]" has a comma with no element before it, "[1,]" has a
        // bracket right after a comma, and "[1,,2]" has a second comma after the first; each
        // raises as an empty element.
        for (;;) {
            skipBlanks();
            // The same text is used when an object is left open.
            if (m_pos >= m_n)
                throw TJSONError("Missing closing bracket for array");
            const unsigned char c = m_p[m_pos];
            if (c == ',') {
                if (afterComma || !any)
                    raiseAt("Empty element at position ", m_pos);
                afterComma = true;
                ++m_pos;
                continue;
            }
            if (c == closing) {
                if (afterComma)
                    raiseAt("Empty element at position ", m_pos);
                ++m_pos;
                return false;
            }
            afterComma = false;
            any = true;
            return true;
        }
    }

    void readList(TJSONlist &list, int depth)
    {
        bool afterComma = false;
        bool any = false;
        while (nextElement(']', afterComma, any)) {
            // value gives nullptr for a word other than true, false or null, such as "nul",
            // without moving m_pos. start lets the error point at that word's first byte.
            const qsizetype start = m_pos;
            auto item = value(&list, depth);
            if (!item)
                raiseAt("Empty element at position ", start);
            list.Add(std::move(item));
        }
    }

    void readObject(TJSONobject &object, int depth)
    {
        bool afterComma = false;
        bool any = false;
        while (nextElement('}', afterComma, any)) {
            // Each member needs a quoted name, a ':' and a value. A ',' or '}' right after the ':'
            // raises before value is tried.
            QByteArray name = propertyName();
            skipBlanks();
            if (m_pos >= m_n || m_p[m_pos] != ':')
                raiseAt("Missing property name/value delimiter (:) at position ", m_pos);
            ++m_pos;
            skipBlanks();
            if (m_pos < m_n && (m_p[m_pos] == ',' || m_p[m_pos] == '}'))
                raiseAt("Missing property value at position ", m_pos);
            const qsizetype start = m_pos;
            auto item = value(&object, depth);
            if (!item)
                raiseAt("Empty element at position ", start);
            // Add does not look for an earlier member of the same name, so a name repeated in the
            // text becomes a second member.
            object.Add(name, std::move(item));
        }
    }

    // A name's content must hold at least one byte: "" raises as a name, while an empty string is
    // allowed as a value.
    QByteArray propertyName()
    {
        skipBlanks();
        if (m_pos >= m_n || m_p[m_pos] != '"')
            raiseAt("Unquoted property name at position ", m_pos);
        const qsizetype start = m_pos + 1;
        const qsizetype end = closingQuote(start);
        if (end == start)
            raiseAt("Empty property name at position ", start);
        return unescape(start, end);
    }

    // Offset of the quote that ends the string whose content starts at `start`.
    qsizetype closingQuote(qsizetype start)
    {
        // A backslash skips the byte after it, so \" does not end the string, and a GBK pair is
        // skipped whole. On success m_pos is left just past the closing quote. Reaching the end of
        // the text raises, giving the offset of the first content byte.
        qsizetype i = start;
        while (i < m_n) {
            const unsigned char c = m_p[i];
            if (c == '"') {
                m_pos = i + 1;
                return i;
            }
            if (c == '\\')
                i += 2;
            else if (gbkPairAt(m_p, i, m_n))
                i += 2;
            else
                ++i;
        }
        raiseAt("Unterminated string at position ", start);
    }

    std::unique_ptr<TJSONbase> value(TJSONbase *parent, int depth)
    {
        skipBlanks();
        // At the end of the text, container also returns nullptr, which the callers raise as an
        // empty element.
        if (m_pos >= m_n)
            return container(parent, depth);
        const unsigned char c = m_p[m_pos];
        if (c == '"') {
            const qsizetype start = m_pos + 1;
            const qsizetype end = closingQuote(start);
            auto item = std::make_unique<TJSONbase>(parent);
            // An empty string skips unescape and stores an empty byte array.
            item->setString(end == start ? QByteArray() : unescape(start, end));
            return item;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(parent);
        // c | 0x20 folds ASCII capitals, so "TRUE" or "Null" reaches word, which compares the same
        // way. Any other byte goes to container, which raises unless the byte is '[' or '{'.
        switch (c | 0x20) {
        case 't':
        case 'f':
        case 'n':
            return word(parent);
        default:
            return container(parent, depth);
        }
    }

    // Compares length bytes, each text byte folded by | 0x20, and moves m_pos only on a full
    // match. The byte after the word is not checked here.
    bool matchWord(const char *word, qsizetype length)
    {
        if (m_n - m_pos < length)
            return false;
        for (qsizetype i = 0; i < length; ++i) {
            if ((m_p[m_pos + i] | 0x20) != static_cast<unsigned char>(word[i]))
                return false;
        }
        m_pos += length;
        return true;
    }

    std::unique_ptr<TJSONbase> word(TJSONbase *parent)
    {
        auto item = std::make_unique<TJSONbase>(parent);
        if (matchWord("true", 4))
            item->setBoolean(true);
        else if (matchWord("false", 5))
            item->setBoolean(false);
        else if (!matchWord("null", 4))
            return nullptr;
        return item;
    }

    bool digitAt(qsizetype i) const { return i < m_n && m_p[i] >= '0' && m_p[i] <= '9'; }

    // Scans number syntax by hand: a '-' or a digit, then digits, then an optional fraction that
    // needs a digit after '.', then an optional exponent with an optional sign that needs a digit.
    // A fraction or an exponent makes the number a float, so "1e3" becomes 1000.0 while "10" stays
    // an integer.
    std::unique_ptr<TJSONbase> number(TJSONbase *parent)
    {
        const qsizetype start = m_pos++;
        while (digitAt(m_pos))
            ++m_pos;
        bool isFloat = false;
        if (m_pos < m_n && m_p[m_pos] == '.') {
            ++m_pos;
            if (!digitAt(m_pos))
                raiseAt("Missing fractional part of a floating-point number at position ", start);
            while (digitAt(m_pos))
                ++m_pos;
            isFloat = true;
        }
        if (m_pos < m_n && (m_p[m_pos] | 0x20) == 'e') {
            ++m_pos;
            if (m_pos < m_n && (m_p[m_pos] == '+' || m_p[m_pos] == '-'))
                ++m_pos;
            if (!digitAt(m_pos))
                raiseAt("Exponent of the number is not integer at position ", start);
            while (digitAt(m_pos))
                ++m_pos;
            isFloat = true;
        }
        // from_chars must consume the whole scanned span. A lone "-", an integer beyond int64, or
        // a float beyond double range fails there and is thrown as EConvertError, not TJSONError.
        const char *first = m_text.constData() + start;
        const char *last = m_text.constData() + m_pos;
        auto item = std::make_unique<TJSONbase>(parent);
        if (isFloat) {
            double v = 0;
            const auto res = std::from_chars(first, last, v);
            if (res.ec != std::errc() || res.ptr != last)
                throw EConvertError("'" + QByteArray(first, last - first) + "' is not a valid floating point value");
            item->setDouble(v);
        } else {
            std::int64_t v = 0;
            const auto res = std::from_chars(first, last, v);
            if (res.ec != std::errc() || res.ptr != last)
                throw EConvertError("'" + QByteArray(first, last - first) + "' is not a valid integer value");
            item->setInt64(v);
        }
        return item;
    }

    // A GBK double-byte character starts at s[i]; its trail byte may be 0x5C ("\\"),
    // which must not be taken for an escape.
    static bool gbkPairAt(const unsigned char *s, qsizetype i, qsizetype n)
    {
        return s[i] >= 0x81 && s[i] <= 0xFE && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE && s[i + 1] != 0x7F;
    }

    static int hexValue(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        // Setting bit 0x20 folds 'A'-'F' to 'a'-'f'; digits were already handled above.
        c |= 0x20;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // The content between the quotes [start, end) with its escapes resolved.
    QByteArray unescape(qsizetype start, qsizetype end)
    {
        // A first pass looks for a backslash or control byte, stepping over GBK pairs. A string
        // with neither is returned as a copy of its bytes.
        const unsigned char *s = m_p + start;
        const qsizetype n = end - start;
        qsizetype k = 0;
        while (k < n && s[k] >= 32 && s[k] != '\\')
            k += gbkPairAt(s, k, n) ? 2 : 1;
        if (k == n)
            return m_text.mid(start, n);

        const QByteArray content = m_text.mid(start, n);
        QByteArray out;
        out.reserve(n);
        out.append(content.constData(), k);
        QString units;   // a run of \u escapes, turned into GBK together (surrogate pairs)
        auto flushUnits = [&] {
            if (!units.isEmpty()) {
                out += toGbk(units);
                units.clear();
            }
        };
        while (k < n) {
            const unsigned char c = s[k];
            // Raw control bytes are refused inside strings. The position is 1-based within the
            // content, so a tab as the third byte reports position 3.
            if (c < 32)
                throw TJSONError("Control character (" + QByteArray::number(c) + ") encountered at position "
                                 + QByteArray::number(k + 1) + " in " + content);
            if (c != '\\') {
                flushUnits();
                const bool pair = gbkPairAt(s, k, n);
                out.append(reinterpret_cast<const char *>(s + k), pair ? 2 : 1);
                k += pair ? 2 : 1;
                continue;
            }
            const unsigned char e = s[k + 1];   // a closing backslash cannot end the content
            // Exactly four hex digits must follow; running past the content counts as invalid. The
            // position reported is the 1-based position of the 'u'.
            if (e == 'u') {
                int code = 0;
                for (int d = 0; d < 4; ++d) {
                    const int h = (k + 2 + d < n) ? hexValue(s[k + 2 + d]) : -1;
                    if (h < 0)
                        throw TJSONError("Invalid UNICODE escape sequence at position " + QByteArray::number(k + 2)
                                         + " in \"" + content + "\"");
                    code = code * 16 + h;
                }
                // Each escape yields one UTF-16 code unit; the run is converted only when it is
                // flushed.
                units.append(QChar(char16_t(code)));
                k += 6;
                continue;
            }
            flushUnits();
            char plain = 0;
            switch (e) {
            case '"': plain = '"'; break;
            case '/': plain = '/'; break;
            case '\\': plain = '\\'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            default:
                // Any other escape letter raises, with that letter's 1-based position.
                throw TJSONError("Unrecognized escape sequence at position " + QByteArray::number(k + 2) + " in \""
                                 + content + "\"");
            }
            out.append(plain);
            k += 2;
        }
        flushUnits();
        return out;
    }

    // m_pos is the only state that changes; every reader moves it forward and none steps back.
    const QByteArray &m_text;
    const unsigned char *m_p;
    qsizetype m_n;
    qsizetype m_pos = 0;
};

std::unique_ptr<TJSONbase> ParseJSON(const QByteArray &text)
{
    // An empty text gives nullptr without building a parser; an all-blank text gives nullptr
    // through document.
    if (text.isEmpty())
        return nullptr;
    JsonParser parser(text);
    return parser.document();
}

} // namespace vm
