// TextDefsText.cpp: bounded text helpers of the text definition classes.
#include "textdefs/TextDefsText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatPath.h"

namespace textdefs {

// Copies and formats text into fixed buffers, and turns host paths into paths the rest of the
// module can use. The buffer helpers check the destination first and write only what fits with its
// terminator. FormatFits builds its text in a scratch buffer, so a result that is too long never
// reaches dst, and an argument may point into dst itself. The path helpers lean on the platform
// layer for conversion and directory lookup.
bool FormatFits(char* dst, size_t nSize, const char* szFormat, ...)
{
    if (!dst || nSize == 0) return false;
    std::vector<char> buf(nSize);
    va_list ap;
    va_start(ap, szFormat);
    int n = std::vsnprintf(buf.data(), nSize, szFormat, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= nSize) return false;
    std::memcpy(dst, buf.data(), static_cast<size_t>(n) + 1);
    return true;
}

void CopyCut(char* dst, size_t nSize, const char* src)
{
    if (!dst || nSize == 0) return;
    if (!src) src = "";
    // The search stops after nSize - 1 bytes, so a source without a terminator is not read beyond
    // them. With nSize 4, "abcdef" gives "abc".
    const void* end = std::memchr(src, 0, nSize - 1);
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - src) : nSize - 1;
    std::memmove(dst, src, n);
    dst[n] = 0;
}

bool CopyFits(char* dst, size_t nSize, const char* src)
{
    if (!dst || nSize == 0) return false;
    if (!src) src = "";
    // The terminator must lie within the first nSize bytes: with nSize 4, "abc" passes and "abcd"
    // is refused.
    if (!std::memchr(src, 0, nSize)) return false;
    std::memmove(dst, src, std::strlen(src) + 1);
    return true;
}

std::string HostPath(const char* szPath) { return szPath ? Plat_InternalPath(szPath) : std::string(); }

bool CurrentDirectory(std::string& out)
{
    char buf[4096];
    if (!Plat_GetCurrentDirectory(buf, sizeof buf)) return false;
    // A directory that filled the buffer may have been cut: refuse it.
    if (std::strlen(buf) >= sizeof buf - 1) return false;
    out = buf;
    return true;
}

std::string CaseBlindPath(const std::string& path)
{
    if (Plat_FileExists(path.c_str())) return path;
    const std::string name = Plat_FindExistingName(path.c_str());
    if (name.empty()) return path;
    const size_t cut = path.find_last_of('\\');
    // Only the last component is replaced: "Data\guard.txt" with the existing name "Guard.txt"
    // gives "Data\Guard.txt".
    return cut == std::string::npos ? name : path.substr(0, cut + 1) + name;
}

}  // namespace textdefs
