// PlatUiPosix.cpp: messages to a person and to the debugger on a POSIX
// system, which has neither a message box nor a debugger channel: both go
// to the standard error stream.
#include <cstdio>

#include "platform/PlatUi.h"
#include "platform/VantPlatform.h"

int Plat_SystemMessageBox(const char* szText, const char* szCaption, unsigned int uStyle)
{
    std::fprintf(stderr, "%s: %s\n", szCaption ? szCaption : "", szText ? szText : "");
    // Nobody answers here: an unattended run never overwrites a file.
    return (uStyle & 0xFu) == VANT_MB_YESNO ? VANT_IDNO : VANT_IDOK;
}

void Plat_SystemDebugOutput(const char* szText) { std::fputs(szText ? szText : "", stderr); }
