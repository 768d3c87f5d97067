// StringTableEntry.h: filling an entry's text (private to the library).
#pragma once

#include "stringtable/VantStringTable.h"

namespace vant_strtab {

// Replaces the entry's text with szText, which is terminated within
// VANT_STRING_MAX_LEN + 1 bytes; the rest of the buffer is zero-filled.
void StoreText(SStringData& entry, const char* szText);

}  // namespace vant_strtab
