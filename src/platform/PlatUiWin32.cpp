// PlatUiWin32.cpp: the system's message box and debugger output on Windows.
#include "platform/PlatUi.h"
#include "platform/PlatWin32.h"

int Plat_SystemMessageBox(const char* szText, const char* szCaption, unsigned int uStyle)
{
    return MessageBoxA(nullptr, szText ? szText : "", szCaption ? szCaption : "", uStyle);
}

void Plat_SystemDebugOutput(const char* szText) { OutputDebugStringA(szText ? szText : ""); }
