// PerfDataWriter.cpp: saving the profiler's tree and counters to profile
// data files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatTime.h"
#include "timing/PerfFileFormat.h"
#include "timing/PerfTree.h"

using namespace perf_file;

namespace {

// The longest backup name the file's own folder logic allows.
constexpr size_t kMaxPathChars = 259;

// The value -1 marks a missing link, because 0 is itself a valid index (InTable accepts it).
int32_t IndexOf(CPerfNode* n) { return n ? n->GetIndex() : -1; }

// Replaces the node's pointers with table indexes, since an address means nothing to whoever loads
// the file. No initialiser is needed for h: PutName fills the whole name field and the three links
// are assigned below.
PERF_NODE_HEADER MakeNodeHeader(CPerfNode& n)
{
    PERF_NODE_HEADER h;
    PutName(reinterpret_cast<uint8_t*>(h.szName), n.GetName());
    h.nParent = IndexOf(n.GetParent());
    h.nSibling = IndexOf(n.GetSibling());
    h.nChild = IndexOf(n.GetChild());
    return h;
}

PERF_NODE_DATA MakeNodeData(CPerfNode& n) { return PERF_NODE_DATA{n.GetTotalCalls(), n.GetTotalTime()}; }

// Guards the indexed writes below: a node whose index does not fit a table of count entries is
// skipped instead of landing outside the buffer.
bool InTable(CPerfNode& n, int32_t count) { return n.GetIndex() >= 0 && n.GetIndex() < count; }

// The trailing () zeroes the bytes, so slots no node fills go out as zeros. Running out of memory
// gives a null pointer, which callers have to test.
std::unique_ptr<uint8_t[]> ZeroedBuffer(size_t size) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]()); }

// Header, node table and user data names: where frame 0 starts.
size_t TablesBytes(int32_t nodeCount, int32_t userCount)
{
    // The counts are widened before multiplying. With 3 nodes and 2 user values this is 40 + 228 +
    // 128 = 396 bytes.
    return PERF_FILE_HEADER_SIZE + size_t{PERF_NODE_HEADER_SIZE} * static_cast<size_t>(nodeCount) +
           size_t{PERF_USER_NAME_SIZE} * static_cast<size_t>(userCount);
}

size_t FrameBytes(int32_t nodeCount, int32_t userCount)
{
    // Must agree with frameSize in Layout::Read, or readers lose the frame positions. With 3 nodes
    // and 2 user values it is 8 + 12 + 36 = 56 bytes.
    return size_t{4} * static_cast<size_t>(userCount) + PERF_FRAME_FIXED_SIZE +
           size_t{PERF_NODE_DATA_SIZE} * static_cast<size_t>(nodeCount);
}

// A null name array is accepted only when there are no user values.
bool ValidUserArgs(int nUserCount, const char** ppszUserNames)
{
    return nUserCount >= 0 && (nUserCount == 0 || ppszUserNames);
}

}  // namespace

// ---------------------------------------------------------------- node tables
void CPerfManager::ExportNodeHeader(CPerfNode* pNode, PERF_NODE_HEADER* pTable)
{
    VANT_FAIL_IF_VOID(!pTable);
    const int32_t count = m_nNodeCount;
    // Records are placed by node index, not in walk order, so the parent, sibling and child
    // indexes in them point at the right entries. The caller's table needs room for m_nNodeCount
    // entries.
    PerfTreeAccess::ForEach(pNode, [&](CPerfNode& n) {
        if (InTable(n, count)) pTable[n.GetIndex()] = MakeNodeHeader(n);
    });
}

void CPerfManager::ExportNodeData(CPerfNode* pNode, PERF_NODE_DATA* pTable)
{
    VANT_FAIL_IF_VOID(!pTable);
    const int32_t count = m_nNodeCount;
    // Uses the same indexing as ExportNodeHeader, so entry i of both tables describes the same
    // node.
    PerfTreeAccess::ForEach(pNode, [&](CPerfNode& n) {
        if (InTable(n, count)) pTable[n.GetIndex()] = MakeNodeData(n);
    });
}

// ---------------------------------------------------------------- header and tables
namespace {

// Header, node table and user data names of a tree, written to out.
bool WriteHeaderAndTables(PlatAtomicFile& out, CPerfNode* root, int32_t nodeCount, int nUserCount,
                          const char** ppszUserNames)
{
    const size_t size = TablesBytes(nodeCount, nUserCount);
    std::unique_ptr<uint8_t[]> buf = ZeroedBuffer(size);
    VANT_FAIL_IF(!buf, false);

    // The braces also zero the reserved bytes, which EncodeHeader copies to the file.
    PERF_FILE_HEADER h{};
    h.dwMagic = PERF_FILE_MAGIC;
    h.dwVersion = PERF_FILE_VERSION;
    h.i64TickRate = PerfGetTickRate();
    h.nNodeCount = nodeCount;
    h.nUserCount = nUserCount;
    EncodeHeader(h, buf.get());

    uint8_t* const nodes = buf.get() + PERF_FILE_HEADER_SIZE;
    PerfTreeAccess::ForEach(root, [&](CPerfNode& n) {
        if (InTable(n, nodeCount)) EncodeNodeHeader(MakeNodeHeader(n), nodes + size_t{PERF_NODE_HEADER_SIZE} * n.GetIndex());
    });
    uint8_t* const names = nodes + size_t{PERF_NODE_HEADER_SIZE} * static_cast<size_t>(nodeCount);
    for (int i = 0; i < nUserCount; ++i) PutName(names + size_t{PERF_USER_NAME_SIZE} * i, ppszUserNames[i]);
    return out.Write(buf.get(), size);
}

}  // namespace

bool CPerfManager::CreateFileHeader(const char* pszFile, int nUserCount, const char** ppszUserNames)
{
    // The root is null if its allocation failed or ReleaseMemory has run.
    VANT_FAIL_IF(!pszFile || !m_pRoot || !ValidUserArgs(nUserCount, ppszUserNames), false);
    const std::string path = Plat_InternalPath(pszFile);
    PlatAtomicFile out;
    VANT_FAIL_IF(!out.Open(path.c_str()), false);
    VANT_FAIL_IF(!WriteHeaderAndTables(out, m_pRoot, m_nNodeCount, nUserCount, ppszUserNames), false);
    return out.Commit();
}

// ---------------------------------------------------------------- migration
bool CPerfManager::RecreateDataFile(const char* pszFile, int nOldNodeCount, int nUserCount,
                                    const char** ppszUserNames)
{
    VANT_FAIL_IF(!pszFile || !m_pRoot || !ValidUserArgs(nUserCount, ppszUserNames), false);
    // The tree may have grown but not shrunk since the file was written. This also guarantees that
    // an old frame fits in the new frame's buffer below.
    VANT_FAIL_IF(nOldNodeCount < 1 || nOldNodeCount > m_nNodeCount, false);
    const std::string path = Plat_InternalPath(pszFile);
    const std::string backup = path + ".bak.pfl";
    // The suffix adds 8 characters, so a path of 251 still passes and one of 252 is refused before
    // anything is written.
    VANT_FAIL_IF(backup.size() > kMaxPathChars, false);

    // The frames are re-read by the counts given; they must be the file's.
    {
        PlatFile old;
        Layout layout;
        VANT_FAIL_IF(!old.OpenRead(path.c_str()) || !layout.Read(old), false);
        VANT_FAIL_IF(layout.nodeCount != nOldNodeCount || layout.userCount != nUserCount, false);
    }
    VANT_FAIL_IF(!Plat_CopyFile(path.c_str(), backup.c_str(), false), false);

    PlatFile in;
    Layout old;
    // Frames are read from the backup because the original path is about to be replaced. The
    // layout is read again from that copy, so the offsets belong to the file actually being read.
    VANT_FAIL_IF(!in.OpenRead(backup.c_str()) || !old.Read(in), false);
    PlatAtomicFile out;
    VANT_FAIL_IF(!out.Open(path.c_str()), false);
    VANT_FAIL_IF(!WriteHeaderAndTables(out, m_pRoot, m_nNodeCount, nUserCount, ppszUserNames), false);

    // Each old frame, followed by zero records for the nodes added since.
    const size_t oldFrame = static_cast<size_t>(old.frameSize);
    const size_t newFrame = FrameBytes(m_nNodeCount, nUserCount);
    // Node records come last in a frame and the user count is unchanged, so an old frame is a
    // prefix of the new one. Reads fill just that prefix and the tail stays zero on every pass:
    // going from 2 to 4 nodes without user values, 36 bytes are read and 60 written.
    std::unique_ptr<uint8_t[]> buf = ZeroedBuffer(newFrame);
    VANT_FAIL_IF(!buf, false);
    // Only whole frames are counted, so a cut-off frame at the end of the old file is dropped.
    for (int64_t k = 0; k < old.frameCount; ++k) {
        VANT_FAIL_IF(!in.ReadExactAt(buf.get(), oldFrame, old.FrameOffset(k)), false);
        VANT_FAIL_IF(!out.Write(buf.get(), newFrame), false);
    }
    // Releases the backup before it is deleted below.
    in.Close();
    VANT_FAIL_IF(!out.Commit(), false);
    // Reached only after a successful Commit; an earlier failure leaves the backup on disk. The
    // result is ignored, as a leftover backup does not spoil the new file.
    Plat_DeleteFile(backup.c_str());
    return true;
}

// Brings the file into line with the current tree before a frame is added. Equal counts leave it
// alone, and fewer nodes lead to RecreateDataFile, which keeps the frames. Otherwise, as with a
// missing file, cut-off tables, another user count or more nodes than the tree has,
// CreateFileHeader starts it afresh without frames.
bool CPerfManager::HandleOldFile(const char* pszFile, int nUserCount, const char** ppszUserNames)
{
    // The functions called below convert the path again, so Plat_InternalPath has to accept its
    // own result.
    const std::string path = Plat_InternalPath(pszFile);
    PlatFile f;
    Layout layout;
    if (f.OpenRead(path.c_str()) && layout.Read(f) && layout.TablesFit() && layout.userCount == nUserCount) {
        // Closed first, because RecreateDataFile replaces this same path.
        f.Close();
        if (layout.nodeCount == m_nNodeCount) return true;
        if (layout.nodeCount < m_nNodeCount)
            return RecreateDataFile(path.c_str(), layout.nodeCount, nUserCount, ppszUserNames);
    }
    f.Close();
    return CreateFileHeader(path.c_str(), nUserCount, ppszUserNames);
}

// ---------------------------------------------------------------- frames
bool CPerfManager::SaveDataFrame(const char* pszFile, int* pUserData, const char** ppszUserNames, int nUserCount)
{
    // The names are not checked here, since they matter only if HandleOldFile has to write the
    // tables, and ValidUserArgs tests them there.
    VANT_FAIL_IF(!pszFile || !m_pRoot || nUserCount < 0 || (nUserCount > 0 && !pUserData), false);
    const std::string path = Plat_InternalPath(pszFile);
    // Must come first: the offsets computed below assume tables with exactly the current node and
    // user counts.
    VANT_FAIL_IF(!HandleOldFile(path.c_str(), nUserCount, ppszUserNames), false);

    const int32_t nodeCount = m_nNodeCount;
    const size_t size = FrameBytes(nodeCount, nUserCount);
    std::unique_ptr<uint8_t[]> buf = ZeroedBuffer(size);
    VANT_FAIL_IF(!buf, false);
    uint8_t* p = buf.get();
    // Moves p past the user values, leaving it at the frame counter. With 2 user values the
    // counter is at byte 8, the time at 12 and the node records at 20.
    for (int i = 0; i < nUserCount; ++i, p += kUserValueSize) PutI32(p, pUserData[i]);
    PutI32(p, m_nFrameCounter);
    PutI64(p + 4, Plat_Time64());
    uint8_t* const records = p + PERF_FRAME_FIXED_SIZE;
    PerfTreeAccess::ForEach(m_pRoot, [&](CPerfNode& n) {
        if (InTable(n, nodeCount))
            EncodeNodeData(MakeNodeData(n), records + size_t{PERF_NODE_DATA_SIZE} * n.GetIndex());
    });

    // The frame goes after the last whole frame: the bytes of a frame whose
    // write was interrupted are written over (they are fewer than a frame),
    // so that every later frame stays where the readers look for it.
    FILE* fp = Plat_fopen(path.c_str(), "r+b");
    VANT_FAIL_IF(!fp, false);
    std::setvbuf(fp, nullptr, _IONBF, 0);  // the frame goes out in one write
    bool written = false;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        const long end = std::ftell(fp);
        const long tables = static_cast<long>(TablesBytes(nodeCount, nUserCount));
        // Also rejects the -1 that ftell returns on failure.
        if (end >= tables) {
            // The division rounds down to whole frames. With 1 node and no user values the tables
            // take 116 bytes and a frame 24, so a file of 150 bytes gives 116 + 24 = 140, and the
            // 10 stray bytes are overwritten.
            const long whole = tables + (end - tables) / static_cast<long>(size) * static_cast<long>(size);
            written = std::fseek(fp, whole, SEEK_SET) == 0 && std::fwrite(buf.get(), 1, size, fp) == size;
        }
    }
    // Closed in a statement of its own, so that a failed write cannot skip it.
    const bool closed = std::fclose(fp) == 0;
    return written && closed;
}
