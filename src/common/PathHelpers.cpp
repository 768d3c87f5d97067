// PathHelpers.cpp: taking Windows paths apart. The backslash is the only
// separator; a '/' is an ordinary character, and drive letters mean nothing.
#include <cstring>

#include "common/VantCommon.h"
#include "common/VantGuard.h"

namespace {

// Copies nLen characters of pSrc, cut to nDstSize - 1, and the terminator.
void CopyCut(char* szDst, size_t nDstSize, const char* pSrc, size_t nLen)
{
    if (nLen > nDstSize - 1) nLen = nDstSize - 1;
    std::memmove(szDst, pSrc, nLen);
    szDst[nLen] = 0;
}

}  // namespace

void MakeNakedNameIndex(const char* szPath, char* szDst, int nDstSize, int nSkip)
{
    VANT_FAIL_IF_VOID(!szPath || !szDst || nDstSize <= 1);
    size_t nLen = std::strlen(szPath);
    size_t nCut = 0;  // start of the part to copy
    if (nSkip >= 0) {
        int nSeen = 0;
        for (size_t i = nLen; i-- > 0;) {
            if (szPath[i] == '\\' && nSeen++ == nSkip) {
                nCut = i + 1;
                break;
            }
        }
    }
    VANT_FAIL_IF_VOID(nCut == nLen);
    CopyCut(szDst, static_cast<size_t>(nDstSize), szPath + nCut, nLen - nCut);
}

void MakeNakedPath(const char* szPath, char* szDst, int nDstSize)
{
    VANT_FAIL_IF_VOID(!szPath || !szDst || nDstSize < 1);
    const char* pLast = std::strrchr(szPath, '\\');
    VANT_FAIL_IF_VOID(!pLast);
    CopyCut(szDst, static_cast<size_t>(nDstSize), szPath, static_cast<size_t>(pLast - szPath) + 1);
}

void GetFileNameNoExt(const char* szName, char* szDst, int nDstSize)
{
    VANT_FAIL_IF_VOID(!szName || !szDst || nDstSize < 1);
    CopyCut(szDst, static_cast<size_t>(nDstSize), szName, std::strcspn(szName, "."));
}

void GetFileNameExt(const char* szName, char* szDst, int nDstSize)
{
    VANT_FAIL_IF_VOID(!szName || !szDst || nDstSize <= 1);
    const char* pDot = std::strrchr(szName, '.');
    VANT_FAIL_IF_VOID(!pDot || !pDot[1]);
    CopyCut(szDst, static_cast<size_t>(nDstSize), pDot + 1, std::strlen(pDot + 1));
}

int OU_GetPathFromPathname(char* szDst, DWORD dwDstSize, const char* szPathname)
{
    VANT_FAIL_IF(!szDst || !szPathname, 0);
    size_t nLen = std::strlen(szPathname);
    // A path name that does not fit is refused whole: a cut one would name
    // some other folder.
    VANT_FAIL_IF(nLen >= dwDstSize, 0);
    std::memmove(szDst, szPathname, nLen + 1);
    VANT_FAIL_IF(nLen == 0, 0);
    if (szDst[nLen - 1] == '\\') return 1;
    if (char* pLast = std::strrchr(szDst, '\\')) pLast[1] = 0;
    return 1;
}

const char* OU_GetNameFromPathname(const char* szPathname)
{
    VANT_FAIL_IF(!szPathname, szPathname);
    const char* pLast = std::strrchr(szPathname, '\\');
    return pLast ? pLast + 1 : szPathname;
}
