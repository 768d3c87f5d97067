// PerfFileFormat.h: the byte layout of profile data files (not installed).
//
//   header (40) | node table (76 * N) | user data names (64 * U) | frames
//   frame: U user values (4 each) | frame counter (4) | save time (8) |
//          N node records (12 each)
// All integers little-endian; records are coded field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/PlatFile.h"
#include "timing/VantTiming.h"

namespace perf_file {

// Field offsets.
constexpr int kHeaderMagic = 0, kHeaderVersion = 4, kHeaderTickRate = 8, kHeaderNodeCount = 16,
              kHeaderUserCount = 20, kHeaderReserved = 24;
constexpr int kNodeName = 0, kNodeParent = 64, kNodeSibling = 68, kNodeChild = 72;
constexpr int kDataCalls = 0, kDataTime = 4;
constexpr int kUserValueSize = 4;

static_assert(kHeaderReserved + 16 == PERF_FILE_HEADER_SIZE, "file header is 40 bytes");
static_assert(kNodeChild + 4 == PERF_NODE_HEADER_SIZE, "node header is 76 bytes");
static_assert(kDataTime + 8 == PERF_NODE_DATA_SIZE, "node data is 12 bytes");
static_assert(PERF_FRAME_FIXED_SIZE == 4 + 8, "frame counter and save time");
static_assert(sizeof(PERF_NODE_HEADER) == PERF_NODE_HEADER_SIZE, "the node header table is read as records");

inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutI64(uint8_t* p, int64_t v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline int64_t GetI64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
    return static_cast<int64_t>(u);
}

void EncodeHeader(const PERF_FILE_HEADER& h, uint8_t* p);
void DecodeHeader(const uint8_t* p, PERF_FILE_HEADER& h);
void EncodeNodeHeader(const PERF_NODE_HEADER& n, uint8_t* p);
// The name comes back terminated within its field, whatever the file holds.
void DecodeNodeHeader(const uint8_t* p, PERF_NODE_HEADER& n);
void EncodeNodeData(const PERF_NODE_DATA& d, uint8_t* p);
void DecodeNodeData(const uint8_t* p, PERF_NODE_DATA& d);

// Copies a name into a fixed field of 64 bytes: at most 63 characters, the
// rest zero; a null name leaves the field zero.
void PutName(uint8_t* field, const char* name);

// Sizes and positions of one file, from its header and its length. Counts are
// only trusted after Read succeeded: N >= 1 and U >= 0.
struct Layout {
    PERF_FILE_HEADER header;
    int32_t nodeCount;
    int32_t userCount;
    int64_t fileSize;
    int64_t tablesEnd;   // where frame 0 starts
    int64_t frameSize;
    int64_t frameCount;  // whole frames in the file; 0 when the tables are cut short

    bool Read(PlatFile& f);
    bool TablesFit() const { return tablesEnd <= fileSize; }
    int64_t FrameOffset(int64_t k) const { return tablesEnd + k * frameSize; }
    int64_t UserValueOffset(int64_t k, int32_t index) const { return FrameOffset(k) + int64_t{4} * index; }
    int64_t CounterOffset(int64_t k) const { return FrameOffset(k) + int64_t{4} * userCount; }
    int64_t NodeDataOffset(int64_t k, int32_t node) const
    {
        return CounterOffset(k) + PERF_FRAME_FIXED_SIZE + int64_t{PERF_NODE_DATA_SIZE} * node;
    }
};

// Reads count records of recordSize bytes from offset on, a chunk at a time,
// calling fn(recordIndex, bytes) for each. False on a short read or when no
// chunk buffer can be had.
template <class Fn>
bool ReadRecords(PlatFile& f, int64_t offset, int64_t count, int recordSize, Fn&& fn);

}  // namespace perf_file

// ---------------------------------------------------------------- template body
template <class Fn>
bool perf_file::ReadRecords(PlatFile& f, int64_t offset, int64_t count, int recordSize, Fn&& fn)
{
    constexpr int64_t kChunk = 1024;
    const int64_t perChunk = count < kChunk ? count : kChunk;
    if (perChunk <= 0) return true;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[static_cast<size_t>(perChunk * recordSize)]);
    if (!buf) return false;
    for (int64_t done = 0; done < count;) {
        const int64_t n = count - done < perChunk ? count - done : perChunk;
        if (!f.ReadExactAt(buf.get(), static_cast<size_t>(n * recordSize), offset + done * recordSize)) return false;
        for (int64_t i = 0; i < n; ++i) fn(done + i, buf.get() + i * recordSize);
        done += n;
    }
    return true;
}
