/*
 * Builds JSON values by hand and checks the writer's compact text: escaping by each text's stored
 * encoding, float formatting, and the type SetValue picks for each QVariant kind. Also checks the
 * exact error texts of unsupported operations, members with repeated names, and list replacement
 * and ForEach walks. A child is created with its parent pointer and then moved as a unique_ptr
 * into its container through Add or SetField.
 */
#include "JSON.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using vm::TJSONbase;
using vm::TJSONlist;
using vm::TJSONobject;

TEST(JsonWriterTest, ExactCompactTextWithEscapes)
{
    TJSONobject obj;
    obj.AddString("text", QByteArray("a\"b/c\\d\ne\tf\x01g\xd6\xd0"));
    obj.AddInt64("\xd0\xd5\xc3\xfb", -42);   // a GBK name is written as its bytes
    // The child gets its parent at construction and is moved in by Add; Add() with no argument
    // appends null.
    auto list = std::make_unique<TJSONlist>(&obj);
    list->Add();
    auto flag = std::make_unique<TJSONbase>(list.get());
    flag->SetValue(true);
    list->Add(std::move(flag));
    auto num = std::make_unique<TJSONbase>(list.get());
    num->SetValue(2.5);
    list->Add(std::move(num));
    obj.Add("list", std::move(list));
    EXPECT_EQ(obj.GetText(), QByteArray("{\"text\":\"a\\\"b\\/c\\\\d\\ne\\tf\\u0001g\xd6\xd0\",\"\xd0\xd5\xc3\xfb\":-42,"
                                        "\"list\":[null,true,2.5]}"));
}

// A zero byte inside a text is escaped like every control character, so it
// can no longer end the written text in the middle of a string.
TEST(JsonWriterTest, ZeroByteInATextIsEscaped)
{
    TJSONlist list;
    auto s = std::make_unique<TJSONbase>(&list);
    // The length 5 keeps the zero byte, where a plain C string would end.
    s->SetValue(QByteArray("ab\0cd", 5));
    list.Add(std::move(s));
    EXPECT_EQ(list.GetText(), QByteArray("[\"ab\\u0000cd\"]"));
}

// The writer escapes a text by the encoding it was stored in: a GBK
// double-byte character ending in 0x5C stays whole, while in a UTF-8 text
// every backslash is escaped, whatever character comes before it ("王" ends
// in a byte that would lead a GBK pair).
TEST(JsonWriterTest, EachTextEscapedByItsOwnEncoding)
{
    const QString name = QString::fromUtf8("王\\五\x1f");
    TJSONobject obj;
    // The pair 0x95 0x5C stays as it is, and only the lone backslash after it is doubled.
    obj.AddString("gbk", QByteArray("\x95\x5c\\"));
    // Returns the new member, which keeps the QString as its value.
    TJSONbase *utf8 = obj.AddUtf8String("utf8", name);
    EXPECT_EQ(utf8->encoding(), vm::JsonEncoding::Utf8);
    EXPECT_EQ(utf8->GetValue(), QVariant(name));
    EXPECT_EQ(obj.GetText(), QByteArray("{\"gbk\":\"\x95\x5c\\\\\",\"utf8\":\"") + QString::fromUtf8("王").toUtf8()
                                 + QByteArray("\\\\") + QString::fromUtf8("五").toUtf8() + QByteArray("\\u001f\"}"));
    utf8->SetValue(QByteArray("x"));
    EXPECT_EQ(utf8->encoding(), vm::JsonEncoding::Gbk) << "a new value brings its own encoding";
}

TEST(JsonWriterTest, LargeOutputGrowsPastOneStep)
{
    TJSONlist list;
    for (int i = 0; i < 20000; ++i) {
        auto v = std::make_unique<TJSONbase>(&list);
        v->SetValue(QByteArray("0123456789"));
        list.Add(std::move(v));
    }
    const QByteArray text = list.GetText();
    // Each item is 12 bytes with its quotes plus a comma: 20000 * 13 = 260000, less the last
    // comma, plus two brackets, gives 260001.
    EXPECT_EQ(text.size(), 2 + 20000 * 13 - 1);
    EXPECT_TRUE(text.endsWith("\"0123456789\"]"));
}

struct FloatCase {
    double value;
    const char *text;
};

class FloatTextTable : public testing::TestWithParam<FloatCase> {};

// Fifteen significant digits: 0.1 + 0.2 gives 0.3 and 1/3 gives fifteen 3s. 999999999999999 stays
// plain, but 1e15 switches to exponent form, written with a capital E and no plus sign. On the
// small side, 0.00001 stays plain while 1e-7 and 1.5e-10 use exponents.
TEST_P(FloatTextTable, GeneralFormatFifteenDigits)
{
    EXPECT_EQ(vm::JsonFloatText(GetParam().value), QByteArray(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, FloatTextTable,
                         testing::Values(FloatCase{0.5, "0.5"}, FloatCase{-2.25, "-2.25"}, FloatCase{100.0, "100"},
                                         FloatCase{0.1 + 0.2, "0.3"}, FloatCase{1.0 / 3, "0.333333333333333"},
                                         FloatCase{123456789.0, "123456789"},
                                         FloatCase{999999999999999.0, "999999999999999"},
                                         FloatCase{1e15, "1E15"}, FloatCase{1.5e20, "1.5E20"},
                                         FloatCase{0.00001, "0.00001"}, FloatCase{1.5e-10, "1.5E-10"},
                                         FloatCase{0.0, "0"}, FloatCase{-1e-7, "-1E-7"}));

struct KindCase {
    QVariant value;
    int type;
    const char *text;
};

class SetValueTable : public testing::TestWithParam<KindCase> {};

TEST_P(SetValueTable, KindGivesTypeAndText)
{
    TJSONbase v;
    v.SetValue(GetParam().value);
    // Integers of any width give jsInteger and 1.25f gives jsFloat. A QString is converted to GBK,
    // and a QByteArray is kept as bytes with its slash escaped. An empty QVariant and nullptr both
    // give jsNull.
    EXPECT_EQ(v.GetJsonType(), GetParam().type);
    EXPECT_EQ(v.GetText(), QByteArray(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetValueTable,
    testing::Values(KindCase{QVariant(), vm::jsNull, "null"}, KindCase{QVariant::fromValue(nullptr), vm::jsNull, "null"},
                    KindCase{QVariant::fromValue<qint8>(-8), vm::jsInteger, "-8"},
                    KindCase{QVariant::fromValue<quint16>(65535), vm::jsInteger, "65535"},
                    KindCase{QVariant(std::numeric_limits<qint64>::min()), vm::jsInteger, "-9223372036854775808"},
                    KindCase{QVariant::fromValue<quint64>(42), vm::jsInteger, "42"},
                    KindCase{QVariant(1.25f), vm::jsFloat, "1.25"},
                    KindCase{QVariant(QString::fromUtf8("中")), vm::jsString, "\"\xd6\xd0\""},
                    KindCase{QVariant(QByteArray("x/y")), vm::jsString, "\"x\\/y\""},
                    KindCase{QVariant(false), vm::jsBoolean, "false"}));

// Each operation that the value's kind does not support raises its text.
struct ApiCase {
    const char *name;
    std::function<void()> call;
    const char *error;
};

// Names each case by its name in gtest output.
void PrintTo(const ApiCase &c, std::ostream *os) { *os << c.name; }

class ApiErrorTable : public testing::TestWithParam<ApiCase> {};

TEST_P(ApiErrorTable, RaisesItsText)
{
    // An exception of another type is not caught here and fails the test through gtest.
    try {
        GetParam().call();
        ADD_FAILURE() << "no error";
    } catch (const vm::TJSONError &e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

// These are compared with EXPECT_STREQ, so any change of wording fails these rows.
const char *const kNotArray = "TJSONbase is not an array and does not support indexes";
const char *const kNoValue = "TJSONlist does not have a value by itself - it is an indexed array";
const char *const kListNames = "TJSONlist use only Integer indexes - not String";
const char *const kEmptyName = "Associative arrays do not support empty index";

// The object has one member, so index errors report an array size of 1.
std::unique_ptr<TJSONobject> oneMember()
{
    auto o = std::make_unique<TJSONobject>();
    o->AddInt64("a", 1);
    return o;
}

// Scalars refuse index and name operations, and a list has no value and no string names.
// Out-of-range SetItem and GetName report index and size, -1 included. An object refuses empty
// names on Add, AddString, AddInt64, GetField and SetField. A QDate is refused, as is a pointer to
// a plain TJSONbase. A pointer to a list is accepted by SetValue but refused when written.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiErrorTable,
    testing::Values(
        ApiCase{"scalarGetItem", [] { TJSONbase().GetItem(0); }, kNotArray},
        ApiCase{"scalarSetItem", [] { TJSONbase().SetItem(0, nullptr); }, kNotArray},
        ApiCase{"scalarGetField", [] { TJSONbase().GetField("a"); }, kNotArray},
        ApiCase{"scalarSetField", [] { TJSONbase().SetField("a", nullptr); }, kNotArray},
        ApiCase{"scalarGetName", [] { TJSONbase().GetName(0); }, kNotArray},
        ApiCase{"scalarCount", [] { TJSONbase().GetCount(); },
                "TJSONbase is not an array and does not have Count property"},
        ApiCase{"listGetValue", [] { TJSONlist().GetValue(); }, kNoValue},
        ApiCase{"objectSetValue", [] { TJSONobject().SetValue(1); }, kNoValue},
        ApiCase{"listGetField", [] { TJSONlist().GetField("a"); }, kListNames},
        ApiCase{"listSetField", [] { TJSONlist().SetField("a", nullptr); }, kListNames},
        ApiCase{"listGetName", [] { TJSONlist().GetName(0); }, kListNames},
        ApiCase{"listSetItemOut", [] { TJSONlist().SetItem(3, nullptr); }, "Index (3) is outside the array (0)"},
        ApiCase{"objectGetNameOut", [] { oneMember()->GetName(5); }, "Index (5) is outside the array (1)"},
        ApiCase{"objectGetNameNegative", [] { oneMember()->GetName(-1); }, "Index (-1) is outside the array (1)"},
        ApiCase{"objectAddEmpty", [] { TJSONobject().Add(""); }, kEmptyName},
        ApiCase{"objectAddStringEmpty", [] { TJSONobject().AddString("", "x"); }, kEmptyName},
        ApiCase{"objectAddInt64Empty", [] { TJSONobject().AddInt64("", 1); }, kEmptyName},
        ApiCase{"objectGetFieldEmpty", [] { TJSONobject().GetField(""); }, kEmptyName},
        ApiCase{"objectSetFieldEmpty", [] { TJSONobject().SetField("", nullptr); }, kEmptyName},
        ApiCase{"setDate", [] { TJSONbase().SetValue(QDate(2024, 1, 2)); }, "Invalid data type assigned to TJSONbase"},
        ApiCase{"setScalarRef",
                [] {
                    TJSONbase other;
                    TJSONbase().SetValue(QVariant::fromValue(&other));
                },
                "Only TJSONlist or TJSONobject object can be assigned to TJSONbase"},
        ApiCase{"writeListRef",
                [] {
                    TJSONlist list;
                    TJSONbase v;
                    v.SetValue(QVariant::fromValue(&list));
                    v.GetText();
                },
                "Unsupported data type in TJSONbase.Text"}));

TEST(JsonObjectTest, RepeatedNamesAreKeptAndTheNewestIsFound)
{
    const auto json = vm::ParseJSON("{\"a\":1,\"a\":2}");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->GetCount(), 2);
    // GetField finds the last member of that name.
    EXPECT_EQ(json->GetField("a")->asInt64(), 2);
    EXPECT_EQ(json->GetText(), QByteArray("{\"a\":1,\"a\":2}"));

    auto *obj = static_cast<TJSONobject *>(json.get());
    auto three = std::make_unique<TJSONbase>(obj);
    three->SetValue(3);
    obj->SetField("a", std::move(three));   // replaces the newest in place
    EXPECT_EQ(obj->GetText(), QByteArray("{\"a\":1,\"a\":3}"));
    obj->AddInt64("a", 4);                   // added after the index exists: still the newest
    EXPECT_EQ(obj->GetField("a")->asInt64(), 4);
    // Lookup is case-sensitive, and an absent name gives nullptr rather than an error.
    EXPECT_EQ(obj->GetField("A"), nullptr);
    EXPECT_EQ(obj->GetField("missing"), nullptr);
    // A new name appends a member holding null, here at index 3.
    obj->SetField("b", nullptr);
    EXPECT_EQ(obj->GetName(3), QByteArray("b"));
    EXPECT_EQ(obj->GetText(), QByteArray("{\"a\":1,\"a\":3,\"a\":4,\"b\":null}"));
    // Clear empties both the members and the name lookup.
    obj->Clear();
    EXPECT_EQ(obj->GetCount(), 0);
    EXPECT_EQ(obj->GetField("a"), nullptr);
    EXPECT_EQ(obj->GetText(), QByteArray("{}"));
}

TEST(JsonListTest, ItemsReplaceAndEnumerate)
{
    const auto json = vm::ParseJSON("[10,20,30]");
    auto *list = static_cast<TJSONlist *>(json.get());
    // Out-of-range GetItem gives nullptr, while SetItem throws. GetField("") on a list also gives
    // nullptr, while a non-empty name throws.
    EXPECT_EQ(list->GetItem(3), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    EXPECT_EQ(list->GetField(""), nullptr);
    list->SetItem(1, nullptr);
    EXPECT_EQ(list->GetText(), QByteArray("[10,null,30]"));

    struct Seen {
        QList<QByteArray> names;
    } seen;
    // The callback gets each position as decimal text along with the data pointer; setting stop
    // after the second item ends the walk.
    list->ForEach(
        [](const QByteArray &name, TJSONbase *, void *data, bool &stop) {
            auto *s = static_cast<Seen *>(data);
            s->names.append(name);
            stop = s->names.size() == 2;
        },
        &seen);
    EXPECT_EQ(seen.names, (QList<QByteArray>{"0", "1"}));

    struct Collector {
        QByteArray names;
        void visit(const QByteArray &name, TJSONbase *item, void *, bool &) { names += name + "=" + item->GetText() + ";"; }
    } collector;
    const auto obj = vm::ParseJSON("{\"x\":1,\"y\":\"z\"}");
    // The member-function form calls visit on collector for each member in order, passing the
    // member name.
    static_cast<TJSONobject *>(obj.get())->ForEach(&collector, &Collector::visit, nullptr);
    EXPECT_EQ(collector.names, QByteArray("x=1;y=\"z\";"));
}

} // namespace
