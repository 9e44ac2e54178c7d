#pragma once
#include <QByteArray>
#include <QVariant>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vm {

class TIntegerHash;
class TJSONbase;

// Every failure the JSON unit reports itself. The text is GBK bytes (an error
// may quote part of the parsed text).
class TJSONError : public std::runtime_error {
public:
    explicit TJSONError(const QByteArray &text) : std::runtime_error(text.toStdString()) {}
    QString message() const;
};

// A number text the conversion refuses (a lone "-", an integer beyond 64 bits,
// a float beyond double range). Deliberately not a TJSONError.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QByteArray &text) : std::runtime_error(text.toStdString()) {}
};

enum TJSONtype : quint8 {
    jsNull = 0,
    jsBoolean = 1,
    jsInteger = 2,
    jsFloat = 3,
    jsString = 4,
    jsList = 5,
    jsObject = 6,
};

// How the bytes of a string value are encoded. The writer escapes by it: a
// GBK double-byte character may end in 0x5C (a backslash) and is kept whole,
// while in UTF-8 no byte of a multi-byte character is ever ASCII. A text in
// one encoding written by the other's rule can come out as broken JSON.
enum class JsonEncoding : quint8 { Gbk, Utf8 };

// Grows in fixed 50000-byte steps; GetText ends the text at the first zero byte.
class TJSONbuffer {
public:
    static constexpr qsizetype kStep = 50000;
    TJSONbuffer();
    void append(const char *data, qsizetype size)
    {
        if (m_size + size > m_bytes.size())
            grow(size);
        std::memcpy(m_bytes.data() + m_size, data, std::size_t(size));
        m_size += size;
    }
    void append(char c)
    {
        if (m_size == m_bytes.size())
            grow(1);
        m_bytes.data()[m_size++] = c;
    }
    // Room for `size` more bytes at the returned pointer; commit() what was used.
    char *reserve(qsizetype size)
    {
        if (m_size + size > m_bytes.size())
            grow(size);
        return m_bytes.data() + m_size;
    }
    void commit(qsizetype used) { m_size += used; }
    QByteArray text() const;

private:
    void grow(qsizetype needed);
    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// Callback of ForEach: a list passes each item's index as decimal text for the name.
using TJSONEnum = void (*)(const QByteArray &name, TJSONbase *item, void *data, bool &stop);

// One JSON value. Texts are GBK byte strings. A value created for a container
// records it as parent but does not add itself: the caller adds it.
class TJSONbase {
public:
    explicit TJSONbase(TJSONbase *parent = nullptr);
    virtual ~TJSONbase();
    TJSONbase(const TJSONbase &) = delete;
    TJSONbase &operator=(const TJSONbase &) = delete;

    virtual TJSONbase *GetParent() const;
    virtual int GetJsonType() const;
    // Null: an invalid QVariant; text: QByteArray (GBK), or QString for a
    // UTF-8 text; list or object held by reference: the TJSONbase pointer.
    virtual QVariant GetValue() const;
    // By the variant's kind: empty or null; any integer width; float or double;
    // QString (stored as GBK) or QByteArray; bool; a TJSONbase* that is a list or
    // object (held by reference, not owned: overwriting it does not release it).
    virtual void SetValue(const QVariant &value);
    // A string value written as UTF-8, for a peer that reads the text so
    // (characters GBK lacks included).
    void SetUtf8(const QString &text);
    virtual QByteArray GetText() const;
    virtual void WriteTo(TJSONbuffer &out) const;
    virtual TJSONbase *GetItem(int index) const;
    virtual void SetItem(int index, std::unique_ptr<TJSONbase> value);
    virtual TJSONbase *GetField(const QByteArray &name) const;
    virtual void SetField(const QByteArray &name, std::unique_ptr<TJSONbase> value);
    virtual QByteArray GetName(int index) const;
    virtual int GetCount() const;

    // Typed views used where speed counts (parser, writer, callers reading a reply).
    bool asBoolean() const { return m_bool; }
    std::int64_t asInt64() const { return m_int; }
    double asDouble() const { return m_double; }
    const QByteArray &asString() const { return m_string; }   // in encoding()
    JsonEncoding encoding() const { return m_encoding; }

protected:
    void setNull();
    void setBoolean(bool v);
    void setInt64(std::int64_t v);
    void setDouble(double v);
    void setString(const QByteArray &v, JsonEncoding encoding = JsonEncoding::Gbk);
    friend class JsonParser;

    TJSONbase *m_parent = nullptr;
    TJSONtype m_type = jsNull;
    bool m_bool = false;
    std::int64_t m_int = 0;
    double m_double = 0;
    QByteArray m_string;
    JsonEncoding m_encoding = JsonEncoding::Gbk;
    TJSONbase *m_ref = nullptr;   // list or object assigned through SetValue; not owned
};

// Abstract container: owns its items.
class TJSONarray : public TJSONbase {
public:
    explicit TJSONarray(TJSONbase *parent = nullptr);
    ~TJSONarray() override;

    QVariant GetValue() const override;
    void SetValue(const QVariant &value) override;
    TJSONbase *GetItem(int index) const override;
    void SetItem(int index, std::unique_ptr<TJSONbase> value) override;
    int GetCount() const override;
    virtual void Clear() = 0;

    // Calls proc for the items in order until it sets stop or the items run out.
    void ForEach(TJSONEnum proc, void *data);
    template<class T>
    void ForEach(T *object, void (T::*method)(const QByteArray &, TJSONbase *, void *, bool &), void *data)
    {
        forEachItem([&](const QByteArray &name, TJSONbase *item, bool &stop) {
            (object->*method)(name, item, data, stop);
        });
    }

protected:
    using ItemVisitor = std::function<void(const QByteArray &, TJSONbase *, bool &)>;
    virtual void forEachItem(const ItemVisitor &visit) = 0;
    std::unique_ptr<TJSONbase> orNull(std::unique_ptr<TJSONbase> value);

    std::vector<std::unique_ptr<TJSONbase>> m_items;
};

// A JSON array (type 5).
class TJSONlist : public TJSONarray {
public:
    explicit TJSONlist(TJSONbase *parent = nullptr);

    int GetJsonType() const override;
    QByteArray GetText() const override;
    void WriteTo(TJSONbuffer &out) const override;
    // An empty name gives none; any other name raises: a list has no names.
    TJSONbase *GetField(const QByteArray &name) const override;
    void SetField(const QByteArray &name, std::unique_ptr<TJSONbase> value) override;
    QByteArray GetName(int index) const override;
    void Clear() override;

    // Appends value, or a new null value whose parent is the list; returns it.
    TJSONbase *Add(std::unique_ptr<TJSONbase> value = nullptr);

protected:
    void forEachItem(const ItemVisitor &visit) override;
};

// A JSON object (type 6). Repeated names are kept as separate members in order;
// a look-up by name finds the newest.
class TJSONobject : public TJSONarray {
public:
    explicit TJSONobject(TJSONbase *parent = nullptr);
    ~TJSONobject() override;

    int GetJsonType() const override;
    QByteArray GetText() const override;
    void WriteTo(TJSONbuffer &out) const override;
    TJSONbase *GetField(const QByteArray &name) const override;
    void SetField(const QByteArray &name, std::unique_ptr<TJSONbase> value) override;
    QByteArray GetName(int index) const override;
    void Clear() override;

    // Appends a member without looking for one of the same name; returns the value.
    TJSONbase *Add(const QByteArray &name, std::unique_ptr<TJSONbase> value = nullptr);
    TJSONbase *AddInt64(const QByteArray &name, std::int64_t value);
    // `value` is GBK bytes; a text that must reach the peer as UTF-8 goes
    // through AddUtf8String, never as UTF-8 bytes here.
    TJSONbase *AddString(const QByteArray &name, const QByteArray &value);
    TJSONbase *AddUtf8String(const QByteArray &name, const QString &value);

protected:
    void forEachItem(const ItemVisitor &visit) override;

private:
    // Position of the newest member called name, or -1.
    int indexOf(const QByteArray &name) const;

    std::vector<QByteArray> m_names;
    // Built on the first look-up by name: parsed objects that are only walked
    // or written never pay for it.
    mutable std::unique_ptr<TIntegerHash> m_index;
};

// Nesting deeper than this is refused with an error instead of exhausting the stack.
inline constexpr int kJsonMaxDepth = 1000;

// The list or object the text holds, or none for an empty or all-blank text.
// Throws TJSONError on malformed text, EConvertError on a number out of range.
std::unique_ptr<TJSONbase> ParseJSON(const QByteArray &text);

// Float text as the writer puts it: general format, at most 15 significant
// digits, "." whatever the locale.
QByteArray JsonFloatText(double value);

} // namespace vm
