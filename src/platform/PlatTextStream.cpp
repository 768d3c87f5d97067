// PlatTextStream.cpp: writing a whole text file, on any system.
#include "platform/PlatTextStream.h"

#include <cstring>

#include "platform/PlatNewFile.h"

bool Plat_WriteTextFile(const char* szPath, const char* pText, size_t nSize)
{
    if (!pText && nSize) return false;
    PlatAtomicFile out;
    if (!out.Open(szPath)) return false;
    const char* eol = Plat_TextLineEnd();
    if (std::strcmp(eol, "\n") == 0) return out.Write(pText, nSize) && out.Commit();
    // Each line and its line end; the writer gathers the pieces.
    const size_t nEol = std::strlen(eol);
    const char* p = pText;
    const char* end = pText + nSize;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        if (!out.Write(p, static_cast<size_t>(stop - p)) || (lf && !out.Write(eol, nEol))) return false;
        p = lf ? lf + 1 : end;
    }
    return out.Commit();
}
