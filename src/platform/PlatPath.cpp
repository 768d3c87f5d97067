// PlatPath.cpp: conversions between the internal and the system's path form.
#include "platform/PlatPath.h"

#include <cstring>

void Plat_ToInternalPath(char* szPath)
{
#if !defined(_WIN32)
    if (!szPath) return;
    for (char* p = szPath; *p; ++p)
        if (*p == '/') *p = '\\';
#else
    (void)szPath;
#endif
}

std::string Plat_InternalPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
#if !defined(_WIN32)
    for (char& c : s)
        if (c == '/') c = '\\';
#endif
    return s;
}

std::string Plat_OsPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
#if !defined(_WIN32)
    for (char& c : s)
        if (c == '\\') c = '/';
#endif
    return s;
}

bool Plat_IsSafeFileName(const char* szName)
{
    if (!szName || !*szName) return false;
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0) return false;
    return std::strpbrk(szName, "\\/") == nullptr;
}
