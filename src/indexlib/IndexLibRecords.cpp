// IndexLibRecords.cpp: the header and item records, their byte layouts, and
// the blocks that a load's records come from.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "indexlib/IndexLibInternal.h"
#include "platform/PlatMemory.h"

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

// ---------------------------------------------------------------- record blocks
namespace {

// A block: its pieces' memory, and how many of its records live (one more
// while a load may still take records from it).
struct BlockHead {
    void* pMemory;
    std::size_t nBytes;
    std::size_t nLive;
};

// The header of every piece.
struct PieceHead {
    BlockHead* pBlock;
};
static_assert(sizeof(PieceHead) + sizeof(BlockHead) <= IDXLIB_PIECE_HEADER, "the first piece holds both heads");

// A record made in a block. Released through the virtual destructor (delete
// or OnDeleteItem), it gives its place back to the block instead of the heap.
struct BlockRecord final : SVantIdxLibItem {
    static void operator delete(void* p) noexcept;
};
static_assert(sizeof(BlockRecord) == sizeof(SVantIdxLibItem), "block records have the records' size");

// The memory of the block released last, kept for the next load: a host
// that loads its libraries again (or one after another) then writes its
// records into memory that is already backed, instead of having the system
// back a fresh block page by page. Its first word holds its size. Taken and
// given back whole, with one exchange, by whichever thread releases or loads.
std::atomic<void*> g_pKeptMemory{nullptr};

void FreeMemory(void* memory)
{
    std::size_t bytes;
    std::memcpy(&bytes, memory, sizeof bytes);
    Plat_FreePages(memory, bytes);
}

// Frees what is kept when the program ends (or this shared library is
// unloaded).
struct KeptMemoryRelease {
    ~KeptMemoryRelease()
    {
        if (void* kept = g_pKeptMemory.exchange(nullptr)) FreeMemory(kept);
    }
} g_keptMemoryRelease;

void ReleaseBlock(BlockHead* block)
{
    if (--block->nLive) return;
    void* memory = block->pMemory;
    const std::size_t bytes = block->nBytes;
    std::memcpy(memory, &bytes, sizeof bytes);
    if (void* older = g_pKeptMemory.exchange(memory)) FreeMemory(older);
}

void BlockRecord::operator delete(void* p) noexcept
{
    const uintptr_t piece = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{IDXLIB_PIECE_SIZE} - 1);
    ReleaseBlock(reinterpret_cast<PieceHead*>(piece)->pBlock);
}

// A block of places for dwCount records, or null. Its memory is aligned to
// the piece size, so that a record's piece is its address rounded down.
BlockHead* MakeBlock(DWORD dwCount)
{
    const std::size_t pieces = (static_cast<std::size_t>(dwCount) + IDXLIB_PIECE_RECORDS - 1) / IDXLIB_PIECE_RECORDS;
    if (pieces > SIZE_MAX / IDXLIB_PIECE_SIZE - 1) return nullptr;
    // One piece more than needed, for the alignment.
    std::size_t bytes = (pieces + 1) * IDXLIB_PIECE_SIZE;
    void* memory = g_pKeptMemory.exchange(nullptr);
    std::size_t keptBytes = 0;
    if (memory) std::memcpy(&keptBytes, memory, sizeof keptBytes);
    if (memory && (keptBytes < bytes || keptBytes / 2 > bytes)) {
        // Too small, or far too large to tie up for this table.
        FreeMemory(memory);
        memory = nullptr;
    }
    if (memory) {
        bytes = keptBytes;
    } else {
        // Large pages where the system has them: a search by halves reads
        // records all over the block.
        memory = Plat_AllocZeroedPages(bytes);
        if (!memory) return nullptr;
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + IDXLIB_PIECE_SIZE - 1) &
                            ~(uintptr_t{IDXLIB_PIECE_SIZE} - 1);
    auto* block = reinterpret_cast<BlockHead*>(start + sizeof(PieceHead));
    block->pMemory = memory;
    block->nBytes = bytes;
    block->nLive = 1;
    for (std::size_t i = 0; i < pieces; ++i) reinterpret_cast<PieceHead*>(start + i * IDXLIB_PIECE_SIZE)->pBlock = block;
    return block;
}

// The first place of a block.
char* BlockStart(BlockHead* block) { return reinterpret_cast<char*>(block) - sizeof(PieceHead); }

}  // namespace

void IdxLib_BeginRecords(IdxLibRecordSupply& supply, DWORD dwCount)
{
    IdxLib_EndRecords(supply);
    // A small table gains nothing from a block of its own.
    supply.dwWanted = dwCount >= IDXLIB_PIECE_RECORDS ? dwCount : 0;
}

void IdxLib_EndRecords(IdxLibRecordSupply& supply)
{
    if (supply.pBlock) ReleaseBlock(static_cast<BlockHead*>(supply.pBlock));
    supply.pBlock = nullptr;
    supply.dwNext = supply.dwPlaces = supply.dwWanted = 0;
}

SVantIdxLibItem* IdxLib_NewRecord(IdxLibRecordSupply& supply)
{
    if (supply.dwWanted) {
        if (!supply.pBlock) {
            // The load's first default record: a block for all it may take.
            supply.pBlock = MakeBlock(supply.dwWanted);
            supply.dwNext = 0;
            supply.dwPlaces = supply.dwWanted;
            supply.pLastBlock = supply.pBlock ? BlockStart(static_cast<BlockHead*>(supply.pBlock)) : nullptr;
        }
        auto* block = static_cast<BlockHead*>(supply.pBlock);
        if (block && supply.dwNext < supply.dwPlaces) {
            --supply.dwWanted;
            void* place = const_cast<char*>(IdxLib_BlockPlace(BlockStart(block), supply.dwNext++));
            ++block->nLive;
            return new (place) BlockRecord;
        }
        supply.dwWanted = 0;  // no block to be had: the rest from the heap
    }
    return new (std::nothrow) SVantIdxLibItem;
}
