// BoundedStrings.cpp: strcpy_ss, strcat_ss and sprintf_ss.
//
// Each test refuses in the order below, logs its reason to the function's
// dated log and leaves the destination untouched; only a result that fits
// whole is written.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/VantCommon.h"

namespace {

constexpr int kRefused = 22;  // EINVAL
constexpr unsigned int kFormatLimit = 1024;

// Length of szText when it is below nLimit, else nLimit; reads no byte past
// the terminator or past nLimit.
size_t BoundedLength(const char* szText, size_t nLimit)
{
    const void* end = std::memchr(szText, 0, nLimit);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - szText) : nLimit;
}

int Refuse(const char* szFunction, const char* szText)
{
    Vant_SaveLogByDate_MsvcrtFuction(szFunction, "%s", szText);
    return kRefused;
}

// The common first tests of every function; 0 when they pass.
int CheckArgs(const char* szFunction, const char* pDst, unsigned int nDstSize, const void* pSrc,
              const char* szNullSrc)
{
    if (!pDst) return Refuse(szFunction, "pDst is NULL");
    if (nDstSize == 0) {
        Vant_SaveLogByDate_MsvcrtFuction(szFunction, "_DstSize[%d] is too small", static_cast<int>(nDstSize));
        return kRefused;
    }
    if (!pSrc) return Refuse(szFunction, szNullSrc);
    return 0;
}

}  // namespace

int strcpy_ss(char* pDst, unsigned int nDstSize, const char* pSrc)
{
    if (int rc = CheckArgs("strcpy_ss", pDst, nDstSize, pSrc, "pSrc is NULL")) return rc;
    size_t nSrc = BoundedLength(pSrc, nDstSize);
    if (nSrc >= nDstSize) {
        Vant_SaveLogByDate_MsvcrtFuction("strcpy_ss", "_DstSize[%d] is too small for _SrcSize[%d], pSrc[%s]",
                                         static_cast<int>(nDstSize), static_cast<int>(std::strlen(pSrc)), pSrc);
        return kRefused;
    }
    std::memmove(pDst, pSrc, nSrc + 1);
    return 0;
}

int strcat_ss(char* pDst, unsigned int nDstSize, const char* pSrc)
{
    if (int rc = CheckArgs("strcat_ss", pDst, nDstSize, pSrc, "pSrc is NULL")) return rc;
    size_t nDst = BoundedLength(pDst, nDstSize);
    size_t nSrc = nDst < nDstSize ? BoundedLength(pSrc, nDstSize - nDst) : 0;
    if (nDst + nSrc >= nDstSize) {
        // The destination is shown only up to its size: it may hold no
        // terminator there.
        Vant_SaveLogByDate_MsvcrtFuction(
            "strcat_ss", "_DstSize[%d] is less than _SrcLen[%d] + _DstLen[%d], pSrc[%s] pDst[%.*s]",
            static_cast<int>(nDstSize), static_cast<int>(std::strlen(pSrc)), static_cast<int>(nDst), pSrc,
            static_cast<int>(nDst), pDst);
        return kRefused;
    }
    std::memmove(pDst + nDst, pSrc, nSrc + 1);
    return 0;
}

int sprintf_ss(char* pDst, unsigned int nDstSize, const char* szFormat, ...)
{
    if (int rc = CheckArgs("sprintf_ss", pDst, nDstSize, szFormat, "_Format is NULL")) return rc;
    if (nDstSize > kFormatLimit) {
        Vant_SaveLogByDate_MsvcrtFuction("sprintf_ss", "_DstSize[%d] is Larger than 1024", static_cast<int>(nDstSize));
        return kRefused;
    }
    char szScratch[kFormatLimit];
    va_list args;
    va_start(args, szFormat);
    int n = std::vsnprintf(szScratch, sizeof szScratch, szFormat, args);
    va_end(args);
    if (n < 0) {  // an encoding error: nothing usable was formatted
        szScratch[0] = 0;
    }
    if (n < 0 || static_cast<unsigned int>(n) >= nDstSize) {
        Vant_SaveLogByDate_MsvcrtFuction("sprintf_ss", "_DstSize[%d] is too small for _SrcSize[%d],  pFormatString[%s]",
                                         static_cast<int>(nDstSize), n, szScratch);
        return kRefused;
    }
    std::memcpy(pDst, szScratch, static_cast<size_t>(n) + 1);
    return 0;
}
