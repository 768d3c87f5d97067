// FileHelpers.cpp: lines and patterns of an open stream, and whole files by
// path (line count, length, load). Length and load hold the file alone while
// they read it: on Windows a file another handle holds open is refused.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/VantCommon.h"
#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatUi.h"

namespace {

// One line to the debugger output, cut to the 128 bytes of its buffer.
void ReportToDebugger(const char* szFormat, const char* szPath) VANT_PRINTF(1, 0);
void ReportToDebugger(const char* szFormat, const char* szPath)
{
    char szMessage[128];
    std::snprintf(szMessage, sizeof szMessage, szFormat, szPath ? szPath : "");
    Plat_DebugOutput(szMessage);
}

// Knuth-Morris-Pratt failure table: anFail[i] is the length of the longest
// proper border of the pattern's first i + 1 characters.
void BuildFailTable(const unsigned char* pPattern, size_t nLen, size_t* anFail)
{
    anFail[0] = 0;
    size_t k = 0;
    for (size_t i = 1; i < nLen; ++i) {
        while (k > 0 && pPattern[i] != pPattern[k]) k = anFail[k - 1];
        if (pPattern[i] == pPattern[k]) ++k;
        anFail[i] = k;
    }
}

}  // namespace

void FileReadLine(FILE* fp, char* szDst, int nDstSize)
{
    const bool bStore = szDst && nDstSize >= 1;
    int nStored = 0;
    if (fp) {
        for (;;) {
            int c = std::getc(fp);
            if (c == EOF || c == '\n') break;
            if (c == '\r') {
                std::getc(fp);  // the LF of a CR LF pair, not looked at
                break;
            }
            if (bStore && nStored < nDstSize - 1) szDst[nStored++] = static_cast<char>(c);
        }
    }
    if (bStore) szDst[nStored] = 0;
}

int FileFindString(FILE* fp, const char* szPattern)
{
    VANT_FAIL_IF(!fp || !szPattern || !szPattern[0], 0);
    const unsigned char* pPattern = reinterpret_cast<const unsigned char*>(szPattern);
    const size_t nLen = std::strlen(szPattern);
    // The stream cannot step back, so a broken partial match continues at the
    // longest border of what matched so far.
    size_t anSmall[64];
    std::unique_ptr<size_t[]> heap;
    size_t* anFail = anSmall;
    if (nLen > 64) {
        heap.reset(new (std::nothrow) size_t[nLen]);
        VANT_FAIL_IF(!heap, 0);
        anFail = heap.get();
    }
    BuildFailTable(pPattern, nLen, anFail);

    size_t nMatched = 0;
    int c = std::getc(fp);
    for (;;) {
        if (c != EOF) {
            while (nMatched > 0 && pPattern[nMatched] != c) nMatched = anFail[nMatched - 1];
            if (pPattern[nMatched] == c && ++nMatched == nLen) return 1;
        }
        c = std::getc(fp);
        if (c == 0 || c == EOF) return 0;
    }
}

int FileGetLineCount(const char* szPath)
{
    FILE* fp = Plat_fopen(szPath, "r");  // files only: no folder, pipe or device
    if (!fp) {
        ReportToDebugger("FileGetLineCount() Error (0) : Cannot Open File named <%s>\n", szPath);
        return -1;
    }
    long long nLines = 0;
    char buf[16384];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) {
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', n - (p - buf)))); ++p)
            ++nLines;
    }
    std::fclose(fp);
    return nLines >= INT_MAX ? INT_MAX : static_cast<int>(nLines + 1);
}

int FileGetLength(const char* szPath)
{
    PlatHandle file = Plat_OpenReadAlone(szPath);
    if (!file.IsOpen()) {
        ReportToDebugger("FileGetLength() Error (0) : Cannot Open File named <%s>\n", szPath);
        return 0;
    }
    int64_t nSize = file.Size();
    // A length an int cannot hold is reported like a failed query.
    if (nSize < 0 || nSize > INT_MAX) {
        ReportToDebugger("FileGetLength() Error (1) : Get file length error in file <%s>\n", szPath);
        return 0;
    }
    return static_cast<int>(nSize);
}

int OU_SafeLoadFileToBuffer(const char* szPath, void* pBuffer, DWORD dwSize)
{
    VANT_FAIL_IF(!szPath || !pBuffer, 0);
    PlatHandle file = Plat_OpenReadAlone(szPath);
    VANT_FAIL_IF(!file.IsOpen(), 0);
    int64_t nSize = file.Size();
    VANT_FAIL_IF(nSize < 0 || nSize > static_cast<int64_t>(dwSize), 0);
    size_t nRead = 0;
    file.Read(pBuffer, static_cast<size_t>(nSize), -1, nRead);
    return nRead > 0 ? 1 : 0;
}

DWORD OU_GetFileLength(const char* szPath)
{
    VANT_FAIL_IF(!szPath, 0);
    PlatHandle file = Plat_OpenReadAlone(szPath);
    VANT_FAIL_IF(!file.IsOpen(), 0);
    int64_t nSize = file.Size();
    // A failed query, and a length of 4 GiB or more, give 0xFFFFFFFF.
    return nSize < 0 || nSize >= static_cast<int64_t>(VANT_NONE) ? VANT_NONE : static_cast<DWORD>(nSize);
}
