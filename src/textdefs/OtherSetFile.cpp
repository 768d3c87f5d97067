// OtherSetFile.cpp: COtherSetFile, resource-ID definition files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "textdefs/TextDefsText.h"
#include "textdefs/VantTextDefs.h"

namespace {

constexpr size_t kPathSize = 128;     // the path buffer and m_szLastFile
constexpr size_t kInsertText = 100;   // Insertlist keeps 99 characters
constexpr size_t kNumberText = 10;    // characters of a start number
constexpr const char* kEnum = "enum";
constexpr size_t kEnumLen = 4;

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// A path as the class builds it: the argument when it names a folder, else
// the argument in the current directory. False when it does not fit.
bool BuildPath(const char* szFile, char (&out)[kPathSize])
{
    std::string file = textdefs::HostPath(szFile);
    if (file.find('\\') != std::string::npos) return textdefs::CopyFits(out, kPathSize, file.c_str());
    std::string cwd;
    if (!textdefs::CurrentDirectory(cwd)) return false;
    return textdefs::FormatFits(out, kPathSize, "%s\\%s", cwd.c_str(), file.c_str());
}

// A text without the tabs and spaces that the reader drops.
std::string Blankless(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t') out += c;
    }
    return out;
}

// Text of a host-given name or comment as a record keeps it: as the reader
// would read it back, without tabs and spaces, up to a line break, at most
// 99 characters.
void CopyInsertText(char* dst, const char* src)
{
    std::string text = src ? src : "";
    text.resize(std::strcspn(text.c_str(), "\r\n"));
    textdefs::CopyCut(dst, kInsertText, Blankless(text).c_str());
}

// The start text a section's first entry carries for a number that has no
// text of its own.
std::string HexStart(DWORD dwStart)
{
    char text[16];
    std::snprintf(text, sizeof text, "=0x%04X", static_cast<unsigned>(dwStart & 0xFFFFu));
    return text;
}

// Where the reader ends an entry line's name and begins its comment: the
// name before the first ',' (in a line without one, before "//" or the line
// feed); the comment three characters after the first ",/", or after "//"
// in a line without ','.
struct EntryParts {
    size_t nameLen;
    const char* comment;
};

EntryParts SplitEntry(const char* line)
{
    const char* comma = std::strchr(line, ',');
    const char* slashes = std::strstr(line, "//");
    EntryParts e{comma ? static_cast<size_t>(comma - line)
                       : (slashes ? static_cast<size_t>(slashes - line) : std::strcspn(line, "\n")),
                 ""};
    if (comma) {
        for (const char* p = comma; (p = std::strchr(p, ',')) != nullptr; ++p) {
            if (p[1] == '/') {
                e.comment = p[2] ? p + 3 : p + 2;
                break;
            }
        }
    } else if (slashes) {
        e.comment = slashes + 2;
    }
    return e;
}

// The line the writer gives an entry, line feed included: its name, a ','
// unless it is its section's last, and "\t\t//" and its comment when it has
// one.
std::string EntryText(const char* szName, const char* szComment, bool bLast)
{
    std::string line = szName;
    if (!bLast) line += ',';
    if (szComment[0]) {
        line.append("\t\t//").append(szComment);
        if (line.back() != '\n') line += '\n';
    } else {
        line += '\n';
    }
    return line;
}

// Whether a written text loads: at most 1024 lines, each within 127 bytes
// once tabs and spaces are dropped, and no byte 255, which would end it.
bool TextLoads(const std::string& text)
{
    int lines = 0;
    size_t bytes = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (c == '\xff' || ++bytes > static_cast<size_t>(COtherSetFile::kLineSize - 1)) return false;
        if (c == '\n') {
            bytes = 0;
            if (++lines > COtherSetFile::kLines) return false;
        }
    }
    return true;
}

// The value of a string of hexadecimal digits, each replaced in place by its
// value; all bits set for an odd count or another character.
unsigned int HexValue(char* szHex)
{
    const size_t n = std::strlen(szHex);
    VANT_FAIL_IF(n % 2 != 0, 0xFFFFFFFFu);
    unsigned int value = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = szHex[i];
        char digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<char>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<char>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<char>(c - 'a' + 10);
        } else {
            return 0xFFFFFFFFu;
        }
        szHex[i] = digit;
        value = value * 16u + static_cast<unsigned int>(digit);
    }
    return value;
}

// The start number of a section's first entry line: the text after the
// first "=" (or after the first character) up to ',' (or the comment or the
// line's end), at most 10 characters, less its "0x"; low 16 bits.
DWORD StartNumber(const char* szLine)
{
    const char* eq = std::strchr(szLine, '=');
    const char* s = eq ? eq + 1 : (szLine[0] ? szLine + 1 : szLine);
    size_t len = std::strcspn(s, ",/\n");
    if (len > kNumberText) len = kNumberText;
    char digits[kNumberText + 1] = {};
    if (len > 2) std::memcpy(digits, s + 2, len - 2);
    return HexValue(digits) & 0xFFFFu;
}

// Whether an entry, written as its section's last entry or as another,
// reads back as the same entry: within the reader's 127 bytes, without a
// byte 255, not taken for a blank or comment line, nor for the end or the
// beginning of a section, and with the same name and comment.
bool EntryReadsBack(const char* szName, const char* szComment, bool bLast)
{
    const std::string line = Blankless(EntryText(szName, szComment, bLast));
    VANT_FAIL_IF(line.size() > static_cast<size_t>(COtherSetFile::kLineSize - 1), false);
    VANT_FAIL_IF(line.find('\xff') != std::string::npos, false);
    VANT_FAIL_IF(line[0] == '\n' || line[0] == '/' || line[1] == '/', false);
    VANT_FAIL_IF(StartsWith(line.c_str(), "};") || StartsWith(line.c_str(), kEnum), false);
    const EntryParts e = SplitEntry(line.c_str());
    std::string comment = Blankless(szComment);
    if (!comment.empty() && comment.back() != '\n') comment += '\n';
    return line.substr(0, e.nameLen) == Blankless(szName) && comment == e.comment;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
COtherSetFile::COtherSetFile() : m_pszFileName(nullptr)
{
    Clear();
    Build();
}

COtherSetFile::COtherSetFile(const COtherSetFile& other) : m_pszFileName(nullptr)
{
    Clear();
    Build();
    CopyFrom(other);
}

COtherSetFile& COtherSetFile::operator=(const COtherSetFile& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

COtherSetFile::~COtherSetFile()
{
    if (m_bBuilt) Relace();
    m_bBuilt = 0;
}

// Copies every table and count; the path buffer stays this object's own and
// receives the other's text, so each object releases only its own buffer.
void COtherSetFile::CopyFrom(const COtherSetFile& other)
{
    std::memcpy(m_IDList, other.m_IDList, sizeof m_IDList);
    std::memcpy(m_nListBound, other.m_nListBound, sizeof m_nListBound);
    std::memcpy(m_szFileLine, other.m_szFileLine, sizeof m_szFileLine);
    std::memcpy(m_szDataLine, other.m_szDataLine, sizeof m_szDataLine);
    std::memcpy(m_szSectionName, other.m_szSectionName, sizeof m_szSectionName);
    std::memcpy(m_szLastFile, other.m_szLastFile, sizeof m_szLastFile);
    m_nIDCount = other.m_nIDCount;
    m_nFileLineCount = other.m_nFileLineCount;
    m_nBoundCount = other.m_nBoundCount;
    m_nLoadCount = other.m_nLoadCount;
    m_nDataLineCount = other.m_nDataLineCount;
    m_nSectionFirst = other.m_nSectionFirst;
    m_nSectionLast = other.m_nSectionLast;
    m_bNewFile = other.m_bNewFile;
    std::memcpy(m_szStartText, other.m_szStartText, sizeof m_szStartText);
    if (m_pszFileName && other.m_pszFileName) std::memcpy(m_pszFileName, other.m_pszFileName, kPathSize);
}

void COtherSetFile::Clear()
{
    std::memset(m_IDList, 0, sizeof m_IDList);
    std::memset(m_nListBound, 0, sizeof m_nListBound);
    std::memset(m_szFileLine, 0, sizeof m_szFileLine);
    std::memset(m_szDataLine, 0, sizeof m_szDataLine);
    std::memset(m_szSectionName, 0, sizeof m_szSectionName);
    std::memset(m_szLastFile, 0, sizeof m_szLastFile);
    m_nIDCount = 0;
    m_nFileLineCount = 0;
    m_nBoundCount = 1;
    m_nLoadCount = -1;
    m_nDataLineCount = 0;
    m_nSectionFirst = 0;
    m_nSectionLast = 0;
    m_bBuilt = 0;
    m_bNewFile = 0;
    std::memset(m_szStartText, 0, sizeof m_szStartText);
}

void COtherSetFile::Build()
{
    if (m_bBuilt) return;
    m_pszFileName = new (std::nothrow) char[kPathSize];
    if (!m_pszFileName) return;
    m_pszFileName[0] = 0;
    m_bBuilt = 1;
}

void COtherSetFile::Relace()
{
    delete[] m_pszFileName;
    m_pszFileName = nullptr;
    m_bBuilt = 0;
}

// ---------------------------------------------------------------- loading
int COtherSetFile::LoadResIDBySectionName(const char* szFile, const char* szSection)
{
    VANT_FAIL_IF(!szFile || !szSection, 0);
    char tag[kLineSize];
    VANT_FAIL_IF(!textdefs::FormatFits(tag, sizeof tag, "%s%s", kEnum, szSection), 0);
    char path[kPathSize];
    VANT_FAIL_IF(!BuildPath(szFile, path), 0);

    // A load that fails leaves the object as it was: the held lines of the
    // earlier file above all, which a later save writes.
    struct Kept {
        char szLastFile[kPathSize];
        char szPathBuffer[kPathSize];
        int32_t nFileLineCount, nDataLineCount, nSectionFirst, nSectionLast, bNewFile;
    } kept;
    std::memcpy(kept.szLastFile, m_szLastFile, kPathSize);
    std::memcpy(kept.szPathBuffer, m_pszFileName ? m_pszFileName : "", m_pszFileName ? kPathSize : 1);
    kept.nFileLineCount = m_nFileLineCount;
    kept.nDataLineCount = m_nDataLineCount;
    kept.nSectionFirst = m_nSectionFirst;
    kept.nSectionLast = m_nSectionLast;
    kept.bNewFile = m_bNewFile;
    std::unique_ptr<char[]> keptLines;
    auto fail = [&]() {
        std::memcpy(m_szLastFile, kept.szLastFile, kPathSize);
        if (m_pszFileName) std::memcpy(m_pszFileName, kept.szPathBuffer, kPathSize);
        m_nFileLineCount = kept.nFileLineCount;
        m_nDataLineCount = kept.nDataLineCount;
        m_nSectionFirst = kept.nSectionFirst;
        m_nSectionLast = kept.nSectionLast;
        m_bNewFile = kept.bNewFile;
        if (keptLines) std::memcpy(m_szDataLine, keptLines.get(), sizeof m_szDataLine);
        return 0;
    };

    if (std::strcmp(path, m_szLastFile) != 0) m_bNewFile = 1;
    std::memcpy(m_szLastFile, path, sizeof path);

    if (m_bNewFile) {
        keptLines.reset(new (std::nothrow) char[sizeof m_szDataLine]);
        if (!keptLines) return fail();
        std::memcpy(keptLines.get(), m_szDataLine, sizeof m_szDataLine);
        std::memset(m_szDataLine, 0, sizeof m_szDataLine);
        m_nDataLineCount = 0;
        if (!bGetDataOfFile(path) || !bSetNumOfList(tag)) return fail();
        SetTheTrueFile();
        ++m_nLoadCount;
        m_bNewFile = 0;
        return 1;
    }
    if (m_nLoadCount < 0 || !bSetNumOfList(tag)) return fail();
    SetTheTrueFile();
    ++m_nLoadCount;
    return 1;
}

int COtherSetFile::bGetDataOfFile(const char* szPath)
{
    VANT_FAIL_IF(!szPath || !m_pszFileName, 0);
    VANT_FAIL_IF(!textdefs::CopyFits(m_pszFileName, kPathSize, szPath), 0);
    FILE* fp = Plat_fopen(m_pszFileName, "r");
    if (!fp) {
        const std::string existing = textdefs::CaseBlindPath(m_pszFileName);
        if (existing != m_pszFileName) fp = Plat_fopen(existing.c_str(), "r");
    }
    VANT_FAIL_IF(!fp, 0);

    // Lines with their line feed; blanks (and zero bytes, which a table row
    // cannot hold) dropped. A whole line beyond the tables, too long or one
    // too many, refuses the file; bytes after the last line feed are ignored.
    bool fits = true, overflow = false;
    int nLines = 0, nPos = 0;
    for (int c; (c = std::getc(fp)) != EOF && c != 255;) {
        if (!bCheckfile(static_cast<char>(c)) || c == 0) continue;
        if (overflow || nLines >= kLines || nPos >= kLineSize - 1) {
            overflow = true;
            if (c == '\n') {
                fits = false;
                break;
            }
            continue;
        }
        m_szFileLine[nLines][nPos++] = static_cast<char>(c);
        if (c == '\n') {
            m_szFileLine[nLines][nPos] = 0;
            ++nLines;
            nPos = 0;
        }
    }
    std::fclose(fp);

    m_nFileLineCount = fits ? nLines : 0;
    m_nDataLineCount = 0;
    for (int i = 0; i < m_nFileLineCount; ++i) {
        const char* line = m_szFileLine[i];
        if (line[0] == '\n' || line[0] == '/' || line[1] == '/' || line[1] == 0) continue;
        std::memcpy(m_szDataLine[m_nDataLineCount++], line, kLineSize);
    }
    const int nUsed = nLines < kLines ? nLines + 1 : kLines;  // the partial last line too
    std::memset(m_szFileLine, 0, static_cast<size_t>(nUsed) * kLineSize);
    return fits ? 1 : 0;
}

int COtherSetFile::bSetNumOfList(const char* szTag)
{
    int nEnum = -1;
    for (int i = 0; i < m_nDataLineCount; ++i) {
        if (streql(m_szDataLine[i], szTag) == 0) {
            nEnum = i;
            break;
        }
    }
    if (nEnum < 0) {
        m_nSectionFirst = m_nSectionLast;
        return 0;
    }
    int nEnd = -1;
    for (int i = nEnum; i < m_nDataLineCount; ++i) {
        if (streql(m_szDataLine[i], "};") == 0) {
            nEnd = i;
            break;
        }
    }
    VANT_FAIL_IF(nEnd < 0, 0);
    int nEntries = nEnd - nEnum - 2;
    if (nEntries < 0) nEntries = 0;
    // Room for the pair and the record count after it; room for the records.
    VANT_FAIL_IF(m_nBoundCount + 2 >= kBounds, 0);
    VANT_FAIL_IF(m_nIDCount + nEntries > kRecords, 0);

    m_nSectionFirst = nEnum + 2;
    m_nSectionLast = nEnd - 1;
    for (int v : {m_nSectionFirst, m_nSectionLast}) {
        m_nListBound[m_nBoundCount] = v;
        std::memcpy(m_szSectionName[m_nBoundCount], szTag, std::strlen(szTag) + 1);
        ++m_nBoundCount;
    }
    return 1;
}

void COtherSetFile::SetTheTrueFile()
{
    const int nEnum = m_nSectionFirst - 2, nEnd = m_nSectionLast + 1;
    int n = m_nSectionLast - m_nSectionFirst + 1;
    if (n < 0) n = 0;

    const DWORD dwStart = n > 0 ? StartNumber(m_szDataLine[m_nSectionFirst]) : 0;
    for (int k = 0; k < n; ++k) {
        const char* line = m_szDataLine[m_nSectionFirst + k];
        SResIDRecord& r = m_IDList[m_nIDCount + k];
        const EntryParts e = SplitEntry(line);
        std::memcpy(r.szIDName, line, e.nameLen);
        r.szIDName[e.nameLen] = 0;
        textdefs::CopyCut(r.szIDComment, sizeof r.szIDComment, e.comment);
        r.dwIDNum = dwStart + static_cast<DWORD>(k);
    }
    m_nIDCount += n;
    m_nListBound[m_nBoundCount] = m_nIDCount;

    // Take the section, its "enum" line to its "};" line, out of the lines.
    const int nGone = nEnd - nEnum + 1;
    std::memmove(m_szDataLine[nEnum], m_szDataLine[nEnd + 1],
                 static_cast<size_t>(kLines - nEnd - 1) * kLineSize);
    std::memset(m_szDataLine[kLines - nGone], 0, static_cast<size_t>(nGone) * kLineSize);
    m_nDataLineCount -= nGone;
}

// ---------------------------------------------------------------- queries
DWORD COtherSetFile::GetIDNumByIDName(const char* szName)
{
    VANT_FAIL_IF(!szName, VANT_NONE);
    for (int i = 0; i < m_nIDCount; ++i) {
        if (std::strcmp(m_IDList[i].szIDName, szName) == 0) return m_IDList[i].dwIDNum;
    }
    return VANT_NONE;
}

int COtherSetFile::bIsRepeated(const char* szName)
{
    if (!szName) szName = "";
    for (const SResIDRecord& r : m_IDList) {
        if (std::strcmp(r.szIDName, szName) == 0) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- editing
int COtherSetFile::SectionCount(int nSection) const
{
    const int b = 1 + 2 * nSection;
    const int n = m_nListBound[b + 1] - m_nListBound[b] + 1;
    return n < 0 ? 0 : n;
}

int COtherSetFile::SectionStart(int nSection) const
{
    int start = 0;
    for (int j = 0; j < nSection; ++j) start += SectionCount(j);
    return start;
}

void COtherSetFile::RenumberSection(int nSection, DWORD dwStart)
{
    const int start = SectionStart(nSection), n = SectionCount(nSection);
    for (int k = 0; k < n && start + k < kRecords; ++k) m_IDList[start + k].dwIDNum = dwStart + static_cast<DWORD>(k);
}

void COtherSetFile::Insertlist(int nPos, int nSection, const char* szName, const char* szComment)
try {
    const int nSections = (m_nBoundCount - 1) / 2;
    VANT_FAIL_IF_VOID(nSection < 0 || nSection >= nSections || m_nIDCount >= kRecords);
    const int n = SectionCount(nSection), start = SectionStart(nSection);
    VANT_FAIL_IF_VOID(nPos < 0 || nPos > n || start + n > m_nIDCount);

    char comment[kInsertText];
    char text[kInsertText];
    CopyInsertText(text, szName);
    CopyInsertText(comment, szComment);
    std::string name = text;
    const bool bLast = nPos == n;

    // A new first entry carries the section's start number: its own "=...",
    // else the one of the entry it goes before (which gives it up), else the
    // one the section kept when it was emptied.
    std::string oldFirst = n > 0 ? m_IDList[start].szIDName : "";
    if (nPos == 0) {
        const size_t eq = oldFirst.find('=');
        if (name.find('=') == std::string::npos) {
            name += n == 0 ? (m_szStartText[nSection][0] ? std::string(m_szStartText[nSection]) : HexStart(0))
                           : (eq != std::string::npos ? oldFirst.substr(eq) : HexStart(m_IDList[start].dwIDNum));
        }
        if (eq != std::string::npos) oldFirst.resize(eq);
        VANT_FAIL_IF_VOID(n > 0 && !EntryReadsBack(oldFirst.c_str(), m_IDList[start].szIDComment, n == 1));
    }
    // Every line the edit changes must read back: the new entry's, the old
    // first's, and the old last's, which gains a ','.
    VANT_FAIL_IF_VOID(name.size() >= sizeof(SResIDRecord::szIDName) || !EntryReadsBack(name.c_str(), comment, bLast));
    if (bLast && n > 0) {
        const SResIDRecord& last = m_IDList[start + n - 1];
        VANT_FAIL_IF_VOID(!EntryReadsBack(last.szIDName, last.szIDComment, false));
    }
    const DWORD dwStart = nPos == 0 ? StartNumber(Blankless(EntryText(name.c_str(), "", false)).c_str())
                                    : m_IDList[start].dwIDNum;

    const int t = start + nPos;
    std::memmove(&m_IDList[t + 1], &m_IDList[t], static_cast<size_t>(m_nIDCount - t) * sizeof(SResIDRecord));
    SResIDRecord& r = m_IDList[t];
    std::memcpy(r.szIDName, name.c_str(), name.size() + 1);
    std::memcpy(r.szIDComment, comment, sizeof comment);
    if (nPos == 0 && n > 0) std::memcpy(m_IDList[t + 1].szIDName, oldFirst.c_str(), oldFirst.size() + 1);
    m_szStartText[nSection][0] = 0;

    const int b = 1 + 2 * nSection;
    m_nListBound[b + 1] = m_nListBound[b] + n;  // n + 1 entries
    ++m_nIDCount;
    m_nListBound[m_nBoundCount] = m_nIDCount;
    RenumberSection(nSection, dwStart);
} catch (const std::bad_alloc&) {
    // Out of memory before anything changed: the edit is ignored.
}

void COtherSetFile::DelList(int nPos, int nSection)
try {
    const int nSections = (m_nBoundCount - 1) / 2;
    VANT_FAIL_IF_VOID(nSection < 0 || nSection >= nSections);
    const int n = SectionCount(nSection), start = SectionStart(nSection);
    VANT_FAIL_IF_VOID(nPos < 0 || nPos >= n || start + n > m_nIDCount);

    const int t = start + nPos;
    const std::string gone = m_IDList[t].szIDName;
    const size_t eq = gone.find('=');
    const std::string startText = eq != std::string::npos ? gone.substr(eq) : HexStart(m_IDList[t].dwIDNum);
    std::string next;  // the new first entry's name
    DWORD dwStart = m_IDList[start].dwIDNum;
    if (n == 1) {
        // The emptied section keeps its start number for the next insertion.
        textdefs::CopyCut(m_szStartText[nSection], kLineSize, startText.c_str());
    } else if (nPos == 0) {
        // The next entry becomes the first and takes the start number over.
        const SResIDRecord& r = m_IDList[t + 1];
        next = r.szIDName;
        if (next.find('=') == std::string::npos) next += startText;
        VANT_FAIL_IF_VOID(next.size() >= sizeof r.szIDName || !EntryReadsBack(next.c_str(), r.szIDComment, n == 2));
        dwStart = StartNumber(Blankless(EntryText(next.c_str(), "", false)).c_str());
    } else if (nPos == n - 1) {
        // The entry before becomes the last and loses its ','.
        const SResIDRecord& r = m_IDList[t - 1];
        VANT_FAIL_IF_VOID(!EntryReadsBack(r.szIDName, r.szIDComment, true));
    }

    std::memmove(&m_IDList[t], &m_IDList[t + 1], static_cast<size_t>(m_nIDCount - t - 1) * sizeof(SResIDRecord));
    std::memset(&m_IDList[m_nIDCount - 1], 0, sizeof(SResIDRecord));
    if (!next.empty()) std::memcpy(m_IDList[t].szIDName, next.c_str(), next.size() + 1);

    const int b = 1 + 2 * nSection;
    m_nListBound[b + 1] = m_nListBound[b] + n - 2;  // n - 1 entries
    --m_nIDCount;
    m_nListBound[m_nBoundCount] = m_nIDCount;
    RenumberSection(nSection, dwStart);
} catch (const std::bad_alloc&) {
    // Out of memory before anything changed: the edit is ignored.
}

// ---------------------------------------------------------------- saving
void COtherSetFile::SaveDataOfFile(const char* szFile)
{
    try {
        WriteDefinitions(szFile);
    } catch (const std::bad_alloc&) {
        // Out of memory: nothing is written, the old file stays.
    }
}

void COtherSetFile::WriteDefinitions(const char* szFile)
{
    VANT_FAIL_IF_VOID(!szFile);
    char path[kPathSize];
    VANT_FAIL_IF_VOID(!BuildPath(szFile, path));

    std::string text;
    text.reserve(4096);
    for (int i = 0; i < kLines && m_szDataLine[i][0]; ++i) {
        const char* line = m_szDataLine[i];
        switch (nKeyChar(line)) {
        case 3: text.append("#pragma ").append(line + 7).append("\n\n"); break;
        case 2: text.append("enum ").append(line + kEnumLen).append("\n\n"); break;
        default: text.append(line).append("\n\t"); break;
        }
    }

    // Comments read back as they were: after "//", ending with their line
    // feed; an entry without comment ends its line at once.
    int record = 0;
    for (int b = 1; b + 1 < m_nBoundCount; b += 2) {
        text.append("enum ").append(m_szSectionName[b] + kEnumLen).append("\n{\n\t");
        int n = SectionCount(b / 2);
        if (n > m_nIDCount - record) n = m_nIDCount - record;
        for (int k = 0; k < n; ++k, ++record) {
            const SResIDRecord& r = m_IDList[record];
            const bool bLast = k + 1 == n;
            text.append(EntryText(r.szIDName, r.szIDComment, bLast)).append(bLast ? "\n" : "\n\n\t");
        }
        text.append("};\n\n");
    }
    // Nothing is written that would not load again.
    VANT_FAIL_IF_VOID(text.size() > static_cast<size_t>(kMaxText) || !TextLoads(text));

    // A text file: its lines end as text mode ends them.
    const std::string bytes = Plat_TextModeBytes(text);
    PlatAtomicFile out;
    if (out.Open(textdefs::CaseBlindPath(path).c_str()) && out.Write(bytes.data(), bytes.size())) out.Commit();
}

// ---------------------------------------------------------------- small tests
unsigned int COtherSetFile::TransData(char* szHex) { return HexValue(szHex); }

int COtherSetFile::nKeyChar(const char* szLine)
{
    if (StartsWith(szLine, "#include")) return 1;
    if (StartsWith(szLine, kEnum)) return 2;
    if (StartsWith(szLine, "#pragma")) return 3;
    return 0;
}

int COtherSetFile::streql(const char* szA, const char* szB)
{
    size_t i = 0;
    while (szA[i] && szB[i] && szA[i] == szB[i]) ++i;
    if (!szA[i] && !szB[i]) return 1;
    if (!szB[i]) return 0;
    if (!szA[i]) return static_cast<unsigned char>(szB[i]) < 128 ? 1 : -1;
    return 100;
}

int COtherSetFile::bCheckfile(char c) { return (c == '\t' || c == ' ') ? 0 : 1; }

int COtherSetFile::bIsroad(const char* szText) { return std::strchr(szText, '\\') ? 1 : 0; }

void COtherSetFile::Arrangenumofdata()
{
    for (int step = 0; step < m_nBoundCount / 2; ++step) {
        const int i = 2 * step;
        if (i + 3 >= kBounds) break;
        if (m_nListBound[i] > m_nListBound[i + 2]) {
            std::swap(m_nListBound[i], m_nListBound[i + 2]);
            std::swap(m_nListBound[i + 1], m_nListBound[i + 3]);
        }
    }
}
