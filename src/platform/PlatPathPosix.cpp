// PlatPathPosix.cpp: the internal path form (backslashes) and the system's (slashes) on a
// POSIX system.
#include "platform/PlatPath.h"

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

std::string Plat_OsPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
