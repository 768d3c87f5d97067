// Terminal.cpp: terminal detection, kept in this one place.
#include "vantdex/Terminal.h"

#if defined(_WIN32)
#include <io.h>
#define VANTDEX_ISATTY _isatty
#else
#include <unistd.h>
#define VANTDEX_ISATTY isatty
#endif

namespace vantdex {

bool IsTerminal(Stream s)
{
    return VANTDEX_ISATTY(s == Stream::In ? 0 : 2) != 0;
}

}  // namespace vantdex
