// StringTableEntry.h: filling an entry's text (private to the library).
#pragma once

#include <cstddef>

#include "stringtable/VantStringTable.h"

namespace vant_strtab {

// Replaces the entry's text with the nLen bytes at pText (nLen at most
// VANT_STRING_MAX_LEN, no zero byte among them); the rest of the buffer is
// zero-filled.
void StoreText(SStringData& entry, const char* pText, size_t nLen);

}  // namespace vant_strtab
