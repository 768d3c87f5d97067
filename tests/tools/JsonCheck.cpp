// JsonCheck.cpp: a recursive-descent reader of JSON, strict in syntax and
// encoding.
#include "tools/JsonCheck.h"

#include <cstdlib>
#include <cstring>

namespace vant_tool_test {

const JsonValue* JsonValue::Get(const std::string& name) const
{
    // Searches from the back so that a repeated name gives its last value: for {"a":1,"a":2} the
    // answer is 2. The pointer leads into members and holds only while this value is left
    // unchanged.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

namespace {

// Every reading method starts at m_at and moves it past what it accepted. On a fault it returns
// false, the callers pass that up at once, and m_at stays where reading stopped, for Document to
// report.
class Reader {
public:
    explicit Reader(const std::string& text) : m_s(text) {}

    bool Document(JsonValue& out, std::string& why)
    {
        // The comma makes Blanks run before the test for the end, so blanks after the value are
        // allowed. For "01" the value ends after the 0, and the rest is refused at byte 1.
        const bool ok = Value(out, 0) && (Blanks(), m_at == m_s.size() || Fail("text after the value"));
        if (!ok) why = "at byte " + std::to_string(m_at) + ": " + m_why;
        return ok;
    }

private:
    // Returns false so that a caller can record the reason and give up in one statement.
    bool Fail(const char* why)
    {
        if (m_why.empty()) m_why = why;
        return false;
    }
    // The zero byte has a test of its own because strchr also finds the terminator of its list and
    // would pass it as a blank.
    void Blanks()
    {
        while (m_at < m_s.size() && std::strchr(" \t\r\n", m_s[m_at]) && m_s[m_at] != '\0') ++m_at;
    }
    // Compares only as many bytes as the word has. Letters that follow, as in "nullx", are refused
    // by the caller, which expects a separator or the end there.
    bool Take(const char* word)
    {
        const size_t n = std::strlen(word);
        if (m_s.compare(m_at, n, word) != 0) return Fail("unknown word");
        m_at += n;
        return true;
    }
    bool Value(JsonValue& v, int depth)
    {
        // Bounds the recursion through Object and Array, and so the stack. The outermost value has
        // depth 0, so 513 nested arrays are read, but a value inside the innermost is refused.
        if (depth > 512) return Fail("nested too deep");
        Blanks();
        if (m_at >= m_s.size()) return Fail("a value is missing");
        // The first byte alone decides the type, and the type is set before the rest is checked,
        // so a failed read can leave a partly filled value.
        switch (m_s[m_at]) {
        case '{': return Object(v, depth);
        case '[': return Array(v, depth);
        case '"': v.type = JsonValue::Type::String; return String(v.text);
        case 't': v.type = JsonValue::Type::Bool; v.boolean = true; return Take("true");
        // Leaves boolean at its initial false, which is why callers must pass a fresh value.
        case 'f': v.type = JsonValue::Type::Bool; return Take("false");
        case 'n': v.type = JsonValue::Type::Null; return Take("null");
        // Any other byte is tried as a number, so text such as NaN fails there as "not a value".
        default: v.type = JsonValue::Type::Number; return Number(v.number);
        }
    }
    bool Object(JsonValue& v, int depth)
    {
        v.type = JsonValue::Type::Object;
        ++m_at;
        Blanks();
        // The empty object is settled before the loop, because the loop insists on a member; a
        // comma before '}' therefore fails.
        if (m_at < m_s.size() && m_s[m_at] == '}') return ++m_at, true;
        for (;;) {
            Blanks();
            std::string name;
            if (m_at >= m_s.size() || m_s[m_at] != '"') return Fail("a member's name is missing");
            if (!String(name)) return false;
            Blanks();
            if (m_at >= m_s.size() || m_s[m_at] != ':') return Fail("':' is missing");
            ++m_at;
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // Repeated names are all kept, in order; choosing among them is left to Get.
            v.members.emplace_back(std::move(name), std::move(member));
            Blanks();
            if (m_at < m_s.size() && m_s[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_s.size() && m_s[m_at] == '}') return ++m_at, true;
            return Fail("',' or '}' is missing");
        }
    }
    bool Array(JsonValue& v, int depth)
    {
        v.type = JsonValue::Type::Array;
        ++m_at;
        Blanks();
        // As in Object, only an empty array may close here; in "[1,]" the ']' reaches Value and is
        // refused.
        if (m_at < m_s.size() && m_s[m_at] == ']') return ++m_at, true;
        for (;;) {
            JsonValue item;
            if (!Value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            Blanks();
            if (m_at < m_s.size() && m_s[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_s.size() && m_s[m_at] == ']') return ++m_at, true;
            return Fail("',' or ']' is missing");
        }
    }
    // Says whether at least one digit was read and records no reason, so that each caller can give
    // its own.
    bool Digits()
    {
        const size_t from = m_at;
        while (m_at < m_s.size() && m_s[m_at] >= '0' && m_s[m_at] <= '9') ++m_at;
        return m_at > from;
    }
    bool Number(double& out)
    {
        const size_t from = m_at;
        if (m_at < m_s.size() && m_s[m_at] == '-') ++m_at;
        // A leading zero stands alone, so the digit after it in "01" is left unread and refused
        // later.
        if (m_at < m_s.size() && m_s[m_at] == '0') ++m_at;
        else if (!Digits()) return Fail("not a value");
        if (m_at < m_s.size() && m_s[m_at] == '.') {
            ++m_at;
            if (!Digits()) return Fail("digits after '.' are missing");
        }
        if (m_at < m_s.size() && (m_s[m_at] == 'e' || m_s[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_s.size() && (m_s[m_at] == '+' || m_s[m_at] == '-')) ++m_at;
            if (!Digits()) return Fail("an exponent's digits are missing");
        }
        // strtod gets only the span checked above, since by itself it would also take forms JSON
        // lacks, such as hexadecimal or "inf".
        out = std::strtod(m_s.substr(from, m_at - from).c_str(), nullptr);
        return true;
    }
    // Writes a code point as UTF-8, six bits to each following byte. U+00E9 gives 0xC0 | 3 and
    // 0x80 | 0x29, the bytes C3 A9. The caller has already ruled out lone surrogates.
    static void Put(std::string& out, unsigned c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool Hex4(unsigned& c)
    {
        // Checked once for all four digits, so the loop can read without looking for the end.
        if (m_at + 4 > m_s.size()) return Fail("a \\u escape is cut short");
        c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_s[m_at++];
            // Two runs of sixteen, with small and with capital letters, so the position modulo 16
            // is the digit's value: 'B' is found at 27 and gives 11.
            const char* digits = "0123456789abcdef0123456789ABCDEF";
            const char* at = h ? std::strchr(digits, h) : nullptr;
            if (!at) return Fail("a \\u escape is not hexadecimal");
            c = c * 16 + static_cast<unsigned>((at - digits) % 16);
        }
        return true;
    }
    // One character of UTF-8 as it is, checked: shortest form, no surrogate,
    // at most U+10FFFF.
    bool Utf8(std::string& out)
    {
        const unsigned char b = static_cast<unsigned char>(m_s[m_at]);
        // The first byte tells how many follow: one for C2 to DF, two for E0 to EF, three for F0
        // to F4. C0 and C1 could only begin an overlong form, so they are refused with the rest.
        const int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? (b <= 0xEF ? 2 : -1) : b >= 0xC2 && b <= 0xDF ? 1 : -1;
        if (more < 0) return Fail("not UTF-8");
        if (m_at + more >= m_s.size()) return Fail("UTF-8 cut short");
        // Keeps the first byte's payload: five bits when one byte follows, four for two, three for
        // three.
        unsigned c = b & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            const unsigned char t = static_cast<unsigned char>(m_s[m_at + i]);
            if ((t & 0xC0) != 0x80) return Fail("not UTF-8");
            c = c << 6 | (t & 0x3F);
        }
        // Needs the whole code point: ED A0 80 is well formed byte by byte but gives the surrogate
        // D800. Two-byte forms need no length check, as C2 already starts at 0x80.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return Fail("not UTF-8");
        out.append(m_s, m_at, more + 1);
        m_at += more + 1;
        return true;
    }
    // Expects m_at on the opening quote and appends to out, so out has to come in empty.
    bool String(std::string& out)
    {
        ++m_at;  // the opening quote
        for (;;) {
            if (m_at >= m_s.size()) return Fail("a string is not closed");
            const unsigned char c = static_cast<unsigned char>(m_s[m_at]);
            if (c == '"') return ++m_at, true;
            if (c < 0x20) return Fail("a control character in a string");
            if (c >= 0x80) {
                if (!Utf8(out)) return false;
                continue;
            }
            ++m_at;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_s.size()) return Fail("an escape is cut short");
            const char e = m_s[m_at++];
            // The letter's position here picks the character at the same position below: 'n' is at
            // 5, where the newline stands. A zero byte would match the terminator, hence the test
            // of e.
            const char* plain = std::strchr("\"\\/bfnrt", e);
            if (e && plain) {
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
                continue;
            }
            if (e != 'u') return Fail("an unknown escape");
            unsigned u;
            if (!Hex4(u)) return false;
            // A low surrogate is valid only as the second half of a pair, and that half is read
            // further down.
            if (u >= 0xDC00 && u <= 0xDFFF) return Fail("a lone low surrogate");
            if (u >= 0xD800 && u <= 0xDBFF) {
                unsigned low;
                if (m_s.compare(m_at, 2, "\\u") != 0) return Fail("a lone high surrogate");
                m_at += 2;
                if (!Hex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate");
                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which
                // is U+1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
            Put(out, u);
        }
    }

    // A reference, so the text must outlive the reader; ParseJson uses its reader within one
    // statement.
    const std::string& m_s;
    size_t m_at = 0;
    std::string m_why;
};

}  // namespace

bool ParseJson(const std::string& text, JsonValue& out, std::string& why)
{
    // Clears what an earlier read left, since the reader adds to members and items and relies on
    // the initial values.
    out = JsonValue{};
    return Reader(text).Document(out, why);
}

}  // namespace vant_tool_test
