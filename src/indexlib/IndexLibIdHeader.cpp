// IndexLibIdHeader.cpp: the ID header file, one preprocessor definition per
// item, which lets the game's sources name resources instead of numbering
// them.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"

namespace {

// The comment block every ID header begins with, CR LF line ends.
constexpr const char kCommentBlock[] =
    "//////////////////////////////////////////////////////////////////////\t\r\n"
    "//\r\n"
    "//\tDescription:\tThe file is created by VantDexPacker.\r\n"
    "//\t\t\t\t\tThe definitions are IDs for Resource files in Index lib.\r\n"
    "//\t\t\t\t\tDon't modify the file\r\n"
    "//\r\n"
    "//\tAuthor:\t\t\tVandrel\r\n"
    "//\tDate:\t\t\t2001.12.20.\r\n"
    "//\r\n"
    "//////////////////////////////////////////////////////////////////////\r\n";

// The prefix is the header's name less the six characters of ".lib.h".
constexpr std::size_t kPrefixCut = 6;

bool IsIdentChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters, digits and underscores stay; a run of other characters becomes
// one underscore, and another character right behind an underscore leaves
// no trace; then a to z are upper-cased.
std::string MakeIdentifier(const char* szText, std::size_t nLength)
{
    std::string out;
    out.reserve(nLength);
    for (std::size_t i = 0; i < nLength; ++i) {
        unsigned char c = static_cast<unsigned char>(szText[i]);
        if (IsIdentChar(c)) {
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        } else if (out.empty() || out.back() != '_') {
            out += '_';
        }
    }
    return out;
}

// The item's name as the comment behind its definition shows it. A name
// read from a hostile file may hold a line end, which would end the comment
// and turn the rest of the name into code, or a backslash, which at the end
// of the line would splice the next definition into the comment: those bytes
// are shown as '?' and '/'. Names that are file names hold neither.
std::string CommentText(const char* szName)
{
    std::string out(szName, strnlen(szName, VANT_IDXLIB_NAME_SIZE));
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
        else if (c == '\\') c = '/';
    }
    return out;
}

// printf into a string that grows to fit: a line is never cut, so the
// header always compiles.
std::string Format(const char* szFormat, ...) VANT_PRINTF(1, 2);
std::string Format(const char* szFormat, ...)
{
    char local[IDXLIB_MESSAGE_SIZE];
    va_list args;
    va_start(args, szFormat);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(local, sizeof local, szFormat, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<std::size_t>(n) < sizeof local) {
        out.assign(local, static_cast<std::size_t>(n));
    } else {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), szFormat, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

}  // namespace

HRESULT CVantIndexLib::SaveHeaderFile(const char* szPathname)
{
    char szPath[VANT_IDXLIB_PATH_SIZE];
    PlatAtomicFile file;
    if (!IdxLib_HostPath(szPathname, szPath) || !IdxLib_IsFileTarget(szPath) || !file.Open(szPath)) {
        IdxLib_MessageBox(IdxLibBox::WriteWarning, idxlib_text::kHeaderCannotCreate,
                          szPathname ? szPathname : "");
        return E_FAIL;
    }

    const char* szName = IdxLib_NamePart(szPath);
    std::size_t nName = std::strlen(szName);
    const std::string prefix = MakeIdentifier(szName, nName > kPrefixCut ? nName - kPrefixCut : 0);
    const std::string base = MakeIdentifier(szName, nName);
    const std::string guard = "__" + base + "_H__";
    const char* P = prefix.c_str();
    const char* B = base.c_str();
    const char* G = guard.c_str();

    // The whole text is built first and written in one piece; the old file
    // is replaced only when all of it reached the disk.
    std::string text(kCommentBlock, sizeof kCommentBlock - 1);
    text += Format("#if !defined(%s)\r\n#define %s\r\n\r\n\r\n", G, G);
    text += Format("#define IDI_%s_%s_START %d//the start ID\r\n#define IDI_%s_%s_END   %d//the end ID\r\n\r\n",
                   P, B, 0, B, P, static_cast<int32_t>(m_LibHeader.m_dwNumber - 1u));
    for (DWORD i = 0; m_apItems && i < m_LibHeader.m_dwNumber; ++i) {
        const SVantIdxLibItem* pItem = m_apItems[i];
        if (!pItem) continue;
        const char* szItem = pItem->GetConstFileName();
        text += Format("#define IDI_%s_%s %d//%s\r\n", P,
                       MakeIdentifier(szItem, strnlen(szItem, VANT_IDXLIB_NAME_SIZE)).c_str(),
                       static_cast<int32_t>(pItem->m_dwID), CommentText(szItem).c_str());
    }
    text += Format("\r\n\r\n#endif//#if !defined(%s)", G);

    VANT_FAIL_IF(!file.Write(text.data(), text.size()), E_FAIL);
    VANT_FAIL_IF(!file.Commit(), E_FAIL);
    return S_OK;
}
