// PlatProfile.cpp: profile (INI) files, read and edited line by line.
#include "platform/PlatProfile.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PlatFile.h"

namespace {

typedef std::string_view Text;

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// The blanks dropped around names and values; a CR before the LF is one too.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

Text Trim(Text s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Names compare with ASCII letters folded, as Windows compares profile names.
bool SameName(Text a, Text b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ValidSection(const char* s)
{
    return s && *s && !HasLineBreak(s) && !std::strchr(s, ']');
}

bool ValidKey(const char* s)
{
    if (!s || !*s || HasLineBreak(s) || std::strchr(s, '=')) return false;
    if (*s == ';' || *s == '#' || *s == '[') return false;
    return !IsBlank(s[0]) && !IsBlank(s[std::strlen(s) - 1]);
}

// Where one key of one section sits in a file's bytes. Lines end at LF; the
// bytes of a line (a zero byte included) are kept as they are. A line is a
// section header when it starts with '[' and holds a ']' (an unclosed "[x"
// opens nothing); any other line holding '=' is a key. The first section of
// the name answers, and in it the first key of the name.
struct Place {
    bool bSection = false;   // the section is in the file
    size_t sectionBegin = 0; // its header line
    size_t sectionEnd = 0;   // the line after its last one (next header or the end)
    size_t addAt = 0;        // the line after its last key line (or after the header)
    bool bKey = false;       // the key is in the section
    size_t lineBegin = 0, lineEnd = 0;    // the key's line, its line end included
    size_t valueBegin = 0, valueEnd = 0;  // its value, without the blanks around it
    // The file's line end: that of its first line; text mode's in a file of
    // one line, as the system's profile functions write.
    const char* eol = Plat_TextLineEnd();
};

Place Find(Text file, Text section, Text key)
{
    Place at;
    const size_t firstLf = file.find('\n');
    if (firstLf != Text::npos) at.eol = firstLf > 0 && file[firstLf - 1] == '\r' ? "\r\n" : "\n";
    // A UTF-8 byte-order mark is no part of the first line.
    size_t pos = file.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    bool inSection = false;
    while (pos < file.size()) {
        size_t lf = file.find('\n', pos);
        const size_t next = lf == Text::npos ? file.size() : lf + 1;
        const Text line = file.substr(pos, (lf == Text::npos ? file.size() : lf) - pos);
        const Text body = Trim(line);
        const size_t close = body.find(']');
        if (!body.empty() && body[0] == '[' && close != Text::npos) {
            if (inSection) break;  // the section ends at the next header
            if (SameName(Trim(body.substr(1, close - 1)), section)) {
                at.bSection = inSection = true;
                at.sectionBegin = pos;
                at.addAt = next;
            }
        } else if (inSection) {
            const size_t eq = line.find('=');
            if (eq != Text::npos) {
                at.addAt = next;
                if (!at.bKey && SameName(Trim(line.substr(0, eq)), key)) {
                    at.bKey = true;
                    at.lineBegin = pos;
                    at.lineEnd = next;
                    const size_t valueAt = pos + eq + 1;
                    const Text value = Trim(line.substr(eq + 1));
                    at.valueBegin = value.empty() ? valueAt : static_cast<size_t>(value.data() - file.data());
                    at.valueEnd = at.valueBegin + value.size();
                }
            }
        }
        pos = next;
    }
    at.sectionEnd = inSection ? pos : file.size();
    return at;
}

// The file's bytes; a missing file is an empty profile, while a file that
// exists but cannot be read (or a folder) fails.
bool LoadProfile(const char* szFile, std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!Plat_ReadWholeFile(szFile, bytes)) return !Plat_FileExists(szFile) && !Plat_IsDirectory(szFile);
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The edit of one write, made on the file's bytes. False when nothing changes.
bool Edit(std::string& text, Text section, const char* szKey, const char* szValue)
{
    const Place at = Find(text, section, szKey ? Trim(szKey) : Text());
    if (!szKey) {  // the whole section
        if (!at.bSection) return false;
        text.erase(at.sectionBegin, at.sectionEnd - at.sectionBegin);
        return true;
    }
    if (!szValue) {  // the key
        if (!at.bKey) return false;
        text.erase(at.lineBegin, at.lineEnd - at.lineBegin);
        return true;
    }
    if (at.bKey) {
        if (Text(text).substr(at.valueBegin, at.valueEnd - at.valueBegin) == szValue) return false;
        text.replace(at.valueBegin, at.valueEnd - at.valueBegin, szValue);
        return true;
    }
    // Every added line ends with the file's line end; a last line without one
    // gets it first.
    std::string add;
    size_t where = at.bSection ? at.addAt : text.size();
    if (where > 0 && text[where - 1] != '\n') add = at.eol;
    if (!at.bSection) add.append("[").append(section).append("]").append(at.eol);
    add.append(szKey).append("=").append(szValue).append(at.eol);
    text.insert(where, add);
    return true;
}

}  // namespace

uint32_t Plat_GetProfileString(const char* szSection, const char* szKey, const char* szDefault,
                               char* szBuffer, uint32_t nSize, const char* szFile)
{
    if (!szBuffer || nSize == 0) return 0;
    Text value = szDefault ? szDefault : "";
    std::string text;
    try {
        if (szSection && *szSection && szKey && szFile && LoadProfile(szFile, text)) {
            const Place at = Find(text, Trim(szSection), Trim(szKey));
            if (at.bKey) {
                value = Text(text).substr(at.valueBegin, at.valueEnd - at.valueBegin);
                value = value.substr(0, value.find('\0'));  // the text a caller can see
            }
        }
    } catch (...) {
        // The file did not fit in memory: answer with the default.
    }
    size_t n = value.size();
    if (n > nSize - 1) n = nSize - 1;
    std::memmove(szBuffer, value.data(), n);
    szBuffer[n] = 0;
    return static_cast<uint32_t>(n);
}

bool Plat_IsWritableProfileEntry(const char* szSection, const char* szKey, const char* szValue)
{
    if (!ValidSection(szSection)) return false;
    if (szKey && !ValidKey(szKey)) return false;
    return !(szKey && szValue && HasLineBreak(szValue));
}

bool Plat_WriteProfileString(const char* szSection, const char* szKey, const char* szValue,
                             const char* szFile)
{
    if (!szFile || !*szFile || !Plat_IsWritableProfileEntry(szSection, szKey, szValue)) return false;
    std::string text;
    try {
        if (!LoadProfile(szFile, text)) return false;
        if (!Edit(text, Trim(szSection), szKey, szValue)) return true;  // the file holds it already
    } catch (...) {
        return false;
    }
    PlatAtomicFile out;
    return out.Open(szFile) && out.Write(text.data(), text.size()) && out.Commit();
}
