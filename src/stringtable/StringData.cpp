// StringData.cpp: SStringData, one entry of a string table, and the pool
// instantiation that holds the entries.
#include <cstddef>
#include <cstring>

#include "stringtable/StringTableEntry.h"
#include "stringtable/VantStringTable.h"

static_assert(sizeof(SStringData) == 524, "SStringData is three 32-bit fields and a 512-byte text");
static_assert(offsetof(SStringData, szString) == 12, "SStringData member order");

// The one exported instantiation of the pool. The template is exported
// already on ELF platforms (repeating the attribute here after the header's
// use of the type only draws a warning); a DLL needs it on the definition.
#if defined(_WIN32)
template class VANT_API CObjPool<SStringData, 1>;
#else
template class CObjPool<SStringData, 1>;
#endif

SStringData::SStringData() { Clear(); }

SStringData::~SStringData() { Clear(); }

SStringData& SStringData::operator=(const SStringData& other)
{
    if (this != &other) {
        dwID = other.dwID;
        dwOffset = other.dwOffset;
        dwLen = other.dwLen;
        std::memcpy(szString, other.szString, sizeof szString);
    }
    return *this;
}

void SStringData::Clear()
{
    dwID = VANT_NONE;
    dwOffset = 0;
    dwLen = 0;
    std::memset(szString, 0, sizeof szString);
}

namespace vant_strtab {

void StoreText(SStringData& entry, const char* szText)
{
    std::memset(entry.szString, 0, sizeof entry.szString);
    // Cannot be refused: the text is at most VANT_STRING_MAX_LEN bytes.
    strcpy_ss(entry.szString, sizeof entry.szString, szText);
}

}  // namespace vant_strtab
