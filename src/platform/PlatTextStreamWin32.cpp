// PlatTextStreamWin32.cpp: text files on Windows end their lines with
// CR LF, as the run-time's text mode writes them (streams opened with
// Plat_fopen use that text mode itself).
#include "platform/PlatTextStream.h"

const char* Plat_TextLineEnd() { return "\r\n"; }
