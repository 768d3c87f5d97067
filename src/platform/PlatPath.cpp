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
    return std::strpbrk(szName, "\\/") == nullptr;
}
