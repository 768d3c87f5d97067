// StringHelpers.cpp: delimited segments, case changes and substring search.
#include <cctype>
#include <cstring>

#include "common/VantCommon.h"
#include "common/VantGuard.h"

namespace {

// The runtime's lower-casing of the current locale.
void LowerInPlace(char* szText)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // for which its behaviour is undefined.
    for (char* p = szText; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

}  // namespace

int GetSegmentCount(const char* szText, char cSep)
{
    // The loop below reads p[1] before testing p[0], so an empty text must leave here.
    VANT_FAIL_IF(!szText || !szText[0], 0);
    int nCount = 0;
    const char* p = szText;
    for (; p[1]; ++p) {
        // Counts a segment where it ends, at a separator following a non-separator; the return
        // adds one the text itself ends. With ',' the text ",a,,b" counts 1 after 'a', then 'b'
        // makes it 2.
        if (p[1] == cSep && p[0] != cSep) ++nCount;
    }
    return *p != cSep ? nCount + 1 : nCount;
}

int CutString(const char* szText, char* szDst, int nDstSize, int nIndex, char cSep)
{
    VANT_FAIL_IF(!szText || !szDst || nDstSize < 1 || nIndex < 0, 0);
    int nSegment = -1;
    bool bInside = false;
    int nStored = 0;
    for (const char* p = szText; *p; ++p) {
        if (*p == cSep) {
            if (bInside && nSegment == nIndex) {
                szDst[nStored] = 0;
                return 1;
            }
            bInside = false;
            continue;
        }
        if (!bInside) {
            bInside = true;
            ++nSegment;
        }
        // A full buffer stops the storing, not the scan, so a cut segment still reports 1.
        if (nSegment == nIndex && nStored < nDstSize - 1) szDst[nStored++] = *p;
    }
    VANT_FAIL_IF(!bInside || nSegment != nIndex || nStored == 0, 0);
    szDst[nStored] = 0;
    return 1;
}

void StrMakeUpper(char* szText)
{
    VANT_FAIL_IF_VOID(!szText);
    for (char* p = szText; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
}

int FindSubString(char* szText, char* szPattern)
{
    VANT_FAIL_IF(!szText || !szPattern, -1);
    // Lowering precedes the empty test, so an empty pattern still changes szText.
    LowerInPlace(szText);
    LowerInPlace(szPattern);
    VANT_FAIL_IF(!szText[0] || !szPattern[0], -1);
    const char* hit = std::strstr(szText, szPattern);
    return hit ? static_cast<int>(hit - szText) : -1;
}
