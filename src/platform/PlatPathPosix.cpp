// PlatPathPosix.cpp: the internal path form (backslashes) and the system's (slashes) on a
// POSIX system.
#include "platform/PlatPath.h"

std::string Plat_OsPath(const char* szPath)
{
    std::string s = szPath ? szPath : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Names need no rule of the system beside the portable one here.
bool Plat_IsSystemFileName(const char*) { return true; }
