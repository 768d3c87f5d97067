// StringData.cpp: SStringData, one entry of a string table, and the pool
// instantiation that holds the entries.
#include <cstddef>
#include <cstring>

#include "platform/PlatMemory.h"
#include "stringtable/StringTableEntry.h"
#include "stringtable/VantStringTable.h"

static_assert(sizeof(SStringData) == 524, "SStringData is three 32-bit fields and a 512-byte text");
static_assert(offsetof(SStringData, szString) == 12, "SStringData member order");

namespace {

// A table of thousands of entries touches every page of its block at once:
// from large pages that costs a fraction of the faults of small ones.
constexpr size_t kPagedBlock = size_t{2} << 20;

}  // namespace

void* CObjPoolBlocks<SStringData>::Alloc(size_t bytes)
{
    if (bytes >= kPagedBlock) return Plat_AllocZeroedPages(bytes);
    void* raw = ::operator new(bytes, std::nothrow);
    if (raw) std::memset(raw, 0, bytes);
    return raw;
}

void CObjPoolBlocks<SStringData>::Free(void* block, size_t bytes)
{
    if (bytes >= kPagedBlock)
        Plat_FreePages(block, bytes);
    else
        ::operator delete(block);
}

// The one exported instantiation of the pool (exported through the
// header's extern declaration, on ELF and in a DLL alike).
template class CObjPool<SStringData, 1>;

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

void StoreText(SStringData& entry, const char* pText, size_t nLen)
{
    // The buffer is zero after its text; only what the old text covered
    // beyond the new one needs clearing.
    const void* end = std::memchr(entry.szString, 0, sizeof entry.szString);
    const size_t oldLen = end ? static_cast<size_t>(static_cast<const char*>(end) - entry.szString)
                              : sizeof entry.szString;
    std::memcpy(entry.szString, pText, nLen);
    if (oldLen > nLen) std::memset(entry.szString + nLen, 0, oldLen - nLen);
    entry.szString[nLen] = 0;
}

}  // namespace vant_strtab
