/*
 * Builds JSON values in memory and writes them out as text. TJSONbase holds one scalar, chosen by
 * m_type, and writes it into a TJSONbuffer through WriteTo. TJSONlist and TJSONobject own their
 * items through TJSONarray::m_items and write them recursively into the same buffer; GetText on
 * any value starts a fresh buffer and returns its text. Strings are escaped by writeString
 * according to their JsonEncoding, and floats are formatted by JsonFloatText. An object keeps its
 * names in m_names, in step with m_items, and builds a name-to-position hash only on its first
 * look-up by name, keeping it current as members are added.
 */
#include "JSON.h"

#include "FastInt64.h"
#include "Gbk.h"
#include "Hashes.h"

#include <charconv>
#include <cmath>

namespace vm {
namespace {

// Texts of the errors raised when a container call reaches the scalar base class, or when a call
// does not fit a list or object; each is thrown as a TJSONError.
const char *const kTextNotArray = "TJSONbase is not an array and does not support indexes";
const char *const kTextNoCount = "TJSONbase is not an array and does not have Count property";
const char *const kTextNoValue = "TJSONlist does not have a value by itself - it is an indexed array";
const char *const kTextListNames = "TJSONlist use only Integer indexes - not String";
const char *const kTextEmptyName = "Associative arrays do not support empty index";

[[noreturn]] void raise(const char *text) { throw TJSONError(QByteArray(text)); }

// The count in the text is the container's size, so a valid index runs from 0 to count - 1.
[[noreturn]] void raiseIndex(int index, int count)
{
    throw TJSONError("Index (" + QByteArray::number(index) + ") is outside the array (" + QByteArray::number(count)
                     + ")");
}

// GBK double-byte characters are kept whole: a trail byte may be 0x5C ("\"),
// which must neither be escaped nor taken for the start of an escape.
inline bool isGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
inline bool isGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Bytes the writer escapes with a short form: the controls that have one,
// '"', '/' and '\'. The other controls get a \u escape.
constexpr char escapeOf(unsigned char c)
{
    switch (c) {
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 12: return 'f';
    case 13: return 'r';
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    default: return 0;
    }
}

// Every control character is escaped: a strict reader refuses one raw inside
// a string, and a raw zero byte would end the text in the middle of it.
void writeString(TJSONbuffer &out, const QByteArray &text, JsonEncoding encoding)
{
    // Bytes that need no escape are not copied one by one. runStart marks the first byte not yet
    // appended, and each escape first flushes the run before it. For "a\tb" the output gets '"',
    // then "a", then the two bytes \t, then "b" and the closing quote.
    static constexpr char kHex[] = "0123456789abcdef";
    const bool gbk = encoding == JsonEncoding::Gbk;
    out.append('"');
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        // Only in GBK mode is a lead byte followed by a valid trail byte skipped as a pair, so a
        // trail byte of 0x5C stays unescaped. A lead byte without a valid trail falls through and
        // is copied as a single byte. UTF-8 bytes of 0x80 and above always take that single-byte
        // path.
        if (gbk && isGbkLead(c) && i + 1 < n && isGbkTrail(p[i + 1])) {
            i += 2;
            continue;
        }
        const char e = escapeOf(c);
        if (e == 0 && c >= 0x20) {
            ++i;
            continue;
        }
        out.append(text.constData() + runStart, i - runStart);
        if (e != 0) {
            const char pair[2] = {'\\', e};
            out.append(pair, 2);
        } else {
            const char code[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(code, 6);
        }
        runStart = ++i;
    }
    out.append(text.constData() + runStart, n - runStart);
    out.append('"');
}

} // namespace

// The error text is held as GBK bytes; this turns it back into a QString.
QString TJSONError::message() const { return fromGbk(QByteArray(what())); }

// ---------------------------------------------------------------- buffer

TJSONbuffer::TJSONbuffer() : m_bytes(kStep, Qt::Uninitialized) {}

// Grows by whole kSteps until the pending bytes fit. With m_size 49990 and 20 bytes needed, a size
// of 50000 becomes 100000. Bytes past m_size stay uninitialized and are never read.
void TJSONbuffer::grow(qsizetype needed)
{
    qsizetype size = m_bytes.size();
    while (m_size + needed > size)
        size += kStep;
    m_bytes.resize(size);
}

QByteArray TJSONbuffer::text() const
{
    // Only the m_size written bytes are searched. writeString escapes every zero byte, so no
    // string value or name put into the buffer holds one.
    const void *zero = std::memchr(m_bytes.constData(), 0, std::size_t(m_size));
    const qsizetype length = zero ? static_cast<const char *>(zero) - m_bytes.constData() : m_size;
    return QByteArray(m_bytes.constData(), length);
}

QByteArray JsonFloatText(double value)
{
    // Non-finite values have no digits to format and are written as these words.
    if (std::isnan(value))
        return QByteArrayLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QByteArrayLiteral("-INF") : QByteArrayLiteral("INF");
    // Both zeros compare equal to 0 and give "0" with no sign.
    if (value == 0)
        return QByteArrayLiteral("0");
    // 15 significant digits: "d.dddddddddddddde[+-]x".
    char sci[40];
    // Precision 14 in scientific form gives one digit before the point and 14 after it, 15
    // significant digits in all, rounded. For example, 1234.5 gives "1.23450000000000e+03".
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const std::string_view s(sci, std::size_t(res.ptr - sci));
    const bool negative = s[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // digits collects the mantissa without its point, "123450000000000" in the example, and loses
    // its trailing zeros to become "12345". At least one digit always stays.
    std::string digits;
    digits += s[first];
    const std::size_t ePos = s.find('e');
    for (std::size_t i = first + 2; i < ePos; ++i)
        digits += s[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // The exponent follows 'e'. A '+' is skipped because from_chars does not accept one; a '-' is
    // kept. In the example the exponent is 3.
    std::from_chars(s.data() + ePos + (s[ePos + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);

    QByteArray out;
    if (negative)
        out += '-';
    // Exponents of 15 and above, or below -5, are written as the mantissa, then 'E', with no plus
    // sign and no leading zeros. For example, 1e20 gives "1E20" and 1.5e-7 gives "1.5E-7".
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits.data() + 1, qsizetype(digits.size() - 1));
        }
        out += 'E';
        out += QByteArray::number(exponent);
    } else if (exponent >= 0) {
        // A number of at least 1 has exponent + 1 digits before the point. 1234.5 puts "1234"
        // before the point and "5" after it, while 1200 (digits "12", exponent 3) is padded to
        // "1200" with no point.
        const std::size_t intDigits = std::size_t(exponent) + 1;
        if (digits.size() <= intDigits) {
            out.append(digits.data(), qsizetype(digits.size()));
            out.append(qsizetype(intDigits - digits.size()), '0');
        } else {
            out.append(digits.data(), qsizetype(intDigits));
            out += '.';
            out.append(digits.data() + intDigits, qsizetype(digits.size() - intDigits));
        }
    } else {
        // A number below 1 gets -exponent - 1 zeros after "0.". For 0.00012 the exponent is -4, so
        // three zeros and then "12" give "0.00012".
        out += "0.";
        out.append(-exponent - 1, '0');
        out.append(digits.data(), qsizetype(digits.size()));
    }
    return out;
}

// ---------------------------------------------------------------- TJSONbase

TJSONbase::TJSONbase(TJSONbase *parent) : m_parent(parent) {}

TJSONbase::~TJSONbase() = default;

TJSONbase *TJSONbase::GetParent() const { return m_parent; }

int TJSONbase::GetJsonType() const { return m_type; }

// A list or object set through SetValue comes back as its pointer, not as a copy. jsString gives a
// QString only for UTF-8 text, and the raw GBK bytes otherwise.
QVariant TJSONbase::GetValue() const
{
    switch (m_type) {
    case jsBoolean: return QVariant(m_bool);
    case jsInteger: return QVariant(qint64(m_int));
    case jsFloat: return QVariant(m_double);
    case jsString: return m_encoding == JsonEncoding::Utf8 ? QVariant(QString::fromUtf8(m_string)) : QVariant(m_string);
    case jsList:
    case jsObject: return QVariant::fromValue(m_ref);
    default: return QVariant();
    }
}

// Every setter except setString starts here. The former string and reference are dropped and the
// encoding goes back to GBK before the new kind is set.
void TJSONbase::setNull()
{
    m_type = jsNull;
    m_string.clear();
    m_encoding = JsonEncoding::Gbk;
    m_ref = nullptr;
}

void TJSONbase::setBoolean(bool v)
{
    setNull();
    m_type = jsBoolean;
    m_bool = v;
}

void TJSONbase::setInt64(std::int64_t v)
{
    setNull();
    m_type = jsInteger;
    m_int = v;
}

void TJSONbase::setDouble(double v)
{
    setNull();
    m_type = jsFloat;
    m_double = v;
}

void TJSONbase::setString(const QByteArray &v, JsonEncoding encoding)
{
    m_ref = nullptr;
    m_type = jsString;
    m_string = v;
    m_encoding = encoding;
}

void TJSONbase::SetUtf8(const QString &text) { setString(text.toUtf8(), JsonEncoding::Utf8); }

// Variant kinds are matched by their exact meta type. A QString or QChar is converted to GBK
// first; a QByteArray is stored as given and marked GBK.
void TJSONbase::SetValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        setNull();
        return;
    case QMetaType::Bool:
        setBoolean(value.toBool());
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        setInt64(value.toLongLong());
        return;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values go through toULongLong and are kept as the same 64 bits in an int64.
        setInt64(std::int64_t(value.toULongLong()));
        return;
    case QMetaType::Float:
    case QMetaType::Double:
        setDouble(value.toDouble());
        return;
    case QMetaType::QString:
        setString(toGbk(value.toString()));
        return;
    case QMetaType::QByteArray:
        setString(value.toByteArray());
        return;
    case QMetaType::QChar:
        setString(toGbk(QString(value.toChar())));
        return;
    default:
        break;
    }
    // Only the four JSON pointer types are accepted as references. Any other pointer raises with
    // the reference message; any other kind raises with the invalid-type message.
    TJSONbase *ref = nullptr;
    if (type == QMetaType::fromType<TJSONbase *>())
        ref = value.value<TJSONbase *>();
    else if (type == QMetaType::fromType<TJSONarray *>())
        ref = value.value<TJSONarray *>();
    else if (type == QMetaType::fromType<TJSONlist *>())
        ref = value.value<TJSONlist *>();
    else if (type == QMetaType::fromType<TJSONobject *>())
        ref = value.value<TJSONobject *>();
    else if (type.flags() & (QMetaType::IsPointer | QMetaType::PointerToQObject))
        raise("Only TJSONlist or TJSONobject object can be assigned to TJSONbase");
    else
        raise("Invalid data type assigned to TJSONbase");
    // A null pointer, or a pointer to a plain value, is refused, so m_ref always points to a list
    // or object. The value takes that type but does not own the pointee.
    const int refType = ref ? ref->GetJsonType() : jsNull;
    if (refType != jsList && refType != jsObject)
        raise("Only TJSONlist or TJSONobject object can be assigned to TJSONbase");
    setNull();
    m_type = TJSONtype(refType);
    m_ref = ref;
}

// Each call writes into a fresh buffer, so the text is rebuilt from the whole tree every time.
QByteArray TJSONbase::GetText() const
{
    TJSONbuffer out;
    WriteTo(out);
    return out.text();
}

void TJSONbase::WriteTo(TJSONbuffer &out) const
{
    switch (m_type) {
    case jsNull:
        out.append("null", 4);
        return;
    case jsBoolean:
        if (m_bool)
            out.append("true", 4);
        else
            out.append("false", 5);
        return;
    case jsInteger:
        // 20 bytes are reserved, enough for the longest int64 text including its sign, and the
        // count Int64ToBuf returns is committed.
        out.commit(Int64ToBuf(m_int, out.reserve(20)));
        return;
    case jsFloat: {
        const QByteArray text = JsonFloatText(m_double);
        out.append(text.constData(), text.size());
        return;
    }
    case jsString:
        writeString(out, m_string, m_encoding);
        return;
    default:
        // A TJSONbase that holds a list or object by reference has type jsList or jsObject and
        // ends up here. Lists and objects themselves override WriteTo.
        raise("Unsupported data type in TJSONbase.Text");
    }
}

// The base class is a scalar, so each of these container calls raises. TJSONarray and its
// subclasses override the calls that fit them.
TJSONbase *TJSONbase::GetItem(int) const { raise(kTextNotArray); }

void TJSONbase::SetItem(int, std::unique_ptr<TJSONbase>) { raise(kTextNotArray); }

TJSONbase *TJSONbase::GetField(const QByteArray &) const { raise(kTextNotArray); }

void TJSONbase::SetField(const QByteArray &, std::unique_ptr<TJSONbase>) { raise(kTextNotArray); }

QByteArray TJSONbase::GetName(int) const { raise(kTextNotArray); }

int TJSONbase::GetCount() const { raise(kTextNoCount); }

// ---------------------------------------------------------------- TJSONarray

TJSONarray::TJSONarray(TJSONbase *parent) : TJSONbase(parent) { m_items.reserve(8); }

TJSONarray::~TJSONarray() = default;

QVariant TJSONarray::GetValue() const { raise(kTextNoValue); }

void TJSONarray::SetValue(const QVariant &) { raise(kTextNoValue); }

// An out-of-range index gives nullptr, while SetItem raises for the same index.
TJSONbase *TJSONarray::GetItem(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[std::size_t(index)].get();
}

// A null unique_ptr is replaced by a new null value whose parent is this container, so m_items
// never holds an empty slot.
std::unique_ptr<TJSONbase> TJSONarray::orNull(std::unique_ptr<TJSONbase> value)
{
    return value ? std::move(value) : std::make_unique<TJSONbase>(this);
}

void TJSONarray::SetItem(int index, std::unique_ptr<TJSONbase> value)
{
    if (index < 0 || index >= int(m_items.size()))
        raiseIndex(index, int(m_items.size()));
    // The old item at index is destroyed when its unique_ptr is overwritten.
    m_items[std::size_t(index)] = orNull(std::move(value));
}

int TJSONarray::GetCount() const { return int(m_items.size()); }

// Adapts the plain callback to the virtual forEachItem and passes data through unchanged.
void TJSONarray::ForEach(TJSONEnum proc, void *data)
{
    forEachItem([&](const QByteArray &name, TJSONbase *item, bool &stop) { proc(name, item, data, stop); });
}

// ---------------------------------------------------------------- TJSONlist

TJSONlist::TJSONlist(TJSONbase *parent) : TJSONarray(parent) { m_type = jsList; }

int TJSONlist::GetJsonType() const { return jsList; }

QByteArray TJSONlist::GetText() const { return TJSONbase::GetText(); }

// Items are separated by ',' with no blanks. Each item writes itself into the same buffer, so
// nesting needs no extra copies.
void TJSONlist::WriteTo(TJSONbuffer &out) const
{
    out.append('[');
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out.append(',');
        m_items[i]->WriteTo(out);
    }
    out.append(']');
}

TJSONbase *TJSONlist::GetField(const QByteArray &name) const
{
    if (name.isEmpty())
        return nullptr;
    raise(kTextListNames);
}

void TJSONlist::SetField(const QByteArray &, std::unique_ptr<TJSONbase>) { raise(kTextListNames); }

QByteArray TJSONlist::GetName(int) const { raise(kTextListNames); }

void TJSONlist::Clear() { m_items.clear(); }

TJSONbase *TJSONlist::Add(std::unique_ptr<TJSONbase> value)
{
    m_items.push_back(orNull(std::move(value)));
    return m_items.back().get();
}

// stop is tested before each item, so once the visitor sets it, no later item is visited. Each
// name is the item's index as decimal text: "0", "1", and so on.
void TJSONlist::forEachItem(const ItemVisitor &visit)
{
    bool stop = false;
    for (std::size_t i = 0; i < m_items.size() && !stop; ++i)
        visit(Int64ToStrFast(std::int64_t(i)), m_items[i].get(), stop);
}

// ---------------------------------------------------------------- TJSONobject

TJSONobject::TJSONobject(TJSONbase *parent) : TJSONarray(parent)
{
    m_type = jsObject;
    m_names.reserve(8);
}

TJSONobject::~TJSONobject() = default;

int TJSONobject::GetJsonType() const { return jsObject; }

QByteArray TJSONobject::GetText() const { return TJSONbase::GetText(); }

void TJSONobject::WriteTo(TJSONbuffer &out) const
{
    out.append('{');
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out.append(',');
        // Names are always written by the GBK rule; a name has no encoding of its own.
        writeString(out, m_names[i], JsonEncoding::Gbk);
        out.append(':');
        m_items[i]->WriteTo(out);
    }
    out.append('}');
}

// Names are GBK bytes; Latin-1 maps each byte to one code unit, so equal keys
// stay exactly equal bytes.
static QString hashKey(const QByteArray &name) { return QString::fromLatin1(name); }

// The first look-up builds the hash from all names in member order, so for a repeated name the
// later member's position is stored last.
int TJSONobject::indexOf(const QByteArray &name) const
{
    if (!m_index) {
        m_index = std::make_unique<TIntegerHash>();
        for (std::size_t i = 0; i < m_names.size(); ++i)
            m_index->SetValue(hashKey(m_names[i]), std::int32_t(i));
    }
    return m_index->GetValue(hashKey(name));
}

// An empty name raises here, whereas a list's GetField returns nullptr for one.
TJSONbase *TJSONobject::GetField(const QByteArray &name) const
{
    if (name.isEmpty())
        raise(kTextEmptyName);
    const int index = indexOf(name);
    return index < 0 ? nullptr : m_items[std::size_t(index)].get();
}

// A new name appends a member. An existing name has the value of its newest member replaced in
// place, keeping that member's position and name.
void TJSONobject::SetField(const QByteArray &name, std::unique_ptr<TJSONbase> value)
{
    if (name.isEmpty())
        raise(kTextEmptyName);
    const int index = indexOf(name);
    if (index < 0)
        Add(name, std::move(value));
    else
        m_items[std::size_t(index)] = orNull(std::move(value));
}

// The error reports the size of m_items, which always has the same length as m_names.
QByteArray TJSONobject::GetName(int index) const
{
    if (index < 0 || index >= int(m_names.size()))
        raiseIndex(index, int(m_items.size()));
    return m_names[std::size_t(index)];
}

// The hash is dropped together with the names, so the next look-up rebuilds it from the new
// members.
void TJSONobject::Clear()
{
    m_index.reset();
    m_names.clear();
    m_items.clear();
}

// The hash entry is set before push_back, while m_items.size() still equals the index the new
// member will take. If no hash exists yet, none is needed now, because it will be built later from
// m_names.
TJSONbase *TJSONobject::Add(const QByteArray &name, std::unique_ptr<TJSONbase> value)
{
    if (name.isEmpty())
        raise(kTextEmptyName);
    value = orNull(std::move(value));
    if (m_index)
        m_index->SetValue(hashKey(name), std::int32_t(m_items.size()));
    m_items.push_back(std::move(value));
    m_names.push_back(name);
    return m_items.back().get();
}

// The value is passed as a qint64 variant so that SetValue stores it through its integer branch;
// the new item's parent is this object.
TJSONbase *TJSONobject::AddInt64(const QByteArray &name, std::int64_t value)
{
    auto item = std::make_unique<TJSONbase>(this);
    item->SetValue(QVariant(qint64(value)));
    return Add(name, std::move(item));
}

// A QByteArray variant is stored as given and marked GBK.
TJSONbase *TJSONobject::AddString(const QByteArray &name, const QByteArray &value)
{
    auto item = std::make_unique<TJSONbase>(this);
    item->SetValue(QVariant(value));
    return Add(name, std::move(item));
}

TJSONbase *TJSONobject::AddUtf8String(const QByteArray &name, const QString &value)
{
    auto item = std::make_unique<TJSONbase>(this);
    item->SetUtf8(value);
    return Add(name, std::move(item));
}

// Members are visited in insertion order under their own names, repeated names included.
void TJSONobject::forEachItem(const ItemVisitor &visit)
{
    bool stop = false;
    for (std::size_t i = 0; i < m_items.size() && !stop; ++i)
        visit(m_names[i], m_items[i].get(), stop);
}

} // namespace vm
