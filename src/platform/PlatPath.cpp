// PlatPath.cpp: the check of names taken from files, on any system.
#include "platform/PlatPath.h"

#include <cstring>

bool Plat_IsSafeFileName(const char* szName)
{
    if (!szName || !*szName) return false;
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0) return false;
    return std::strpbrk(szName, "\\/") == nullptr;
}
