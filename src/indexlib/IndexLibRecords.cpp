// IndexLibRecords.cpp: the header and item records and their byte layouts.
#include <cstring>

#include "indexlib/IndexLibInternal.h"

// ---------------------------------------------------------------- header
SVantIndexLibHeader::SVantIndexLibHeader(WORD wMajor, WORD wMinor)
    : m_wMajorVersion(wMajor), m_wMinorVersion(wMinor), m_dwNumber(0), m_dwFlags(VANT_IDXLIB_FLAG_SORTED),
      m_dwCustomFlags(0)
{
    std::memset(m_szFolder, 0, sizeof m_szFolder);
    std::memset(m_byReserved, 0, sizeof m_byReserved);
}

SVantIndexLibHeader& SVantIndexLibHeader::operator=(const SVantIndexLibHeader& other)
{
    if (this != &other) {
        m_wMajorVersion = other.m_wMajorVersion;
        m_wMinorVersion = other.m_wMinorVersion;
        m_dwNumber = other.m_dwNumber;
        std::memcpy(m_szFolder, other.m_szFolder, sizeof m_szFolder);
        m_dwFlags = other.m_dwFlags;
        m_dwCustomFlags = other.m_dwCustomFlags;
        std::memcpy(m_byReserved, other.m_byReserved, sizeof m_byReserved);
    }
    return *this;
}

int SVantIndexLibHeader::IsValid(WORD wMajor, WORD wMinor)
{
    if (m_wMajorVersion < wMajor) return 1;
    return m_wMajorVersion == wMajor && m_wMinorVersion <= wMinor ? 1 : 0;
}

DWORD SVantIndexLibHeader::GetLibRawSize() const
{
    return static_cast<DWORD>(VANT_IDXLIB_HEADER_SIZE + VANT_IDXLIB_ITEM_SIZE * m_dwNumber);
}

int SVantIndexLibHeader::IsHaveCustomFlag(DWORD dwMask) const { return (m_dwCustomFlags & dwMask) ? 1 : 0; }

void SVantIndexLibHeader::SetCustomFlag(DWORD dwMask, int bSet)
{
    if (bSet)
        m_dwCustomFlags |= dwMask;
    else
        m_dwCustomFlags &= ~dwMask;
}

void SVantIndexLibHeader::ModifyCustomFlag(DWORD dwAdd, DWORD dwRemove)
{
    if (dwRemove) m_dwCustomFlags &= ~dwRemove;
    if (dwAdd) m_dwCustomFlags |= dwAdd;
}

void SVantIndexLibHeader::ResetCustomFlag(DWORD dwValue) { m_dwCustomFlags = dwValue; }

int SVantIndexLibHeader::IsPacked() const { return (m_dwFlags & VANT_IDXLIB_FLAG_PACKED) ? 1 : 0; }

void SVantIndexLibHeader::SetPacked(int bPacked)
{
    if (bPacked)
        m_dwFlags = (m_dwFlags | VANT_IDXLIB_FLAG_PACKED) & ~VANT_IDXLIB_FLAG_STREAM;
    else
        m_dwFlags &= ~VANT_IDXLIB_FLAG_PACKED;
}

int SVantIndexLibHeader::IsSorted() const { return (m_dwFlags & VANT_IDXLIB_FLAG_SORTED) ? 1 : 0; }

void SVantIndexLibHeader::SetSorted(int bSorted)
{
    if (bSorted)
        m_dwFlags |= VANT_IDXLIB_FLAG_SORTED;
    else
        m_dwFlags &= ~VANT_IDXLIB_FLAG_SORTED;
}

int SVantIndexLibHeader::IsStreamLib() const { return (m_dwFlags & VANT_IDXLIB_FLAG_STREAM) ? 1 : 0; }

void SVantIndexLibHeader::SetStreamLib(int bStream)
{
    if (!bStream)
        m_dwFlags &= ~VANT_IDXLIB_FLAG_STREAM;
    else if (!(m_dwFlags & VANT_IDXLIB_FLAG_PACKED))
        m_dwFlags |= VANT_IDXLIB_FLAG_STREAM;
}

void IdxLib_WriteHeader(const SVantIndexLibHeader& h, unsigned char* p)
{
    IdxLib_PutU16(p + VANT_IDXLIB_HDR_MAJOR, h.m_wMajorVersion);
    IdxLib_PutU16(p + VANT_IDXLIB_HDR_MINOR, h.m_wMinorVersion);
    IdxLib_PutU32(p + VANT_IDXLIB_HDR_NUMBER, h.m_dwNumber);
    std::memcpy(p + VANT_IDXLIB_HDR_FOLDER, h.m_szFolder, VANT_IDXLIB_NAME_SIZE);
    IdxLib_PutU32(p + VANT_IDXLIB_HDR_FLAGS, h.m_dwFlags);
    IdxLib_PutU32(p + VANT_IDXLIB_HDR_CUSTOM, h.m_dwCustomFlags);
    std::memcpy(p + VANT_IDXLIB_HDR_RESERVED, h.m_byReserved, VANT_IDXLIB_HEADER_RESERVED);
}

void IdxLib_ReadHeader(const unsigned char* p, SVantIndexLibHeader& h)
{
    h.m_wMajorVersion = IdxLib_GetU16(p + VANT_IDXLIB_HDR_MAJOR);
    h.m_wMinorVersion = IdxLib_GetU16(p + VANT_IDXLIB_HDR_MINOR);
    h.m_dwNumber = IdxLib_GetU32(p + VANT_IDXLIB_HDR_NUMBER);
    std::memcpy(h.m_szFolder, p + VANT_IDXLIB_HDR_FOLDER, VANT_IDXLIB_NAME_SIZE);
    h.m_dwFlags = IdxLib_GetU32(p + VANT_IDXLIB_HDR_FLAGS);
    h.m_dwCustomFlags = IdxLib_GetU32(p + VANT_IDXLIB_HDR_CUSTOM);
    std::memcpy(h.m_byReserved, p + VANT_IDXLIB_HDR_RESERVED, VANT_IDXLIB_HEADER_RESERVED);
}

void IdxLib_WriteMagic(unsigned char* p) { std::memcpy(p, VANT_IDXLIB_MAGIC, VANT_IDXLIB_MAGIC_SIZE); }

bool IdxLib_IsMagic(const unsigned char* p) { return std::memcmp(p, VANT_IDXLIB_MAGIC, VANT_IDXLIB_MAGIC_SIZE) == 0; }

// ---------------------------------------------------------------- item
SVantIdxLibItem::SVantIdxLibItem() : m_dwID(0), m_dwSize(0), m_dwOffset(0)
{
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    std::memset(m_byReserved, 0, sizeof m_byReserved);
}

SVantIdxLibItem::SVantIdxLibItem(const SVantIdxLibItem& other)
    : m_dwID(other.m_dwID), m_dwSize(other.m_dwSize), m_dwOffset(other.m_dwOffset)
{
    std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
    std::memcpy(m_byReserved, other.m_byReserved, sizeof m_byReserved);
}

SVantIdxLibItem& SVantIdxLibItem::operator=(const SVantIdxLibItem& other)
{
    if (this != &other) {
        std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
        m_dwID = other.m_dwID;
        m_dwSize = other.m_dwSize;
        m_dwOffset = other.m_dwOffset;
        std::memcpy(m_byReserved, other.m_byReserved, sizeof m_byReserved);
    }
    return *this;
}

SVantIdxLibItem::~SVantIdxLibItem() = default;

void SVantIdxLibItem::OnUpdateItem() {}
void SVantIdxLibItem::OnInitFromFile(const char*) {}
void SVantIdxLibItem::OnUpdateToFile(const char*) const {}
void SVantIdxLibItem::SerializeTo(FILE*) const {}
void SVantIdxLibItem::UnserializeFrom(FILE*) {}

DWORD SVantIdxLibItem::GetID() const { return m_dwID; }
char* SVantIdxLibItem::GetFileName() { return m_szFileName; }
const char* SVantIdxLibItem::GetConstFileName() const { return m_szFileName; }
DWORD SVantIdxLibItem::GetItemDataSize() { return static_cast<DWORD>(VANT_IDXLIB_ITEM_SIZE); }

void SVantIdxLibItem::SaveToFile(FILE* fp)
{
    if (!fp) return;
    unsigned char rec[VANT_IDXLIB_ITEM_SIZE];
    SaveToBuffer(rec);
    std::fwrite(rec, 1, sizeof rec, fp);
}

void SVantIdxLibItem::ReadFromeFile(FILE* fp)
{
    if (!fp) return;
    // Field by field: a field the stream cannot supply whole keeps its value.
    unsigned char name[VANT_IDXLIB_NAME_SIZE];
    unsigned char field[4];
    unsigned char reserved[VANT_IDXLIB_ITEM_RESERVED];
    if (std::fread(name, 1, sizeof name, fp) == sizeof name) std::memcpy(m_szFileName, name, sizeof name);
    if (std::fread(field, 1, 4, fp) == 4) m_dwID = IdxLib_GetU32(field);
    if (std::fread(field, 1, 4, fp) == 4) m_dwSize = IdxLib_GetU32(field);
    if (std::fread(field, 1, 4, fp) == 4) m_dwOffset = IdxLib_GetU32(field);
    if (std::fread(reserved, 1, sizeof reserved, fp) == sizeof reserved)
        std::memcpy(m_byReserved, reserved, sizeof reserved);
    m_szFileName[VANT_IDXLIB_NAME_SIZE - 1] = 0;
}

void SVantIdxLibItem::SaveToBuffer(unsigned char* p)
{
    if (!p) return;
    std::memcpy(p + VANT_IDXLIB_ITEM_NAME, m_szFileName, VANT_IDXLIB_NAME_SIZE);
    IdxLib_PutU32(p + VANT_IDXLIB_ITEM_ID, m_dwID);
    IdxLib_PutU32(p + VANT_IDXLIB_ITEM_DATASIZE, m_dwSize);
    IdxLib_PutU32(p + VANT_IDXLIB_ITEM_OFFSET, m_dwOffset);
    std::memcpy(p + VANT_IDXLIB_ITEM_RES, m_byReserved, VANT_IDXLIB_ITEM_RESERVED);
}

void SVantIdxLibItem::ReadFromeBuffer(unsigned char* p)
{
    if (!p) return;
    std::memcpy(m_szFileName, p + VANT_IDXLIB_ITEM_NAME, VANT_IDXLIB_NAME_SIZE);
    m_dwID = IdxLib_GetU32(p + VANT_IDXLIB_ITEM_ID);
    m_dwSize = IdxLib_GetU32(p + VANT_IDXLIB_ITEM_DATASIZE);
    m_dwOffset = IdxLib_GetU32(p + VANT_IDXLIB_ITEM_OFFSET);
    std::memcpy(m_byReserved, p + VANT_IDXLIB_ITEM_RES, VANT_IDXLIB_ITEM_RESERVED);
    m_szFileName[VANT_IDXLIB_NAME_SIZE - 1] = 0;
}
