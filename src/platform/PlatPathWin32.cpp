// PlatPathWin32.cpp: paths on Windows, whose own separator is the
// backslash. A '/' from the host is still turned into '\' on the way in, so
// that "C:/game/x.lib" reaches the name and folder helpers in their form.
#include "platform/PlatPath.h"

#include <cstring>

// The system's form is the internal one.
std::string Plat_OsPath(const char* szPath) { return Plat_InternalPath(szPath); }

bool Plat_IsSystemFileName(const char* szName) { return Plat_IsWindowsFileName(szName); }

size_t Plat_NameStart(const char* szPath)
{
    if (!szPath) return 0;
    if (const char* cut = std::strrchr(szPath, '\\')) return static_cast<size_t>(cut - szPath) + 1;
    const char d = szPath[0];
    return ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && szPath[1] == ':' ? 2 : 0;
}
