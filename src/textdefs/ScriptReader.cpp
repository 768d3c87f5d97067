// ScriptReader.cpp: ScriptReader, NPC scripts of tagged lines.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatTextStream.h"
#include "textdefs/TextDefsText.h"
#include "textdefs/VantTextDefs.h"

namespace {

constexpr size_t kText = ScriptReader::kLineSize;
constexpr size_t kFolderSize = 128;
constexpr const char* kScriptFolder = "Local\\Script\\";
constexpr const char* kScriptPattern = "*.txt";

enum LineKind { kOther = 0, kFunction = 1, kStatement = 2, kParam = 3 };

// The marker of each kind of line and the length the reader skips.
struct Marker {
    const char* word;
    size_t length;
    size_t skip;
};
constexpr Marker kMarkers[] = {{"", 0, 0}, {"Flag", 4, 5}, {"Statement", 9, 10}, {"Param", 5, 6}};

// The kind of a line of len characters (the markers differ in their first
// letter; each compare has a fixed length, so it needs no library call).
int Classify(const char* line, size_t len)
{
    if (len == 0) return kOther;
    switch (line[0]) {
    case 'F': return len >= 4 && std::memcmp(line, "Flag", 4) == 0 ? kFunction : kOther;
    case 'S': return len >= 9 && std::memcmp(line, "Statement", 9) == 0 ? kStatement : kOther;
    case 'P': return len >= 5 && std::memcmp(line, "Param", 5) == 0 ? kParam : kOther;
    default: return kOther;
    }
}

// The text of a tagged line of len characters: after the marker's length,
// up to the first '>' (excluded); without one, the rest of the line with its
// line feed. Returns the text's length.
size_t TagText(const char* line, size_t len, int nKind, char* out)
{
    out[0] = 0;
    if (nKind < kFunction || nKind > kParam) return 0;
    const size_t skip = kMarkers[nKind].skip;
    if (len <= skip) return 0;
    const char* s = line + skip;
    const void* close = std::memchr(s, '>', len - skip);
    const size_t n = close ? static_cast<size_t>(static_cast<const char*>(close) - s) : len - skip;
    std::memcpy(out, s, n);
    out[n] = 0;
    return n;
}

// A field's text up to its terminator or the field's end.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// The last component of a host path, cut to an NPC name's 63 characters.
std::string NpcNameOf(const char* szPath)
{
    std::string path = textdefs::HostPath(szPath);
    size_t cut = path.find_last_of('\\');
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.size() >= static_cast<size_t>(ScriptReader::kNameSize)) name.resize(ScriptReader::kNameSize - 1);
    return name;
}

// The script file of a path: the path itself when it ends in ".txt" (in any
// case), else the path followed by ".txt".
std::string ScriptFileOf(const char* szPath)
{
    std::string path = textdefs::HostPath(szPath);
    const size_t n = path.size();
    const bool hasExt = n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 't' &&
                        (path[n - 2] | 0x20) == 'x' && (path[n - 1] | 0x20) == 't';
    return hasExt ? path : path + ".txt";
}

// Fills one statement's parameters from a parameter text: every comma ends a
// parameter, the text's last character ends the last one (so a trailing
// comma adds no empty parameter). New elements come from `block`.
bool AddParams(CWendleList<_Param>& list, void*& block, const char* szText, size_t len)
{
    for (size_t start = 0; start < len;) {
        const void* comma = std::memchr(szText + start, ',', len - start);
        const size_t end = comma ? static_cast<size_t>(static_cast<const char*>(comma) - szText) : len;
        auto* e = list.AddNewTailFrom(block);
        if (!e) return false;
        std::memcpy(e->data.szParam, szText + start, end - start);
        e->data.szParam[end - start] = 0;
        start = end + 1;
    }
    return true;
}

// The text of a tagged line read in place: `line` holds the line's len
// characters, of which the last is its line feed unless `lfKept` is false (a
// zero byte cut the line short); the byte at len - 1 of `line` may then be
// the CR of CR LF, which reads as the line feed. Gives the text and its
// length as TagText would, pointing into the line where it can and into
// `spare` only when the text ends with the line's line feed.
const char* TagTextInPlace(const char* line, size_t len, bool lfKept, int nKind, char* spare, size_t& n)
{
    const size_t skip = kMarkers[nKind].skip;
    n = 0;
    if (len <= skip) return "";
    const char* s = line + skip;
    // The line feed (or CR) at len - 1 is not a '>': searching the bytes as
    // they stand finds what a search of the copied line finds.
    if (const void* close = std::memchr(s, '>', len - skip)) {
        n = static_cast<size_t>(static_cast<const char*>(close) - s);
        return s;
    }
    n = len - skip;
    if (!lfKept) return s;
    std::memcpy(spare, s, n - 1);
    spare[n - 1] = '\n';
    return spare;
}

// Builds one NPC's function tree from the bytes of its script file; false
// when a line does not fit the line buffer or memory runs out. Lines are
// read where they stand in the file's bytes, without a copy each.
bool ParseScript(const std::vector<uint8_t>& bytes, CWendleList<_Function>& functions)
{
    if (bytes.empty()) return true;  // no lines; and no buffer to search
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    if (const void* stop = std::memchr(p, 0xFF, bytes.size())) end = static_cast<const char*>(stop);

    // Zero bytes are rare: look for them once, and per line only if needed.
    const bool mayHoldZero = std::memchr(p, 0, static_cast<size_t>(end - p)) != nullptr;
    _Function* fn = nullptr;
    _Statement* st = nullptr;
    char spare[kText];
    // Every list of the script cuts its elements from the function list's
    // blocks, one run of blocks for the whole tree.
    void*& block = functions.m_pBlock;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) break;  // a last line without line feed is not read
        // The line is the len - 1 bytes from p (without the CR of CR LF,
        // which text mode drops) and its line feed.
        const char* line = p;
        size_t len = static_cast<size_t>(lf - p) + 1;
        p = lf + 1;
        if (len >= 2 && lf[-1] == '\r') --len;
        if (len >= kText) return false;
        // A zero byte ends the line's text, as in a C string.
        bool lfKept = true;
        if (mayHoldZero && len > 1) {
            if (const void* zero = std::memchr(line, 0, len - 1)) {
                len = static_cast<size_t>(static_cast<const char*>(zero) - line);
                lfKept = false;
            }
        }

        // The markers hold no line feed or CR: the byte at len - 1 never
        // matches one, as the copied line's line feed would not.
        const int kind = Classify(line, len);
        if (kind == kOther) continue;
        size_t n = 0;
        const char* text = TagTextInPlace(line, len, lfKept, kind, spare, n);
        if (kind == kFunction) {
            auto* e = functions.AddNewTailFrom(block);
            if (!e) return false;
            fn = &e->data;
            std::memcpy(fn->szName, text, n);
            fn->szName[n] = 0;
        } else if (kind == kStatement) {
            if (!fn) continue;  // no function yet
            if (!fn->StatementList.m_pHead) fn->StatementList.InitFrom(block);
            auto* e = fn->StatementList.AddNewTailFrom(block);
            if (!e) return false;
            st = &e->data;
            std::memcpy(st->szStatement, text, n);
            st->szStatement[n] = 0;
        } else {
            if (!st) continue;  // no statement yet
            if (!st->ParamList.m_pHead) st->ParamList.InitFrom(block);
            if (!st->ParamList.m_pHead || !AddParams(st->ParamList, block, text, n)) return false;
        }
    }
    return true;
}

// Whether a text written as marker + text + ">\n" reads back as itself: it
// holds no '>' and no byte 255, a line feed only as its last character (the
// line then ends there, and the reader keeps it) and no CR before that line
// feed, and its line fits the reader's 127 bytes. A parameter holds no ','.
bool WritesBack(const std::string& text, int nKind)
{
    if (text.find_first_of(nKind == kParam ? ">\xff," : ">\xff") != std::string::npos) return false;
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) return kMarkers[nKind].skip + text.size() + 2 <= kText - 1;
    if (lf + 1 != text.size() || (lf > 0 && text[lf - 1] == '\r')) return false;
    return kMarkers[nKind].skip + text.size() <= kText - 1;
}

// Appends the parameter lines of one statement: "Param<" the parameters
// joined by "," ">". All of them stand on one line when it fits the reader's
// 127 bytes; otherwise, and after a parameter that ends with its line's line
// feed, the next ones go on a further parameter line, which the reader adds
// to the same statement. A line whose last parameter is empty gets one more
// ',', else that parameter would not read back. False when a parameter
// would not read back.
bool AppendParamLines(std::string& out, CWendleList<_Param>& params)
{
    constexpr size_t kOpen = 6, kClose = 2;  // "Param<" and ">\n"
    auto* pe = params.Begin();
    do {
        std::string line;
        bool lastEmpty = false, endsWithLf = false;
        for (bool firstOnLine = true; pe; firstOnLine = false) {
            const std::string param = FieldText(pe->data.szParam);
            if (!WritesBack(param, kParam)) return false;
            const size_t need = kOpen + line.size() + (firstOnLine ? 0 : 1) + param.size() + 1 + kClose;
            if (!firstOnLine && need > kText - 1) break;
            if (!firstOnLine) line += ',';
            line += param;
            lastEmpty = param.empty();
            endsWithLf = !param.empty() && param.back() == '\n';
            pe = pe->pNext;
            if (endsWithLf) break;
        }
        if (lastEmpty) line += ',';
        out.append("Param<").append(line).append(">\n");
    } while (pe);
    return true;
}

// The written form of one NPC's functions; false when a text would not read
// back as it is.
bool ScriptText(CWendleList<_Function>& functions, std::string& out)
{
    bool first = true;
    for (auto* fe = functions.Begin(); fe; fe = fe->pNext) {
        _Function& fn = fe->data;
        const std::string name = FieldText(fn.szName);
        if (!WritesBack(name, kFunction)) return false;
        out.append(first ? "Flag<" : "\n\nFlag<").append(name).append(">\n");
        first = false;
        for (auto* se = fn.StatementList.Begin(); se; se = se->pNext) {
            _Statement& st = se->data;
            const std::string statement = FieldText(st.szStatement);
            if (!WritesBack(statement, kStatement)) return false;
            out.append("Statement<").append(statement).append(">\n");
            if (!AppendParamLines(out, st.ParamList)) return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
ScriptReader::ScriptReader() : m_nFileCount(0)
{
    m_NpcList.Init();
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    m_szScriptFolder[0] = 0;
}

ScriptReader::ScriptReader(const ScriptReader& other)
    : m_NpcList(other.m_NpcList), m_nFileCount(other.m_nFileCount)
{
    std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
    std::memcpy(m_szScriptFolder, other.m_szScriptFolder, sizeof m_szScriptFolder);
}

ScriptReader& ScriptReader::operator=(const ScriptReader& other)
{
    if (this == &other) return *this;
    m_NpcList = other.m_NpcList;
    m_nFileCount = other.m_nFileCount;
    std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
    std::memcpy(m_szScriptFolder, other.m_szScriptFolder, sizeof m_szScriptFolder);
    return *this;
}

ScriptReader::~ScriptReader() = default;

void ScriptReader::Clear()
{
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    m_nFileCount = 0;
    m_szScriptFolder[0] = 0;
}

// ---------------------------------------------------------------- text tests
int ScriptReader::IsPath(const char* szText)
{
    return textdefs::HostPath(szText).find('\\') == std::string::npos ? 1 : 0;
}

char* ScriptReader::GetNameOfTaileFile(const char* szPath)
{
    char* out = new (std::nothrow) char[kText];
    if (!out) return nullptr;
    std::string path = textdefs::HostPath(szPath);
    size_t cut = path.find_last_of('\\');
    textdefs::CopyCut(out, kText, cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1);
    return out;
}

int ScriptReader::KeyChar(const char* szLine) { return szLine ? Classify(szLine, std::strlen(szLine)) : 0; }

char* ScriptReader::SetKeyChar(const char* szLine, int nKind)
{
    char* out = new (std::nothrow) char[kText];
    if (!out) return nullptr;
    char line[kText];
    textdefs::CopyCut(line, kText, szLine);
    TagText(line, std::strlen(line), nKind, out);
    return out;
}

// ---------------------------------------------------------------- loading
int ScriptReader::LoadAllScriptFile(const char* szFolder)
{
    VANT_FAIL_IF(m_nFileCount != 0, 0);
    std::string folder = textdefs::HostPath(szFolder), prefix;
    if (folder.empty()) {
        std::string cwd;
        VANT_FAIL_IF(!textdefs::CurrentDirectory(cwd), 0);
        prefix = cwd + "\\" + kScriptFolder;
    } else {
        VANT_FAIL_IF(folder.find('\\') == std::string::npos, 0);
        prefix = folder.back() == '\\' ? folder : folder + "\\";
    }
    const std::string pattern = prefix + kScriptPattern;
    VANT_FAIL_IF(pattern.size() >= kFolderSize, 0);

    for (const PlatFindEntry& found : Plat_FindFiles(pattern.c_str())) {
        if (m_nFileCount >= kFiles) break;
        if (found.bDirectory || !Plat_IsSafeFileName(found.name.c_str()) ||
            found.name.size() >= static_cast<size_t>(kNameSize))
            continue;
        std::memcpy(m_szFileName[m_nFileCount++], found.name.c_str(), found.name.size() + 1);
    }
    VANT_FAIL_IF(m_nFileCount == 0, 0);
    std::memcpy(m_szScriptFolder, prefix.c_str(), prefix.size() + 1);

    for (int i = 0; i < m_nFileCount; ++i) {
        const std::string path = prefix + m_szFileName[i];
        LoadOneNpcFile(path.c_str(), m_szFileName[i], static_cast<DWORD>(i));
    }
    return 1;
}

int ScriptReader::LoadOneNpcFile(const char* szPath, const char* szName, DWORD dwID)
{
    auto* e = m_NpcList.GetNewIter();
    VANT_FAIL_IF(!e, 0);
    _Npc_Script* npc = m_NpcList.ModifyElement(e);
    npc->dwID = dwID & 0xFFFFu;
    textdefs::CopyCut(npc->szName, sizeof npc->szName, szName);
    m_NpcList.AddTail(e);
    npc->FunctionList.Init();
    VANT_FAIL_IF(!npc->FunctionList.m_pHead || !szPath, 0);

    bool ok = false;
    try {
        std::vector<uint8_t> bytes;
        const std::string path = textdefs::HostPath(szPath);
        bool read = Plat_ReadWholeFile(path.c_str(), bytes);
        if (!read) {
            const std::string existing = textdefs::CaseBlindPath(path);
            read = existing != path && Plat_ReadWholeFile(existing.c_str(), bytes);
        }
        ok = read && ParseScript(bytes, npc->FunctionList);
    } catch (const std::bad_alloc&) {
        // A file too large for memory fails like one that cannot be read.
    }
    if (!ok) npc->FunctionList.Init();  // nothing half-read stays
    return ok ? 1 : 0;
}

int ScriptReader::LoadScriptFile(const char* szPath, DWORD dwID)
{
    VANT_FAIL_IF(!szPath || !*szPath, 0);
    const std::string name = NpcNameOf(szPath);
    return LoadOneNpcFile(szPath, name.c_str(), dwID) ? 1 : 0;
}

// ---------------------------------------------------------------- look-ups
CWendleList<_Npc_Script>::ListElem* ScriptReader::FindNpc(const char* szName)
{
    for (auto* e = m_NpcList.Begin(); e; e = e->pNext) {
        if (FieldText(e->data.szName) == szName) return e;
    }
    return nullptr;
}

_Npc_Script* ScriptReader::GetNpcPointer(const char* szPath)
{
    VANT_FAIL_IF(!szPath || !*szPath, nullptr);
    auto* e = FindNpc(NpcNameOf(szPath).c_str());
    return e ? m_NpcList.ModifyElement(e) : nullptr;
}

_Function* ScriptReader::GetFlagPointer(DWORD dwID, const char* szName)
{
    VANT_FAIL_IF(!szName || !*szName, nullptr);
    for (auto* e = m_NpcList.Begin(); e; e = e->pNext) {
        if (e->data.dwID != dwID) continue;
        for (auto* f = e->data.FunctionList.Begin(); f; f = f->pNext) {
            if (FieldText(f->data.szName) == szName) return &f->data;
        }
        return nullptr;  // only the first NPC of that id is searched
    }
    return nullptr;
}

// ---------------------------------------------------------------- editing
int ScriptReader::InsertNpcScript(_Npc_Script record)
{
    record.szName[sizeof record.szName - 1] = 0;
    for (int i = 0; i < m_nFileCount; ++i) {
        if (std::strcmp(record.szName, m_szFileName[i]) == 0) return 0;
    }
    m_NpcList.AddTail(record);  // takes the record's functions over
    return 1;
}

int ScriptReader::DeleteNpcScript(const char* szPath)
{
    VANT_FAIL_IF(!szPath || !*szPath, 0);
    const std::string name = NpcNameOf(szPath);
    auto* e = FindNpc(name.c_str());
    VANT_FAIL_IF(!e, 0);
    m_NpcList.Remove(e);
    for (int i = m_nFileCount - 1; i >= 0; --i) {
        if (name != m_szFileName[i]) continue;
        std::memmove(m_szFileName[i], m_szFileName[i + 1], static_cast<size_t>(m_nFileCount - i - 1) * kNameSize);
        std::memset(m_szFileName[m_nFileCount - 1], 0, kNameSize);
        --m_nFileCount;
        break;
    }
    Plat_DeleteFile(textdefs::CaseBlindPath(ScriptFileOf(szPath)).c_str());
    return 1;
}

// ---------------------------------------------------------------- saving
int ScriptReader::SaveNpcScript(const char* szPath)
{
    _Npc_Script* npc = GetNpcPointer(szPath);
    VANT_FAIL_IF(!npc, 0);
    if (!npc->FunctionList.Begin()) return 1;  // nothing to write: the disk is left alone
    try {
        std::string text;
        VANT_FAIL_IF(!ScriptText(npc->FunctionList, text) || text.size() > static_cast<size_t>(kMaxText), 0);
        const std::string file = textdefs::CaseBlindPath(ScriptFileOf(szPath));
        return Plat_WriteTextFile(file.c_str(), text.data(), text.size()) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int ScriptReader::SaveAll()
{
    VANT_FAIL_IF(m_nFileCount <= 0, 0);
    // The folder the table was listed from; the default folder for a table
    // the host filled itself.
    std::string folder = m_szScriptFolder;
    if (folder.empty()) {
        std::string cwd;
        VANT_FAIL_IF(!textdefs::CurrentDirectory(cwd), 0);
        folder = cwd + "\\" + kScriptFolder;
    }
    for (int i = 0; i < m_nFileCount; ++i) {
        const std::string path = folder + m_szFileName[i];
        if (!SaveNpcScript(path.c_str())) return 0;
    }
    return 1;
}
