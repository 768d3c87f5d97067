// The tests' JSON reader takes what any strict parser takes, and no more.
#include <gtest/gtest.h>

#include "tools/JsonCheck.h"

using vant_tool_test::JsonValue;
using vant_tool_test::ParseJson;

TEST(JsonCheck, ReadsValuesAndEscapes)
{
    JsonValue v;
    std::string why;
    // Doubled backslashes reach the reader as JSON escapes, while \xE6\x97\xA5 are raw UTF-8
    // bytes. The blanks around the object must be skipped.
    ASSERT_TRUE(ParseJson(" {\"a\": [1, -2.5e3, true, false, null], \"s\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t"
                          "\\u00e9\\ud83d\\ude00\xE6\x97\xA5\", \"o\": {}} \n",
                          v, why))
        << why;
    ASSERT_EQ(v.type, JsonValue::Type::Object);
    const JsonValue* a = v.Get("a");
    // Stops the test here, because the lines below index the items.
    ASSERT_TRUE(a && a->items.size() == 5u);
    EXPECT_EQ(a->items[1].number, -2500);
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_EQ(a->items[4].type, JsonValue::Type::Null);
    EXPECT_EQ(v.Get("s")->text, "q\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xE6\x97\xA5");
    EXPECT_EQ(v.Get("o")->type, JsonValue::Type::Object);
}

TEST(JsonCheck, RefusesWhatIsNotJson)
{
    // Among the byte cases, C0 AF is an overlong '/', ED A0 80 a surrogate, and F4 90 80 80 the
    // first code point above U+10FFFF.
    for (const char* bad : {"", "{", "[1,]", "{\"a\":1,}", "{'a':1}", "01", "1.", "-", "1e", "nul", "\"a", "\"\t\"",
                            "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xE9\"",
                            "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE6\x97\"", "1 2",
                            "NaN", "[1] x"}) {
        JsonValue v;
        std::string why;
        EXPECT_FALSE(ParseJson(bad, v, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}
