// JsonCheck.h: a strict reader of JSON (RFC 8259, text in UTF-8), for the
// tests to check that what a tool writes is JSON any parser takes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vant_tool_test {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a String's, in UTF-8
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in the text's order

    // The member of that name (the last one), or null.
    const JsonValue* Get(const std::string& name) const;
};

// Reads text whole into out; false, with where and why in why, at the first
// fault: bad syntax, bytes that are not UTF-8, a lone surrogate, a control
// character in a string, anything after the value but blanks.
bool ParseJson(const std::string& text, JsonValue& out, std::string& why);

}  // namespace vant_tool_test
