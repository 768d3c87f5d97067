// PlatTextStreamPosix.cpp: text files on a POSIX system end their lines
// with LF alone.
#include "platform/PlatTextStream.h"

const char* Plat_TextLineEnd() { return "\n"; }
