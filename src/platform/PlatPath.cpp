// PlatPath.cpp: the internal path form and the check of names taken from
// files, on any system.
#include "platform/PlatPath.h"

#include <cstring>

// The internal form is the same on every system: a '/' from the host
// becomes '\'.
void Plat_ToInternalPath(char* szPath)
{
    if (!szPath) return;
    for (char* p = szPath; *p; ++p)
        if (*p == '/') *p = '\\';
}

std::string Plat_InternalPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

bool Plat_IsSafeFileName(const char* szName)
{
    if (!szName || !*szName) return false;
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0) return false;
    return std::strpbrk(szName, "\\/") == nullptr && Plat_IsSystemFileName(szName);
}

bool Plat_IsWindowsFileName(const char* szName)
{
    if (!szName || !*szName || std::strchr(szName, ':')) return false;
    const size_t n = std::strlen(szName);
    if (szName[n - 1] == '.' || szName[n - 1] == ' ') return false;
    // The device names hold before the first dot, blanks before it ignored.
    size_t stem = std::strcspn(szName, ".");
    while (stem > 0 && szName[stem - 1] == ' ') --stem;
    char up[5] = {};
    if (stem < 3 || stem > 4) return true;
    for (size_t i = 0; i < stem; ++i) {
        const char c = szName[i];
        up[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : kDevices)
        if (std::strcmp(up, d) == 0) return false;
    const bool bPort = stem == 4 && (std::strncmp(up, "COM", 3) == 0 || std::strncmp(up, "LPT", 3) == 0);
    return !(bPort && up[3] >= '1' && up[3] <= '9');
}
