// PerfFileFormat.cpp: coding of profile data file records.
#include "timing/PerfFileFormat.h"

namespace perf_file {

// Converts profile records between structs and their bytes in the file, and works out where things
// lie in a file. Encoders and decoders share the offset constants, so the two directions stay
// matched and struct padding never reaches the file. They check no bounds: the caller supplies a
// buffer that holds the full record. Layout::Read decodes the header first and derives all
// positions from its counts.
void EncodeHeader(const PERF_FILE_HEADER& h, uint8_t* p)
{
    PutU32(p + kHeaderMagic, h.dwMagic);
    PutU32(p + kHeaderVersion, h.dwVersion);
    PutI64(p + kHeaderTickRate, h.i64TickRate);
    PutI32(p + kHeaderNodeCount, h.nNodeCount);
    PutI32(p + kHeaderUserCount, h.nUserCount);
    std::memcpy(p + kHeaderReserved, h.abReserved, sizeof h.abReserved);
}

void DecodeHeader(const uint8_t* p, PERF_FILE_HEADER& h)
{
    h.dwMagic = GetU32(p + kHeaderMagic);
    h.dwVersion = GetU32(p + kHeaderVersion);
    h.i64TickRate = GetI64(p + kHeaderTickRate);
    h.nNodeCount = GetI32(p + kHeaderNodeCount);
    h.nUserCount = GetI32(p + kHeaderUserCount);
    std::memcpy(h.abReserved, p + kHeaderReserved, sizeof h.abReserved);
}

void EncodeNodeHeader(const PERF_NODE_HEADER& n, uint8_t* p)
{
    std::memcpy(p + kNodeName, n.szName, PERF_NAME_SIZE);
    PutI32(p + kNodeParent, n.nParent);
    PutI32(p + kNodeSibling, n.nSibling);
    PutI32(p + kNodeChild, n.nChild);
}

void DecodeNodeHeader(const uint8_t* p, PERF_NODE_HEADER& n)
{
    std::memcpy(n.szName, p + kNodeName, PERF_NAME_SIZE);
    n.szName[PERF_NAME_SIZE - 1] = 0;
    n.nParent = GetI32(p + kNodeParent);
    n.nSibling = GetI32(p + kNodeSibling);
    n.nChild = GetI32(p + kNodeChild);
}

void EncodeNodeData(const PERF_NODE_DATA& d, uint8_t* p)
{
    PutI32(p + kDataCalls, d.nTotalCalls);
    PutI64(p + kDataTime, d.i64TotalTime);
}

void DecodeNodeData(const uint8_t* p, PERF_NODE_DATA& d)
{
    d.nTotalCalls = GetI32(p + kDataCalls);
    d.i64TotalTime = GetI64(p + kDataTime);
}

void PutName(uint8_t* field, const char* name)
{
    // Clearing the field first provides the terminator and leaves no stale bytes after a short
    // name.
    std::memset(field, 0, PERF_NAME_SIZE);
    if (!name) return;
    size_t n = 0;
    while (n < PERF_NAME_SIZE - 1 && name[n]) ++n;
    std::memcpy(field, name, n);
}

bool Layout::Read(PlatFile& f)
{
    uint8_t raw[PERF_FILE_HEADER_SIZE];
    if (!f.ReadExactAt(raw, sizeof raw, 0)) return false;
    DecodeHeader(raw, header);
    nodeCount = header.nNodeCount;
    userCount = header.nUserCount;
    fileSize = f.Size();
    // On this return the positions below are not set, so a Layout must not be used after a failed
    // Read.
    if (nodeCount < 1 || userCount < 0 || fileSize < 0) return false;
    tablesEnd = PERF_FILE_HEADER_SIZE + int64_t{PERF_NODE_HEADER_SIZE} * nodeCount +
                int64_t{PERF_USER_NAME_SIZE} * userCount;
    // At least 24, since there is one node or more, so the division below cannot be by zero.
    frameSize = int64_t{4} * userCount + PERF_FRAME_FIXED_SIZE + int64_t{PERF_NODE_DATA_SIZE} * nodeCount;
    // With tables ending at 396 and frames of 56, a file of 520 bytes holds 124 / 56 = 2 whole
    // frames.
    frameCount = TablesFit() ? (fileSize - tablesEnd) / frameSize : 0;
    return true;
}

}  // namespace perf_file
