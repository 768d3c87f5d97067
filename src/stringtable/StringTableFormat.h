// StringTableFormat.h: byte layout of the string table's header and data
// files (private to the library and its tests).
#pragma once

#include <cstddef>
#include <cstring>

#include "common/VantCommon.h"

namespace vant_strtab {

constexpr DWORD kVersion = 10001;
constexpr size_t kMagicFieldSize = 32;
// The magic texts; a reader compares each with its terminating zero byte.
constexpr char kHeaderMagic[] = "VANT_STRINGTABLEHEADERFILE";
constexpr char kDataMagic[] = "VANT_STRINGTABLEDATAFILE";
static_assert(sizeof(kHeaderMagic) == 27 && sizeof(kDataMagic) == 25, "magic texts");
static_assert(sizeof(kHeaderMagic) <= kMagicFieldSize && sizeof(kDataMagic) <= kMagicFieldSize, "magic field");

// Header file: version, magic field, entry count, then the records.
constexpr size_t kHeaderVersionAt = 0;
constexpr size_t kHeaderMagicAt = 4;
constexpr size_t kHeaderCountAt = kHeaderMagicAt + kMagicFieldSize;
constexpr size_t kHeaderPrefixSize = kHeaderCountAt + 4;
static_assert(kHeaderPrefixSize == 40, "header file prefix");

// One record: ID, length, offset (not the order of SStringData's members).
constexpr size_t kRecordIdAt = 0;
constexpr size_t kRecordLenAt = 4;
constexpr size_t kRecordOffsetAt = 8;
constexpr size_t kRecordSize = 12;
// The most records a header file holds: its size fits 32 bits, so that
// the same tables load and save with a 32-bit size_t as with a 64-bit one.
constexpr size_t kMaxRecords = (0xFFFFFFFFu - kHeaderPrefixSize) / kRecordSize;

// Data file: version, magic field, then the texts back to back.
constexpr size_t kDataVersionAt = 0;
constexpr size_t kDataMagicAt = 4;
constexpr size_t kDataPrefixSize = kDataMagicAt + kMagicFieldSize;
static_assert(kDataPrefixSize == 36, "data file prefix");

inline void PutU32(unsigned char* p, DWORD v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline DWORD GetU32(const unsigned char* p)
{
    return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

// Version and zero-padded magic field, the first bytes of either file.
inline void PutPrefix(unsigned char* p, const char* szMagic, size_t nMagicSize)
{
    PutU32(p, kVersion);
    std::memset(p + 4, 0, kMagicFieldSize);
    std::memcpy(p + 4, szMagic, nMagicSize);
}

}  // namespace vant_strtab
