// Output.cpp: escaping of names for the output formats, and writing a report.
#include "vantprof/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <VantEngineTools.h>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "vantprof/ProfileData.h"

namespace vantprof {

// at must be below s.size(), since the first byte is read unchecked. The lead byte fixes the
// length, each later byte adds six bits to cp, and the value is checked last. For E2 80 A6 the
// lead leaves 2, then 2 << 6 | 0 = 0x80, then 0x80 << 6 | 0x26 = 0x2026, and the result is 3.
size_t Utf8Length(const std::string& s, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) return 1;
    size_t len;
    unsigned long cp;
    // C0 and C1 could only begin overlong forms of ASCII. From C2 on the value is at least 0x80,
    // so two-byte sequences need no range check at the end.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
    // s.
    if (at + len > s.size()) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(at + i) & 0x3Fu);
    }
    // E0 80 80 gives 0, an overlong form, and F4 90 80 80 gives 0x110000, past the last code
    // point; both are refused.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

namespace {
// Copies valid UTF-8 sequences as they are and hands every other byte to
// escape, which appends its form to out.
template <typename Escape>
std::string EscapeText(const std::string& s, Escape escape)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8Length(s, i);
        // Length 1 (ASCII) and length 0 (invalid) both go to escape and advance by one byte, so
        // reading resumes right after a bad byte and the loop cannot stall.
        if (len > 1) {
            out.append(s, i, len);
            i += len;
        } else {
            escape(out, static_cast<unsigned char>(s[i++]));
        }
    }
    return out;
}
}  // namespace

std::string Xml(const std::string& s)
{
    return EscapeText(s, [](std::string& out, unsigned char c) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Only bytes outside valid UTF-8 get here. Latin-1 codes equal Unicode code points, so
            // byte E9 becomes a reference to U+00E9.
            if (c >= 0x80) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "&#x%X;", c);
                out += buf;
            } else {
                // XML 1.0 cannot hold most control characters, not even as references, hence the
                // '?'.
                out += static_cast<char>(c < 0x20 || c == 0x7F ? '?' : c);
            }
        }
    });
}

std::string JsonString(const std::string& s)
{
    return "\"" + EscapeText(s, [](std::string& out, unsigned char c) {
               if (c == '"' || c == '\\') {
                   out += '\\';
                   out += static_cast<char>(c);
               } else if (c < 0x20 || c >= 0x7F) {
                   // Room for the six characters of the escape and the terminator.
                   char buf[8];
                   std::snprintf(buf, sizeof buf, "\\u%04x", c);
                   out += buf;
               } else {
                   out += static_cast<char>(c);
               }
           }) + "\"";
}

std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    // A quote inside a quoted field is written twice, so a"b becomes "a""b".
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

namespace {
struct Char {
    size_t at, len, width;
};
size_t Width(char c)
{
    if (std::strchr(" il.,'|!:;j", c)) return 1;
    if (std::strchr("MW@%", c)) return 4;
    if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w') return 3;
    return 2;
}
std::vector<Char> Chars(const std::string& s)
{
    std::vector<Char> out;
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8Length(s, i);
        // An invalid byte stands as a character of its own, so the entries cover s without gaps
        // and ShortenMiddle can cut at any of them.
        out.push_back({i, len ? len : 1, len > 1 ? 4u : Width(s[i])});
        i += len ? len : 1;
    }
    return out;
}
}  // namespace

size_t DisplayWidth(const std::string& s)
{
    size_t width = 0;
    for (const Char& c : Chars(s)) width += c.width;
    return width;
}

std::string ShortenMiddle(const std::string& s, size_t maxWidth)
{
    const std::vector<Char> chars = Chars(s);
    // Below 3 units there is no room for a character of width 2 beside the ellipsis, so the text
    // is returned whole, however wide.
    if (DisplayWidth(s) <= maxWidth || maxWidth < 3) return s;
    // Keep characters from both ends, alternately, while they fit beside the ellipsis.
    size_t head = 0, tail = 0, used = 1;
    // used starts at 1 for the ellipsis. With "abcdefgh" and maxWidth 8, a, h and b bring it to 3,
    // 5 and 7; g would make 9, so the loop ends with two characters in front and one at the back.
    // The first character that does not fit ends it, even if the other end has a narrower one.
    for (bool front = true; head + tail < chars.size(); front = !front) {
        const Char& c = front ? chars[head] : chars[chars.size() - 1 - tail];
        if (used + c.width > maxWidth) break;
        used += c.width;
        (front ? head : tail) += 1;
    }
    // Turns the character counts back into byte offsets; in the example above headEnd is 2 and
    // tailStart 7.
    const size_t headEnd = head ? chars[head - 1].at + chars[head - 1].len : 0;
    const size_t tailStart = tail ? chars[chars.size() - tail].at : s.size();
    return s.substr(0, headEnd) + "\xE2\x80\xA6" + s.substr(tailStart);
}

std::string PadRight(const std::string& s, size_t width)
{
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++chars) {
        const size_t len = Utf8Length(s, i);
        i += len ? len : 1;
    }
    // Text already as wide or wider is returned uncut, so a long name pushes its row out of line.
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

void RefuseOverwritingInput(const std::string& out, const std::string& input)
{
    std::error_code ec;
    // equivalent compares the files themselves, so another spelling of the path or a link is
    // caught too. When out does not exist yet it returns false through ec instead of throwing.
    if (out != "-" && std::filesystem::equivalent(out, input, ec))
        throw Error{"will not write '" + out + "' over the profile data file it is made from"};
}

void AskToReplace(const std::string& out)
{
    // The tests run from left to right, so the question is put only for a real file that already
    // exists.
    if (out != "-" && vanttool::PathExists(out) && !vanttool::AskYes("Replace " + vanttool::ShownPath(out) + "?"))
        throw Error{"cannot write '" + out + "': it exists and was kept (--yes replaces it)"};
}

void WriteOutput(const std::string& out, const std::string& data)
{
    if (out == "-") {
        // A failed write leaves stdout's error flag set; the run's end reports it.
        std::fwrite(data.data(), 1, data.size(), stdout);
        return;
    }
    // Asked before interruptions are held off below, so the user can still break off at the
    // question.
    AskToReplace(out);
    // Replaced by the library's rules (a new file beside, renamed into place;
    // a link and the mode kept), so a failed write keeps an older file. An
    // interruption waits for it: the new file's name is the library's.
    vanttool::NoInterrupt hold;
    // Drops an error left by earlier calls, so that the reason given below belongs to this write.
    vanttool::ClearSystemError();
    if (!Vant_WriteWholeFile(out.c_str(), data.data(), data.size())) {
        const std::string why = vanttool::SystemError();
        throw Error{"cannot write '" + out + "'" + (why.empty() ? "" : ": " + why)};
    }
}

}  // namespace vantprof
