// PlatHostFiles.cpp: the library's file rules offered to the host.
#include <cstring>
#include <string>

#include "platform/PlatFile.h"
#include "platform/VantPlatform.h"

// Offers the platform layer's file classes to the host as plain functions that return 1 on success
// and 0 on failure.
int Vant_WriteWholeFile(const char* szPath, const void* pData, size_t nSize)
{
    if (!szPath || (!pData && nSize)) return 0;
    PlatAtomicFile out;
    return out.Open(szPath) && (nSize == 0 || out.Write(pData, nSize)) && out.Commit() ? 1 : 0;
}

int Vant_IsReadableFile(const char* szPath)
{
    PlatFile f;
    return f.OpenRead(szPath) ? 1 : 0;
}

int Vant_CreateTempFileBeside(const char* szPath, char* szTemp, size_t nSize)
{
    if (!szPath || !szTemp || nSize == 0) return 0;
    szTemp[0] = 0;
    PlatNewFile f;
    std::string tmp;
    if (!Plat_CreateTempBeside(szPath, false, f, tmp)) return 0;
    // The terminator must fit too: a 10-character name needs nSize 11. Otherwise the new file is
    // removed and szTemp stays empty.
    if (!f.Close() || tmp.size() >= nSize) {
        f.Remove();
        return 0;
    }
    std::memcpy(szTemp, tmp.c_str(), tmp.size() + 1);
    return 1;
}
