// TextFormats.cpp: the list form, CSV and PO of vantstr's texts.
#include "vantstr/TextFormats.h"

#include <algorithm>
#include <cstdio>

#include "common/ToolCli.h"

namespace vantstr {
namespace {

std::string At(int line, const std::string& reason) { return "line " + std::to_string(line) + ": " + reason; }

// Returns -1 for anything that is not a hexadecimal digit, so callers test for >= 0 before using
// the value; 'b' and 'B' both give 11.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips blanks and tabs only; line breaks and carriage returns stay. A string of nothing but
// blanks gives an empty one, handled apart because find_first_not_of then has no position to cut
// from.
std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// compare limits itself to the characters s has, so a string shorter than the prefix is simply no
// match.
bool HasPrefix(const std::string& s, const char* prefix)
{
    const std::string p(prefix);
    return s.compare(0, p.size(), p) == 0;
}

// ---------------------------------------------------------------- PO strings
// A text as a C string body: \\, \", \n, \t, \r; other control bytes as
// three octal digits (which, unlike \x, cannot swallow a following digit).
std::string PoQuoted(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // Plain char may be signed, and then the bytes of UTF-8 sequences would be negative and
        // pass the test for < 0x20. As unsigned values they reach the last branch and are copied
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char oct[8];
                // Always three digits, so a digit that follows in the text stays separate: byte
                // 0x01 before "7" is written \0017, and PoUnquote stops after three digits.
                std::snprintf(oct, sizeof oct, "\\%03o", c);
                out += oct;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// keyword "text", split after each line break as gettext's tools do.
void PoField(std::string& out, const char* keyword, const std::string& text)
{
    out += keyword;
    // A text whose one line break is its last byte still fits on a single line, as "a\n" does.
    // "a\nb" instead becomes an empty string after the keyword, then "a\n" and "b" on lines of
    // their own.
    const size_t firstBreak = text.find('\n');
    if (firstBreak == std::string::npos || firstBreak + 1 == text.size()) {
        out += " " + PoQuoted(text) + "\n";
        return;
    }
    out += " \"\"\n";
    size_t start = 0;
    // Each piece keeps its own line break, so the pieces joined together are the text again, which
    // is how ReadPo puts them back. A text ending in a break leaves no empty piece, because start
    // has then reached the size.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out += PoQuoted(text.substr(start, end - start)) + "\n";
        start = end;
    }
}

// The body of one quoted PO string (s holds "..." with nothing after it but
// blanks).
bool PoUnquote(const std::string& s, std::string& text, std::string& why)
{
    // The result is appended to text, which is not cleared, and on failure it may already hold
    // part of the string. The size test also refuses a lone quote, which would otherwise count as
    // both the opening and the closing one.
    const std::string t = Trimmed(s);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') {
        why = "a quoted string was expected";
        return false;
    }
    // Runs from after the opening quote to before the closing one. The tests for i + 2 below keep
    // escapes within the same bounds, so the closing quote is never taken as part of an escape.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            why = "a quote inside a string must be written \\\"";
            return false;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // The backslash is the last character of the body and would escape the closing quote. In
        // "a\" the size is 4 and the backslash is at 2, so 2 + 2 >= 4 refuses it.
        if (i + 2 >= t.size()) {
            why = "a string ends in a backslash";
            return false;
        }
        c = t[++i];
        switch (c) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'a': text += '\a'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'v': text += '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            // Takes two digits at the most, so \x414 is the byte 0x41 followed by the character 4.
            while (digits < 2 && i + 2 < t.size() && HexDigit(t[i + 1]) >= 0) {
                value = value * 16 + HexDigit(t[++i]);
                ++digits;
            }
            if (digits == 0) {
                why = "\\x without hexadecimal digits";
                return false;
            }
            text += static_cast<char>(value);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // One to three octal digits, the first already read into c. Three digits can
                // exceed a byte: \377 is 255 and accepted, \400 is 256 and refused.
                int value = c - '0', digits = 1;
                while (digits < 3 && i + 2 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '7') {
                    value = value * 8 + (t[++i] - '0');
                    ++digits;
                }
                if (value > 0xFF) {
                    why = "an octal escape above \\377";
                    return false;
                }
                text += static_cast<char>(value);
                break;
            }
            why = std::string("unknown escape \\") + c;
            return false;
        }
    }
    return true;
}

// An ID in a comment: "ID n", "ID: n" or "n".
bool CommentId(const std::string& body, uint32_t& id)
{
    // "ID: 42" loses "ID", then the colon, and leaves "42". False is no error, it means that the
    // comment is ordinary text; ReadPo then ignores it.
    std::string t = Trimmed(body);
    if (HasPrefix(t, "ID")) {
        t = Trimmed(t.substr(2));
        if (!t.empty() && t[0] == ':') t = Trimmed(t.substr(1));
    }
    return !t.empty() && vanttool::ParseId(t, id);
}

// Checks what every reader refuses: a zero byte, a text too long and an ID
// given twice.
bool CheckEntries(const std::vector<Entry>& entries, std::string& why)
{
    std::vector<std::pair<uint32_t, int>> seen;
    seen.reserve(entries.size());
    for (const Entry& e : entries) {
        // A std::string can hold a zero byte, for instance from \x00 in a PO file, but Import
        // hands texts on through c_str(), where a zero byte marks the end.
        if (e.text.find('\0') != std::string::npos) {
            why = At(e.line, "the text of ID " + std::to_string(e.id) + " holds a zero byte, which no text can hold");
            return false;
        }
        seen.emplace_back(e.id, e.line);
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first) {
            why = At(std::max(seen[i].second, seen[i - 1].second),
                     "ID " + std::to_string(seen[i].first) + " is given twice (also on line " +
                         std::to_string(std::min(seen[i].second, seen[i - 1].second)) + ")");
            return false;
        }
    }
    return true;
}

}  // namespace

// The reverse of Unescape. Since the backslash itself is doubled and control bytes always get two
// digits, no two texts share an escaped form: "a", tab, "b" becomes a\x09b. Line breaks are
// escaped too, which keeps one entry on one line in list.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// Accepts just the two forms Escape writes, a doubled backslash and \x with exactly two digits, in
// either case. Anything else after a backslash fails; text then holds what was decoded so far. why
// may be null when the caller needs no reason, and the byte position in it counts from 1.
bool Unescape(const std::string& line, std::string& text, std::string* why)
{
    text.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '\\') {
            text += '\\';
            ++i;
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && HexDigit(line[i + 2]) >= 0 &&
                   HexDigit(line[i + 3]) >= 0) {
            text += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
            // Together with the loop's own step this passes the four characters of \xHH.
            i += 3;
        } else {
            if (why) *why = "a backslash at byte " + std::to_string(i + 1) + " begins no escape";
            return false;
        }
    }
    return true;
}

// Matches lower case only, and leaves format untouched when it returns false.
bool FormatFromName(const std::string& name, Format& format)
{
    if (name == "csv") {
        format = Format::Csv;
    } else if (name == "po") {
        format = Format::Po;
    } else {
        return false;
    }
    return true;
}

bool FormatFromExtension(const std::string& path, Format& format)
{
    // The last dot counts only when it comes after the last slash of either kind. In "v1.2/texts"
    // the dot belongs to the folder, so the path has no extension.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    // Lowered by hand for ASCII letters, independent of the locale, so TEXTS.CSV is taken as csv.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return FormatFromName(ext, format);
}

std::string WriteCsv(const std::vector<Entry>& entries)
{
    std::string out = "ID,text\n";
    for (const Entry& e : entries) {
        out += std::to_string(e.id) + ",";
        // A carriage return on its own also causes quoting, since at the end of a field it would
        // merge with the row's LF and be read as part of the line end. Inside quotes each quote is
        // doubled: say "hi" becomes "say ""hi""".
        if (e.text.find_first_of(",\"\r\n") == std::string::npos) {
            out += e.text;
        } else {
            out += '"';
            for (const char c : e.text) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += "\n";
    }
    return out;
}

// Walks the bytes once and handles one record per round of the outer loop. Rows cannot be split at
// line breaks beforehand, because a quoted field may contain them. entries is usable only when the
// result is true; on failure it may hold the rows read so far.
bool ReadCsv(const std::string& bytes, std::vector<Entry>& entries, std::string& why)
{
    entries.clear();
    size_t i = 0;
    if (HasPrefix(bytes, "\xEF\xBB\xBF")) i = 3;  // the byte order mark some spreadsheets write
    int line = 1;
    bool first = true;
    while (i < bytes.size()) {
        // Kept apart from line, which moves on inside quoted fields with line breaks; errors about
        // a whole row and the entry itself refer to the line where the row began.
        const int start = line;
        std::vector<std::string> fields(1);
        bool quotedLast = false;
        // One record: fields up to an LF (or CR LF) outside quotes.
        for (;;) {
            std::string& field = fields.back();
            // A quote opens a quoted field only as its first character; later in a plain field it
            // is refused below instead of being guessed at.
            if (i < bytes.size() && bytes[i] == '"' && field.empty()) {
                ++i;
                for (;;) {
                    if (i >= bytes.size()) {
                        why = At(start, "a quoted field is not closed");
                        return false;
                    }
                    const char c = bytes[i++];
                    if (c == '\n') ++line;
                    if (c != '"') {
                        field += c;
                    } else if (i < bytes.size() && bytes[i] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        break;
                    }
                }
                // Lets a row of just "" be told from an empty line: both have one empty field, but
                // only the empty line is skipped.
                quotedLast = true;
                if (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\n' &&
                    !(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
                    why = At(line, "text after the closing quote of a field");
                    return false;
                }
            }
            // A CR ends the field only when an LF follows; on its own it is data. After a quoted
            // field this loop does nothing, since the check above has made sure that a separator
            // or the end comes next.
            while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\n' &&
                   !(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
                if (bytes[i] == '"') {
                    why = At(line, "a quote inside a field that does not begin with one");
                    return false;
                }
                field += bytes[i++];
            }
            // The comma opens the next field at once, even at the end of the input, so "5," is a
            // row of two fields whose text is empty.
            if (i < bytes.size() && bytes[i] == ',') {
                ++i;
                fields.emplace_back();
                quotedLast = false;
                continue;
            }
            if (i < bytes.size()) {
                i += bytes[i] == '\r' ? 2 : 1;
                ++line;
            }
            break;
        }
        const bool blank = fields.size() == 1 && fields[0].empty() && !quotedLast;
        if (blank) continue;
        // Only the first row that is not blank can be the header. The same words further down go
        // through ParseId like any other row and fail there.
        if (first && fields.size() == 2 && (Trimmed(fields[0]) == "ID" || Trimmed(fields[0]) == "id")) {
            first = false;
            continue;  // the header row
        }
        first = false;
        if (fields.size() != 2) {
            why = At(start, "a row has " + std::to_string(fields.size()) + " fields; ID,text was expected");
            return false;
        }
        // The text is taken exactly as read; only the ID is trimmed, so blanks around a text
        // survive the round trip.
        Entry e{0, fields[1], start};
        std::string idWhy;
        if (!vanttool::ParseId(Trimmed(fields[0]), e.id, &idWhy)) {
            why = At(start, "'" + fields[0] + "' is not an ID (" + idWhy + ")");
            return false;
        }
        entries.push_back(std::move(e));
    }
    return CheckEntries(entries, why);
}

std::string WritePo(const std::vector<Entry>& entries, const std::string& tableName)
{
    std::string out;
    out += "# Texts of the string table " + tableName + ".\n";
    out += "# Each entry's msgctxt is its ID; a filled msgstr replaces the text on import.\n";
    // The header entry: an empty msgid with no msgctxt and no ID comment, by which ReadPo
    // recognises it and skips it. A table entry with an empty text has an empty msgid as well, but
    // its msgctxt keeps it from being dropped.
    out += "msgid \"\"\n";
    out += "msgstr \"\"\n";
    out += "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    out += "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    for (const Entry& e : entries) {
        out += "\n#. ID " + std::to_string(e.id) + "\n";
        out += "msgctxt \"" + std::to_string(e.id) + "\"\n";
        PoField(out, "msgid", e.text);
        // Left empty for a translator to fill; while it is empty, ReadPo takes msgid, so a file
        // imported unedited brings back the same texts.
        out += "msgstr \"\"\n";
    }
    return out;
}

// Reads line by line and collects one entry in cur. finish turns it into an Entry when a blank
// line, the start of the next entry or the end of the input closes it. As in ReadCsv, entries
// counts only when the result is true.
bool ReadPo(const std::string& bytes, std::vector<Entry>& entries, std::string& why)
{
    entries.clear();
    struct Pending {
        bool any = false, obsolete = false, hasCtxt = false, hasId = false, hasStr = false, hasCommentId = false;
        uint32_t commentId = 0;
        std::string ctxt, id, str;
        int line = 0, ctxtLine = 0;
    } cur;
    std::string* last = nullptr;  // the string continuation lines extend

    auto finish = [&]() -> bool {
        // Copied and reset before the checks, so every way out leaves an empty cur. last is
        // dropped along with it, because it points at a string inside cur and a later continuation
        // line would add to the wrong entry.
        const Pending done = cur;
        cur = Pending();
        last = nullptr;
        // Nothing collected is normal, as with two blank lines in a row. Obsolete entries are
        // dropped before the checks, so they may be incomplete.
        if (!done.any || done.obsolete) return true;
        if (!done.hasId) {
            why = At(done.line, "an entry without msgid");
            return false;
        }
        if (!done.hasCtxt && !done.hasCommentId) {
            if (done.id.empty()) return true;  // the header entry
            why = At(done.line, "an entry without an ID (msgctxt or a \"#. ID n\" comment)");
            return false;
        }
        Entry e{0, done.str.empty() ? done.id : done.str, done.line};
        if (done.hasCtxt) {
            std::string idWhy;
            if (!vanttool::ParseId(done.ctxt, e.id, &idWhy)) {
                why = At(done.ctxtLine, "msgctxt '" + done.ctxt + "' is not an ID (" + idWhy + ")");
                return false;
            }
            // msgctxt decides the ID, but a comment naming another one is refused, since an entry
            // copied and changed in just one place would otherwise land under an ID its comment
            // denies.
            if (done.hasCommentId && done.commentId != e.id) {
                why = At(done.line, "the comment's ID " + std::to_string(done.commentId) + " differs from msgctxt " +
                                        std::to_string(e.id));
                return false;
            }
        } else {
            e.id = done.commentId;
        }
        entries.push_back(std::move(e));
        return true;
    };

    int lineNo = 0;
    size_t pos = 0;
    if (HasPrefix(bytes, "\xEF\xBB\xBF")) pos = 3;
    // The comparison includes the size so that input ending in an LF gives one last empty line. A
    // last line without an LF sets pos to one past the size, which ends the loop.
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trimmed(line);
        if (t.empty()) {
            if (!finish()) return false;
            continue;
        }
        if (t[0] == '#') {
            // Comments after msgstr belong to the entry that follows, even without a blank line
            // between them; comments before msgstr stay with the current one.
            if (cur.hasStr && !finish()) return false;  // a comment begins the next entry
            if (!cur.any) cur.line = lineNo;
            cur.any = true;
            if (HasPrefix(t, "#~")) {
                cur.obsolete = true;
                continue;
            }
            uint32_t id = 0;
            // Only comments starting with "#.", "#:" or "# " are searched for an ID; others, such
            // as "#, fuzzy", are passed over. "#. ID 7" leaves " ID 7" for CommentId, and if
            // several comments give an ID, the last one holds.
            const bool marked = t.size() > 1 && (t[1] == '.' || t[1] == ':' || t[1] == ' ');
            if (marked && CommentId(t.substr(2), id)) {
                cur.commentId = id;
                cur.hasCommentId = true;
            }
            continue;
        }
        if (t[0] == '"') {
            if (last == nullptr) {
                why = At(lineNo, "a string that belongs to no keyword");
                return false;
            }
            // Decoded into a string of its own, so the entry's text grows only by pieces that were
            // read completely.
            std::string piece, strWhy;
            if (!PoUnquote(t, piece, strWhy)) {
                why = At(lineNo, strWhy);
                return false;
            }
            *last += piece;
            continue;
        }
        const size_t space = t.find_first_of(" \t");
        const std::string keyword = t.substr(0, space);
        // A keyword with nothing after it leaves rest empty, and PoUnquote then reports the
        // missing string.
        const std::string rest = space == std::string::npos ? std::string() : t.substr(space);
        std::string* target = nullptr;
        if (keyword == "msgctxt" || keyword == "msgid") {
            // Entries need no blank line between them: after a msgstr, either keyword starts a new
            // one, and msgctxt also does so once the current entry has a msgctxt or msgid. A
            // second msgid before any msgstr does not, and is reported below.
            if ((cur.hasStr || (keyword == "msgctxt" && (cur.hasCtxt || cur.hasId))) && !finish()) return false;
        }
        // Must follow the finish above, which clears cur; set earlier, the new entry's first line
        // would be lost.
        if (!cur.any) cur.line = lineNo;
        cur.any = true;
        if (keyword == "msgctxt") {
            cur.hasCtxt = true;
            cur.ctxtLine = lineNo;
            target = &cur.ctxt;
        } else if (keyword == "msgid") {
            if (cur.hasId) {
                why = At(lineNo, "a second msgid in one entry");
                return false;
            }
            cur.hasId = true;
            target = &cur.id;
        } else if (keyword == "msgstr") {
            // A msgstr must follow a msgid and may come once, so the order within an entry is
            // fixed.
            if (!cur.hasId || cur.hasStr) {
                why = At(lineNo, "msgstr without its msgid");
                return false;
            }
            cur.hasStr = true;
            target = &cur.str;
        } else if (HasPrefix(keyword, "msgid_plural") || HasPrefix(keyword, "msgstr[")) {
            why = At(lineNo, "plural forms have no place in a string table");
            return false;
        } else {
            why = At(lineNo, "'" + keyword + "' is not a PO keyword");
            return false;
        }
        std::string strWhy;
        if (!PoUnquote(rest, *target, strWhy)) {
            why = At(lineNo, strWhy);
            return false;
        }
        // From here on, lines that hold just a quoted string extend this field, until another
        // keyword or the end of the entry.
        last = target;
    }
    // Closes an entry that runs up to the end of the input without a blank line after it;
    // otherwise cur is empty and this does nothing.
    if (!finish()) return false;
    return CheckEntries(entries, why);
}

}  // namespace vantstr
