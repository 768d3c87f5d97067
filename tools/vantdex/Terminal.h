// Terminal.h: whether a standard stream is attached to a terminal.
//
// The one operating-system question the packer asks itself; everything else
// goes through the library or the C++ standard library.
#pragma once

namespace vantdex {

enum class Stream { In, Err };

bool IsTerminal(Stream s);

}  // namespace vantdex
