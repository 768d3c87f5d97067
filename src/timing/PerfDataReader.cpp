// PerfDataReader.cpp: reading profile data files back, into the manager's
// tree (OpenDataFile, LoadDataFrame) or straight into the caller's arrays.
//
// The files are treated as hostile: every count is checked against the
// file's length before it sizes anything, node tables are refused unless they
// form one tree, and the per-frame readers visit whole frames only.
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "timing/PerfFileFormat.h"
#include "timing/PerfTree.h"

using namespace perf_file;

namespace {

// Reads recorded profile frames from a file whose positions come from a Layout, filled when the
// file is opened. OpenDataFile must succeed first for LoadDataFrame to work: it builds the node
// tree and the index array through which LoadDataFrame later puts one frame's calls and times into
// the nodes. The remaining readers need no loaded tree; they open the file anew, seek to the
// values they want and fill the caller's arrays or sums. Where they walk over frames, a failed
// read ends the walk, and the result covers the frames read before it.
bool OpenLayout(const char* pszFile, PlatFile& f, Layout& layout)
{
    return pszFile && f.OpenRead(Plat_InternalPath(pszFile).c_str()) && layout.Read(f);
}

// Frames from … to - 1 that exist whole in the file.
struct FrameRange {
    int64_t first, end;
};
// Limits a requested range to the file's frames and never returns an end below first. With 8
// frames, -5 to 10 becomes 0 to 8, and 12 to 20 becomes 12 to 12, which a loop passes over.
FrameRange Clip(const Layout& l, int64_t from, int64_t to)
{
    const int64_t first = from < 0 ? 0 : from;
    const int64_t end = to < l.frameCount ? to : l.frameCount;
    return FrameRange{first, end < first ? first : end};
}

bool ReadI32At(PlatFile& f, int64_t off, int32_t& v)
{
    uint8_t b[4];
    if (!f.ReadExactAt(b, sizeof b, off)) return false;
    v = GetI32(b);
    return true;
}

bool ReadI64At(PlatFile& f, int64_t off, int64_t& v)
{
    uint8_t b[8];
    if (!f.ReadExactAt(b, sizeof b, off)) return false;
    v = GetI64(b);
    return true;
}

// The largest and smallest value seen and the first frame of each.
template <class T>
struct Extremes {
    // Each field starts at the opposite end of the range, so the first ordinary value replaces
    // both. When no value was seen, max stays below min, which tells an empty result from a real
    // one.
    T max = std::numeric_limits<T>::min();
    T min = std::numeric_limits<T>::max();
    int maxFrame = 0, minFrame = 0;
    void See(T v, int64_t k)
    {
        // Strict comparisons keep the earliest frame among equal values. The two tests are
        // independent because the first value is usually both the largest and the smallest.
        if (v > max) max = v, maxFrame = static_cast<int>(k);
        if (v < min) min = v, minFrame = static_cast<int>(k);
    }
};

// A frame is read whole (or its user values are), so its size must fit 32
// bits: checked before the size is converted, which a 32-bit size_t would
// cut short.
constexpr int64_t kMaxFrameSize = 0xFFFFFFFFll;

// Sums that a damaged file may push past the type's range wrap instead.
template <class T, class U>
void AddWrapping(T& total, U value)
{
    using Unsigned = typename std::make_unsigned<T>::type;
    // Signed overflow is undefined in C++, so the addition is done unsigned and converted back. A
    // 32-bit total of 2147483647 plus 1 becomes -2147483648.
    total = static_cast<T>(static_cast<Unsigned>(total) + static_cast<Unsigned>(static_cast<T>(value)));
}

// Checks that the node table forms one tree below the root: every index in
// range, every node 1 … N-1 reached exactly once through the child and
// sibling links from record 0, and each node's parent index naming the node
// whose child list holds it.
bool IsOneTree(const PERF_NODE_HEADER* table, int32_t n)
{
    // A lone root has no links that a caller would follow, so its record is not examined further.
    if (n == 1) return true;
    std::unique_ptr<uint8_t[]> seen(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
    std::unique_ptr<int32_t[]> todo(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    if (!seen || !todo) return false;
    // A link is -1 for none or the index of a node below the root. 0 is refused because the root
    // is nobody's child or sibling.
    auto link = [n](int32_t i) { return i == -1 || (i >= 1 && i < n); };
    // This pass must come before the walk, which uses the links as array indexes without checking
    // them again.
    for (int32_t i = 1; i < n; ++i)
        if (!link(table[i].nChild) || !link(table[i].nSibling) || table[i].nParent < 0 || table[i].nParent >= n)
            return false;
    if (!link(table[0].nChild)) return false;

    int32_t pending = 0, reached = 0;
    // The walk keeps its own stack instead of recursing, so a very deep tree cannot exhaust the
    // call stack. Each node is pushed at most once, so n slots are enough.
    todo[pending++] = 0;
    while (pending > 0) {
        const int32_t parent = todo[--pending];
        for (int32_t c = table[parent].nChild; c != -1; c = table[c].nSibling) {
            // A node met twice means a cycle or a node shared by two lists. Stopping here also
            // guarantees that the sibling loop ends.
            if (seen[c] || table[c].nParent != parent) return false;
            seen[c] = 1;
            ++reached;
            todo[pending++] = c;
        }
    }
    // Nodes that link only to each other are never reached from the root; they show up as a count
    // below n - 1.
    return reached == n - 1;
}

}  // namespace

bool CPerfManager::VerifyFileHeader(PERF_FILE_HEADER* pHeader)
{
    return pHeader && pHeader->dwMagic == PERF_FILE_MAGIC && pHeader->dwVersion == PERF_FILE_VERSION;
}

// ---------------------------------------------------------------- into the tree
bool CPerfManager::OpenDataFile(const char* pszFile, int* pFrameCount, int* pUserCount)
{
    // The tree below the root is replaced: no sample may point into it.
    VANT_FAIL_IF(!m_pRoot || m_pCurrentNode != m_pRoot, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    // TablesFit has to pass before the node count is used to size the allocations below.
    VANT_FAIL_IF(!VerifyFileHeader(&layout.header) || !layout.TablesFit(), false);
    const int32_t n = layout.nodeCount;

    // Everything is built beside the manager and installed only when whole.
    std::unique_ptr<PERF_NODE_HEADER[]> table(new (std::nothrow) PERF_NODE_HEADER[static_cast<size_t>(n)]);
    VANT_FAIL_IF(!table, false);
    VANT_FAIL_IF(!ReadRecords(f, PERF_FILE_HEADER_SIZE, n, PERF_NODE_HEADER_SIZE,
                              [&](int64_t i, const uint8_t* p) { DecodeNodeHeader(p, table[i]); }),
                 false);
    f.Close();
    VANT_FAIL_IF(!IsOneTree(table.get(), n), false);

    // The array starts out all null. Slot 0 stays null, since the root is the manager's own
    // m_pRoot and not a node created here.
    std::unique_ptr<CPerfNode*[]> nodes(new (std::nothrow) CPerfNode*[static_cast<size_t>(n)]());
    VANT_FAIL_IF(!nodes, false);
    bool allocated = true;
    for (int32_t i = 1; i < n && allocated; ++i) {
        nodes[i] = new (std::nothrow) CPerfNode(table[i].szName);
        allocated = nodes[i] != nullptr;
        if (allocated) PerfTreeAccess::Index(*nodes[i]) = i;
    }
    if (!allocated) {
        // Links are set only after all nodes exist, so the nodes are deleted one by one. Slots not
        // reached before the failure are null, which delete accepts.
        for (int32_t i = 1; i < n; ++i) delete nodes[i];
        return false;
    }
    auto at = [&](int32_t i) { return i >= 0 ? nodes[i] : nullptr; };
    for (int32_t i = 1; i < n; ++i) {
        PerfTreeAccess::Child(*nodes[i]) = at(table[i].nChild);
        PerfTreeAccess::Sibling(*nodes[i]) = at(table[i].nSibling);
        // Parent index 0 must be mapped to m_pRoot by hand, because nodes[0] is null.
        PerfTreeAccess::Parent(*nodes[i]) = table[i].nParent == 0 ? m_pRoot : nodes[table[i].nParent];
    }

    // No step from here on returns failure, so the old tree is given up only once its replacement
    // is complete.
    PerfTreeAccess::DestroyChain(PerfTreeAccess::Child(*m_pRoot));
    // With n above 1, IsOneTree has reached at least one node from the root, so nChild is a valid
    // index here and not -1.
    PerfTreeAccess::Child(*m_pRoot) = n > 1 ? nodes[table[0].nChild] : nullptr;
    delete[] m_ppNodeArr;
    delete[] m_pNodeHeaderArr;
    m_ppNodeArr = nodes.release();
    m_pNodeHeaderArr = table.release();
    // LoadDataFrame compares a file's node count with both of these before it uses the arrays.
    m_nNodeCount = m_nLoadedNodeCount = n;
    m_nLoadedUserCount = layout.userCount;
    Perf_SetTickRate(layout.header.i64TickRate);
    if (pUserCount) *pUserCount = layout.userCount;
    // The file's frame count is 64 bits wide; one beyond int is reported as INT_MAX.
    if (pFrameCount) *pFrameCount = layout.frameCount > INT_MAX ? INT_MAX : static_cast<int>(layout.frameCount);
    return true;
}

bool CPerfManager::LoadDataFrame(const char* pszFile, int nFrame, int* pUserData, int64_t* pSaveTime)
{
    // Both arrays are installed by OpenDataFile, so a call before it fails here.
    VANT_FAIL_IF(!pszFile || !m_ppNodeArr || !m_pNodeHeaderArr || nFrame < 0, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    // Records are matched to nodes by index alone, so the file must have as many nodes as the tree
    // and the arrays.
    VANT_FAIL_IF(layout.nodeCount != m_nNodeCount || layout.nodeCount != m_nLoadedNodeCount, false);
    VANT_FAIL_IF(layout.userCount != m_nLoadedUserCount || nFrame >= layout.frameCount, false);

    VANT_FAIL_IF(layout.frameSize > kMaxFrameSize, false);
    const size_t size = static_cast<size_t>(layout.frameSize);
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size]);
    VANT_FAIL_IF(!buf, false);
    // The whole frame is read before anything is stored, so a failed read leaves the tree and the
    // caller's outputs unchanged.
    VANT_FAIL_IF(!f.ReadExactAt(buf.get(), size, layout.FrameOffset(nFrame)), false);

    const uint8_t* p = buf.get();
    // p advances even when the caller wants no user values, because the frame counter and the save
    // time follow them.
    for (int32_t i = 0; i < layout.userCount; ++i, p += kUserValueSize)
        if (pUserData) pUserData[i] = GetI32(p);
    m_nFrameCounter = GetI32(p);
    if (pSaveTime) *pSaveTime = GetI64(p + 4);
    const uint8_t* records = p + PERF_FRAME_FIXED_SIZE;
    // Record 0 belongs to the root and is skipped; m_ppNodeArr[0] is null.
    for (int32_t i = 1; i < layout.nodeCount; ++i) {
        PERF_NODE_DATA d;
        DecodeNodeData(records + size_t{PERF_NODE_DATA_SIZE} * i, d);
        PerfTreeAccess::Calls(*m_ppNodeArr[i]) = d.nTotalCalls;
        PerfTreeAccess::Time(*m_ppNodeArr[i]) = d.i64TotalTime;
    }
    return true;
}

// ---------------------------------------------------------------- straight from the file
bool CPerfManager::GetUserDataName(const char* pszFile, char* pszNames)
{
    VANT_FAIL_IF(!pszNames, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    VANT_FAIL_IF(layout.userCount == 0 || !layout.TablesFit(), false);
    // The user names follow the header and the node table. The product is formed in 64 bits so
    // that a large node count cannot overflow it.
    const int64_t names = PERF_FILE_HEADER_SIZE + int64_t{PERF_NODE_HEADER_SIZE} * layout.nodeCount;
    return ReadRecords(f, names, layout.userCount, PERF_USER_NAME_SIZE, [&](int64_t i, const uint8_t* p) {
        // The caller's buffer needs PERF_USER_NAME_SIZE bytes for each user value of the file.
        char* dst = pszNames + PERF_USER_NAME_SIZE * i;
        std::memcpy(dst, p, PERF_USER_NAME_SIZE);
        // The last byte is forced to zero so that strlen stops inside the field. Clearing the rest
        // then removes bytes left behind the terminator.
        dst[PERF_USER_NAME_SIZE - 1] = 0;
        const size_t len = std::strlen(dst);
        std::memset(dst + len, 0, PERF_USER_NAME_SIZE - len);
    });
}

bool CPerfManager::GetNodeTimeArr(const char* pszFile, int nNode, int64_t* pTimes, int64_t* pAverages,
                                  int64_t& i64MaxTime, int64_t& i64MinTime, int& nMaxFrame, int& nMinFrame,
                                  int64_t& i64MaxAverage)
{
    VANT_FAIL_IF(!pTimes || !pAverages, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    VANT_FAIL_IF(nNode < 0 || nNode >= layout.nodeCount, false);
    Extremes<int64_t> time;
    // Starting at the lowest value lets negative averages count. A file without frames returns
    // true and leaves INT64_MIN here.
    i64MaxAverage = INT64_MIN;
    // The INT_MAX limit keeps each frame number within int for Extremes. Both arrays need an
    // element for every frame in this range.
    const FrameRange r = Clip(layout, 0, INT_MAX);
    for (int64_t k = r.first; k < r.end; ++k) {
        int32_t counter;
        int64_t t;
        if (!ReadI32At(f, layout.CounterOffset(k), counter) ||
            !ReadI64At(f, layout.NodeDataOffset(k, nNode) + kDataTime, t))
            break;
        pTimes[k] = t;
        time.See(t, k);
        // The average is the node's time divided by the frame's counter: 900 over 4 gives 225. A
        // counter below 1 gives 0, which avoids a division by zero.
        pAverages[k] = counter >= 1 ? t / counter : 0;
        if (pAverages[k] > i64MaxAverage) i64MaxAverage = pAverages[k];
    }
    i64MaxTime = time.max;
    i64MinTime = time.min;
    nMaxFrame = time.maxFrame;
    nMinFrame = time.minFrame;
    return true;
}

bool CPerfManager::GetUserDataArr(const char* pszFile, int nIndex, int* pValues, int& nMaxValue, int& nMinValue,
                                  int& nMaxFrame, int& nMinFrame)
{
    VANT_FAIL_IF(!pValues, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    VANT_FAIL_IF(nIndex < 0 || nIndex >= layout.userCount, false);
    Extremes<int32_t> value;
    const FrameRange r = Clip(layout, 0, INT_MAX);
    for (int64_t k = r.first; k < r.end; ++k) {
        int32_t v;
        // Elements from the unreadable frame onward keep what the caller had in them, and the call
        // still returns true.
        if (!ReadI32At(f, layout.UserValueOffset(k, nIndex), v)) break;
        pValues[k] = v;
        value.See(v, k);
    }
    nMaxValue = value.max;
    nMinValue = value.min;
    nMaxFrame = value.maxFrame;
    nMinFrame = value.minFrame;
    return true;
}

bool CPerfManager::GetTotalFrame(const char* pszFile, int& nTotal, int nFrom, int nTo)
{
    // The total is cleared before the file is opened, so a failed call leaves 0.
    nTotal = 0;
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    // nTo is exclusive: 2 to 5 adds the counters of frames 2, 3 and 4.
    const FrameRange r = Clip(layout, nFrom, nTo);
    for (int64_t k = r.first; k < r.end; ++k) {
        int32_t counter;
        if (!ReadI32At(f, layout.CounterOffset(k), counter)) break;
        AddWrapping(nTotal, counter);
    }
    return true;
}

bool CPerfManager::GetNodeTotalData(const char* pszFile, int nNode, int64_t& i64TotalTime, int& nTotalCalls,
                                    int nFrom, int nTo)
{
    i64TotalTime = 0;
    nTotalCalls = 0;
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    VANT_FAIL_IF(nNode < 0 || nNode >= layout.nodeCount, false);
    const FrameRange r = Clip(layout, nFrom, nTo);
    for (int64_t k = r.first; k < r.end; ++k) {
        uint8_t b[PERF_NODE_DATA_SIZE];
        // Only this node's record is read from each frame, so the cost does not grow with the
        // number of nodes.
        if (!f.ReadExactAt(b, sizeof b, layout.NodeDataOffset(k, nNode))) break;
        PERF_NODE_DATA d;
        DecodeNodeData(b, d);
        AddWrapping(i64TotalTime, d.i64TotalTime);
        AddWrapping(nTotalCalls, d.nTotalCalls);
    }
    return true;
}

bool CPerfManager::GetTotalUserDataArr(const char* pszFile, int64_t* pTotals, int nFrom, int nTo)
{
    VANT_FAIL_IF(!pTotals, false);
    PlatFile f;
    Layout layout;
    VANT_FAIL_IF(!OpenLayout(pszFile, f, layout), false);
    // The count sizes the caller's array: it must be one the file can hold.
    VANT_FAIL_IF(!layout.TablesFit(), false);
    // The totals are cleared before the range is looked at, so an empty range returns true with
    // zeros.
    for (int32_t i = 0; i < layout.userCount; ++i) pTotals[i] = 0;
    const FrameRange r = Clip(layout, nFrom, nTo);
    std::unique_ptr<uint8_t[]> buf;
    // Without user values or frames no buffer is allocated, and the null buf keeps the loop below
    // from running.
    if (layout.userCount > 0 && r.first < r.end) {
        VANT_FAIL_IF(layout.frameSize > kMaxFrameSize, false);
        buf.reset(new (std::nothrow) uint8_t[size_t{4} * static_cast<size_t>(layout.userCount)]);
        VANT_FAIL_IF(!buf, false);
    }
    for (int64_t k = r.first; k < r.end && buf; ++k) {
        // The user values stand at the front of a frame, so reading 4 bytes for each of them from
        // the frame's offset is enough.
        if (!f.ReadExactAt(buf.get(), size_t{4} * static_cast<size_t>(layout.userCount), layout.FrameOffset(k)))
            break;
        for (int32_t i = 0; i < layout.userCount; ++i) AddWrapping(pTotals[i], GetI32(buf.get() + size_t{4} * i));
    }
    return true;
}
