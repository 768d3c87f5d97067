// PlatPathPosix.cpp: the internal path form (backslashes) and the system's (slashes) on a
// POSIX system.
#include "platform/PlatPath.h"

#include <cstring>

std::string Plat_OsPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Names need no rule of the system beside the portable one here.
bool Plat_IsSystemFileName(const char*) { return true; }

size_t Plat_NameStart(const char* szPath)
{
    const char* cut = szPath ? std::strrchr(szPath, '\\') : nullptr;
    return cut ? static_cast<size_t>(cut - szPath) + 1 : 0;
}
