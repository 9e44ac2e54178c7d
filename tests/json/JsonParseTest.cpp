#include "Gbk.h"
#include "JSON.h"

#include <gtest/gtest.h>

namespace {

// Text written back by the writer, "none" for no result, or "!" + the error text.
QByteArray outcome(const QByteArray &text)
{
    // A null result, as for empty or blank input, gives "none"; exceptions other than TJSONError
    // pass through.
    try {
        const auto json = vm::ParseJSON(text);
        return json ? json->GetText() : QByteArray("none");
    } catch (const vm::TJSONError &e) {
        return "!" + QByteArray(e.what());
    }
}

struct ParseCase {
    const char *input;
    const char *expected;
};

// Names each case by its input in gtest output.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.input; }

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTextOrError)
{
    EXPECT_EQ(outcome(QByteArray(GetParam().input)), QByteArray(GetParam().expected));
}

// Only an array or object may stand at the top, so "5" fails at offset 0 and "[1] x" fails at 4,
// with the quoted remainder cut to 20 bytes. Elements with no comma between them are accepted,
// while a leading, doubled or trailing comma is an empty element.
INSTANTIATE_TEST_SUITE_P(
    Containers, ParseTable,
    testing::Values(ParseCase{"{}", "{}"}, ParseCase{"[]", "[]"}, ParseCase{"", "none"},
                    ParseCase{" \t\r\n ", "none"}, ParseCase{"  [ ]  ", "[]"},
                    ParseCase{"5", "!Unexpected character at position 0 - 5"},
                    ParseCase{"\"abc\"", "!Unexpected character at position 0 - \"abc\""},
                    ParseCase{"[1] x", "!Unexpected character at position 4 - x"},
                    ParseCase{"[1] 0123456789abcdefghijKLM", "!Unexpected character at position 4 - 0123456789abcdefghij"},
                    ParseCase{"[@]", "!Unexpected character at position 1 - @]"},
                    ParseCase{"[1 2]", "[1,2]"}, ParseCase{"[1,2,]", "!Empty element at position 5"},
                    ParseCase{"[,1]", "!Empty element at position 1"},
                    ParseCase{"[1,,2]", "!Empty element at position 3"},
                    ParseCase{"[1", "!Missing closing bracket for array"},
                    ParseCase{"[1,", "!Missing closing bracket for array"},
                    ParseCase{"{\"a\":1", "!Missing closing bracket for array"},
                    ParseCase{"{\"a\":1,}", "!Empty element at position 7"},
                    ParseCase{"{,\"a\":1}", "!Empty element at position 1"},
                    ParseCase{"{\"a\":1 \"b\":[true,{}]}", "{\"a\":1,\"b\":[true,{}]}"},
                    ParseCase{"[[[1]],{\"k\":{\"n\":null}}]", "[[[1]],{\"k\":{\"n\":null}}]"}));

// A member name must be a non-empty quoted string followed by a colon and a value. A repeated name
// is kept, and both members are written.
INSTANTIATE_TEST_SUITE_P(
    Members, ParseTable,
    testing::Values(ParseCase{"{\"a\" 1}", "!Missing property name/value delimiter (:) at position 5"},
                    ParseCase{"{\"a\"", "!Missing property name/value delimiter (:) at position 4"},
                    ParseCase{"{\"a\": }", "!Missing property value at position 6"},
                    ParseCase{"{\"a\":,\"b\":1}", "!Missing property value at position 5"},
                    ParseCase{"{\"a\":", "!Empty element at position 5"},
                    ParseCase{"{\"a\":nope}", "!Empty element at position 5"},
                    ParseCase{"{\"a\":xyz}", "!Unexpected character at position 5 - xyz}"},
                    ParseCase{"{a:1}", "!Unquoted property name at position 1"},
                    ParseCase{"{\"\":1}", "!Empty property name at position 2"},
                    ParseCase{"{\"ab", "!Unterminated string at position 2"},
                    ParseCase{"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"}));

INSTANTIATE_TEST_SUITE_P(
    Scalars, ParseTable,
    testing::Values(ParseCase{"[TRUE,Null,fAlse,true,null]", "[true,null,false,true,null]"},
                    ParseCase{"[tru]", "!Empty element at position 1"},
                    ParseCase{"[1.]", "!Missing fractional part of a floating-point number at position 1"},
                    ParseCase{"[ -12.x]", "!Missing fractional part of a floating-point number at position 2"},
                    ParseCase{"[1E]", "!Exponent of the number is not integer at position 1"},
                    ParseCase{"[1e+]", "!Exponent of the number is not integer at position 1"},
                    ParseCase{"[-1.5e2,2.5E-1,007,-0]", "[-150,0.25,7,0]"},
                    ParseCase{"[123456789,9223372036854775807]", "[123456789,9223372036854775807]"},
                    ParseCase{"[\"\"]", "[\"\"]"}, ParseCase{"[\"abc]", "!Unterminated string at position 2"},
                    ParseCase{"[\"a\\\"]", "!Unterminated string at position 2"},
                    ParseCase{"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]", "[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]"},
                    ParseCase{"[\"a\x01z\"]", "!Control character (1) encountered at position 2 in a\x01z"},
                    ParseCase{"[\"ab\\qc\"]", "!Unrecognized escape sequence at position 4 in \"ab\\qc\""},
                    ParseCase{"[\"\\u12G4\"]", "!Invalid UNICODE escape sequence at position 2 in \"\\u12G4\""},
                    ParseCase{"[\"x\\u12\"]", "!Invalid UNICODE escape sequence at position 3 in \"x\\u12\""},
                    ParseCase{"[\"\\u0041\\u00e9\"]", "[\"A\xa8\xa6\"]"},
                    ParseCase{"[\"\\u4E2D\\u6587\"]", "[\"\xd6\xd0\xce\xc4\"]"}));

// GBK double-byte characters whose trail byte is 0x5C ("\") stay whole both ways.
TEST(ParseJsonTest, GbkTrailBackslashIsNoEscape)
{
    // The pair 0x95 0x5C serves as both name and value.
    const QByteArray text("{\"\x95\x5c\":\"\x95\x5c\"}");
    const auto json = vm::ParseJSON(text);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->GetName(0), QByteArray("\x95\x5c"));
    EXPECT_EQ(json->GetItem(0)->asString(), QByteArray("\x95\x5c"));
    // The text is byte-for-byte equal, so the writer did not escape the 0x5C either.
    EXPECT_EQ(json->GetText(), text);
}

TEST(ParseJsonTest, SurrogatePairAndUnmappableEscapesBecomeGbk)
{
    // An escaped surrogate pair, then a lone high surrogate followed by x.
    const auto json = vm::ParseJSON("[\"\\ud83d\\ude00\",\"\\ud800x\"]");
    ASSERT_TRUE(json);
    // Characters GBK cannot hold become one replacement byte each.
    EXPECT_EQ(json->GetItem(0)->asString(), vm::toGbk(QString::fromUtf8("\xf0\x9f\x98\x80")));
    // Only the last byte is checked: the lone surrogate does not swallow the x after it.
    EXPECT_EQ(json->GetItem(1)->asString().right(1), QByteArray("x"));
}

TEST(ParseJsonTest, NumbersBeyondRangeRaiseConversionErrors)
{
    // These raise EConvertError rather than TJSONError, so outcome() would not catch them.
    for (const char *text : {"[-]", "[99999999999999999999]", "[1e999]", "{\"a\":-}"}) {
        EXPECT_THROW(vm::ParseJSON(text), vm::EConvertError) << text;
    }
}

TEST(ParseJsonTest, ParsedTypesAndParents)
{
    const auto json = vm::ParseJSON("{\"i\":12,\"f\":-1.5e2,\"s\":\"x\",\"b\":false,\"n\":null,\"l\":[1]}");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->GetJsonType(), vm::jsObject);
    const int types[] = {vm::jsInteger, vm::jsFloat, vm::jsString, vm::jsBoolean, vm::jsNull, vm::jsList};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(json->GetItem(i)->GetJsonType(), types[i]) << i;
        EXPECT_EQ(json->GetItem(i)->GetParent(), json.get()) << i;
    }
    EXPECT_EQ(json->GetField("f")->GetValue().toDouble(), -150.0);
    // A nested list's items point at that list, not at the root.
    EXPECT_EQ(json->GetField("l")->GetItem(0)->GetParent(), json->GetField("l"));
}

// Nesting that would exhaust the stack is refused with an error.
TEST(ParseJsonTest, DeepNestingIsAnError)
{
    // Unclosed arrays, balanced arrays and unclosed objects, each nested far past the limit.
    for (const QByteArray &text : {QByteArray(100000, '['), QByteArray(100000, '[') + QByteArray(100000, ']'),
                                   QByteArray(100000, '{')}) {
        try {
            vm::ParseJSON(text);
            ADD_FAILURE() << "no error";
        } catch (const vm::TJSONError &e) {
            EXPECT_TRUE(std::string(e.what()).find("at position") != std::string::npos) << e.what();
        }
    }
    // Exactly kJsonMaxDepth levels still parse.
    EXPECT_NO_THROW(vm::ParseJSON(QByteArray(vm::kJsonMaxDepth, '[') + QByteArray(vm::kJsonMaxDepth, ']')));
}

} // namespace
