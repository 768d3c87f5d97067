// IndexLibTestUtil.h: library files written by hand, byte by byte, for the
// index library's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "indexlib/VantIndexLib.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"

namespace idxlib_test {

inline void PutU16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

inline void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint32_t GetU32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A fixed-width text field: the text, then zeros.
inline void PutField(std::string& s, const std::string& text, size_t width)
{
    std::string f = text.substr(0, width);
    f.resize(width, '\0');
    s += f;
}

struct ItemSpec {
    ItemSpec(std::string n, uint32_t i = 0, uint32_t s = 0, uint32_t o = 0, std::string r = std::string())
        : name(std::move(n)), id(i), size(s), offset(o), reserved(std::move(r))
    {
    }
    std::string name;
    uint32_t id;
    uint32_t size;
    uint32_t offset;
    std::string reserved;  // the 56 reserved bytes (zero-padded)
};

struct HeaderSpec {
    HeaderSpec(uint16_t ma = 1, uint16_t mi = 1, uint32_t n = 0xFFFFFFFFu, std::string f = std::string(),
               uint32_t fl = 0x2, uint32_t c = 0)
        : major(ma), minor(mi), number(n), folder(std::move(f)), flags(fl), custom(c)
    {
    }
    uint16_t major;
    uint16_t minor;
    uint32_t number;  // 0xFFFFFFFF: the number of items given
    std::string folder;
    uint32_t flags;
    uint32_t custom;
};

inline std::string MagicBytes() { return std::string("VANT_DEX_LIB\0\0\0\0", 16); }

inline std::string HeaderBytes(const HeaderSpec& h, size_t items)
{
    std::string s;
    PutU16(s, h.major);
    PutU16(s, h.minor);
    PutU32(s, h.number == 0xFFFFFFFFu ? static_cast<uint32_t>(items) : h.number);
    PutField(s, h.folder, 128);
    PutU32(s, h.flags);
    PutU32(s, h.custom);
    s.append(1016, '\0');
    return s;
}

inline std::string ItemBytes(const ItemSpec& it)
{
    std::string s;
    PutField(s, it.name, 128);
    PutU32(s, it.id);
    PutU32(s, it.size);
    PutU32(s, it.offset);
    PutField(s, it.reserved, 56);
    return s;
}

// A library file: optional magic field, header, records.
inline std::string LibBytes(const HeaderSpec& h, const std::vector<ItemSpec>& items, bool magic = true)
{
    std::string s = magic ? MagicBytes() : std::string();
    s += HeaderBytes(h, items.size());
    for (const ItemSpec& it : items) s += ItemBytes(it);
    return s;
}

// A packed file: header (packed flag), records with offsets and sizes laid
// out in order, then the data.
inline std::string PackedBytes(HeaderSpec h, std::vector<ItemSpec> items, const std::vector<std::string>& data)
{
    h.flags |= 0x1;
    uint32_t offset = static_cast<uint32_t>(1160 + 196 * items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].offset = offset;
        items[i].size = static_cast<uint32_t>(data[i].size());
        offset += items[i].size;
    }
    std::string s = LibBytes(h, items, false);
    for (const std::string& d : data) s += d;
    return s;
}

// Deterministic bytes for an item's data.
inline std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

using vant_test::FileSizeLimit;

// A library object whose protected members a test may reach.
class OpenLib : public CVantIndexLib {
public:
    using CVantIndexLib::m_apItems;
    using CVantIndexLib::m_LibHeader;
};

}  // namespace idxlib_test
