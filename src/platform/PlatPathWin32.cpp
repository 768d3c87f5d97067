// PlatPathWin32.cpp: paths on Windows, whose own separator is the
// backslash. A '/' from the host is still turned into '\' on the way in, so
// that "C:/game/x.lib" reaches the name and folder helpers in their form.
#include "platform/PlatPath.h"

// The system's form is the internal one.
std::string Plat_OsPath(const char* szPath) { return Plat_InternalPath(szPath); }

bool Plat_IsSystemFileName(const char* szName) { return Plat_IsWindowsFileName(szName); }
