// PlatUi.h: messages to a person and to the debugger (not installed).
#pragma once

// A modal message box through the host's handler; returns the button.
int Plat_MessageBox(const char* szText, const char* szCaption, unsigned int uStyle);

// A line to the debugger's output channel through the host's handler.
void Plat_DebugOutput(const char* szText);

// The system's own message box and debugger output: the defaults of the
// host's handlers.
int Plat_SystemMessageBox(const char* szText, const char* szCaption, unsigned int uStyle);
void Plat_SystemDebugOutput(const char* szText);
