// PerfManager.cpp: the profiler manager's tree, the scoped sample, the
// default manager and the tick rate.
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/PlatTime.h"
#include "timing/PerfTree.h"

namespace {

// Measures nested samples by building a tree of nodes, one per name pointer under a given parent.
// StartProfile descends to a child or creates it, StopProfile adds the elapsed ticks and climbs
// back, and CPerfSample ties such a pair to a scope. Calls must therefore nest, with one
// StopProfile for each StartProfile. Times are kept in raw time stamp ticks, and this shared rate,
// which can be set or measured, is what relates them to seconds.
int64_t g_PerfTickRate = 2810000000LL;

int64_t ReadTicks() { return static_cast<int64_t>(Plat_ReadTimeStamp()); }

// Tick totals wrap instead of overflowing, whatever a loaded file put in them.
int64_t Plus(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }

}  // namespace

// Constructed when the library is loaded, destroyed when it is unloaded.
CPerfManager g_DefPerfManager;

CPerfManager* GetDefPerfManager() { return &g_DefPerfManager; }

int64_t PerfGetTickRate() { return g_PerfTickRate; }

void Perf_SetTickRate(int64_t i64Rate) { g_PerfTickRate = i64Rate; }

// Gives ticks per second from two pairs of readings. If the millisecond count wraps from
// 0xFFFFFFF0 to 0x1E4, the difference is still 16 + 484 = 500.
int64_t Perf_RateFromSamples(DWORD dwTick0, uint64_t qwStamp0, DWORD dwTick1, uint64_t qwStamp1,
                             int64_t i64Previous)
{
    // The millisecond difference as a signed 32-bit value survives the wrap
    // of the tick count; an interval without a millisecond measures nothing.
    const int32_t ms = static_cast<int32_t>(dwTick1 - dwTick0);
    // Subtracted as unsigned, so a stamp that went backwards shows up as a negative value and is
    // rejected below.
    const int64_t ticks = static_cast<int64_t>(qwStamp1 - qwStamp0);
    if (ms <= 0 || ticks <= 0) return i64Previous;
    // ticks * 1000 / ms without overflowing the product.
    const int64_t whole = ticks / ms, rest = ticks % ms;
    // The remainder term adds less than 1000, so this bound keeps the sum below within range.
    if (whole > INT64_MAX / 1000 - 1) return INT64_MAX;
    // For 1405000123 ticks in 500 ms, whole is 2810000 and rest 123, giving 2810000000 + 246.
    return whole * 1000 + rest * 1000 / ms;
}

int64_t PerfCountTickRate()
{
    // Both ends read the clocks in the same order, so the small delay between the two readings
    // largely cancels. The caller is blocked during the sleep, and the rate comes from the
    // measured interval, not the requested one.
    const DWORD t0 = Plat_TickCount();
    const uint64_t c0 = Plat_ReadTimeStamp();
    Plat_Sleep(500);
    const DWORD t1 = Plat_TickCount();
    const uint64_t c1 = Plat_ReadTimeStamp();
    // Passing the present rate as the fallback keeps it when the interval is unusable.
    g_PerfTickRate = Perf_RateFromSamples(t0, c0, t1, c1, g_PerfTickRate);
    return g_PerfTickRate;
}

// ---------------------------------------------------------------- construction and copies
CPerfManager::CPerfManager()
    : m_nNodeCount(1),
      m_pRoot(new (std::nothrow) CPerfNode("Root")),
      m_pCurrentNode(m_pRoot),
      m_nFrameCounter(0),
      m_i64ResetTime(0),
      m_ppNodeArr(nullptr),
      m_pNodeHeaderArr(nullptr),
      m_nLoadedNodeCount(0),
      m_nLoadedUserCount(0)
{
}

// Delegates first because operator= releases the members it replaces, so they must hold valid
// values. If the copy fails, the new manager keeps its own bare root.
CPerfManager::CPerfManager(const CPerfManager& other) : CPerfManager() { *this = other; }

CPerfManager::~CPerfManager() { ReleaseMemory(); }

void CPerfManager::ReleaseMemory()
{
    // Frees the array of pointers, not the nodes, which belong to the tree.
    delete[] m_ppNodeArr;
    m_ppNodeArr = nullptr;
    delete[] m_pNodeHeaderArr;
    m_pNodeHeaderArr = nullptr;
    m_nLoadedNodeCount = 0;
    m_nLoadedUserCount = 0;
    delete m_pRoot;
    m_pRoot = m_pCurrentNode = nullptr;
}

CPerfManager& CPerfManager::operator=(const CPerfManager& other)
{
    // A source without a root has nothing to copy, so the target keeps its tree.
    if (this == &other || !other.m_pRoot) return *this;

    // Everything is built beside the current state and installed only when
    // every allocation succeeded.
    const int32_t loaded = other.m_nLoadedNodeCount;
    std::unique_ptr<PERF_NODE_HEADER[]> table;
    std::unique_ptr<CPerfNode*[]> array;
    if (other.m_pNodeHeaderArr) {
        table.reset(new (std::nothrow) PERF_NODE_HEADER[loaded]);
        if (!table) return *this;
        std::memcpy(table.get(), other.m_pNodeHeaderArr, sizeof(PERF_NODE_HEADER) * static_cast<size_t>(loaded));
    }
    if (other.m_ppNodeArr) {
        // The slots start as null; clone fills those whose node it meets in the walk.
        array.reset(new (std::nothrow) CPerfNode*[loaded]());
        if (!array) return *this;
    }

    const char* const tableBegin = reinterpret_cast<const char*>(other.m_pNodeHeaderArr);
    const char* const tableEnd = tableBegin + sizeof(PERF_NODE_HEADER) * static_cast<size_t>(loaded);
    CPerfNode* current = nullptr;
    auto clone = [&](CPerfNode* src, CPerfNode* parent) -> CPerfNode* {
        CPerfNode* copy = new (std::nothrow) CPerfNode(*src);
        if (!copy) return nullptr;
        PerfTreeAccess::Parent(*copy) = parent;
        const char* name = src->GetName();
        // A name inside the source's header table is moved to the same byte offset in the copied
        // table, for example 152 bytes in, at the third record. Otherwise it would dangle once the
        // source frees its table. Names from elsewhere keep their pointer.
        if (tableBegin && name >= tableBegin && name < tableEnd)
            PerfTreeAccess::Name(*copy) = reinterpret_cast<const char*>(table.get()) + (name - tableBegin);
        const int32_t index = src->GetIndex();
        if (array && index >= 0 && index < loaded && other.m_ppNodeArr[index] == src) array[index] = copy;
        if (src == other.m_pCurrentNode) current = copy;
        return copy;
    };

    // A walk of the source with the copy following it step by step.
    auto copyBelow = [&](CPerfNode* root) -> bool {
        // Goes to the first child, then to the sibling, and otherwise climbs. It loops instead of
        // recursing, so a deep tree cannot exhaust the stack. For a root with children A and C,
        // where A has child B, the copies are made in the order A, B, C.
        CPerfNode* s = other.m_pRoot;
        CPerfNode* d = root;
        for (;;) {
            if (CPerfNode* c = s->GetChild()) {
                CPerfNode* copy = clone(c, d);
                if (!copy) return false;
                PerfTreeAccess::Child(*d) = copy;
                s = c;
                d = copy;
                continue;
            }
            // Climbs until a node has a sibling left to copy. Ending at the root means the walk is
            // complete; the root's own siblings are not followed.
            while (s != other.m_pRoot && !s->GetSibling()) {
                if (!s->GetParent()) return false;
                s = s->GetParent();
                d = d->GetParent();
            }
            if (s == other.m_pRoot) return true;
            CPerfNode* copy = clone(s->GetSibling(), d->GetParent());
            if (!copy) return false;
            PerfTreeAccess::Sibling(*d) = copy;
            s = s->GetSibling();
            d = copy;
        }
    };
    CPerfNode* root = clone(other.m_pRoot, nullptr);
    if (!root) return *this;
    if (!copyBelow(root)) {
        PerfTreeAccess::DestroyChain(root);
        return *this;
    }

    // From here on nothing can fail. The release has to come before the assignments, because it
    // clears the same members.
    ReleaseMemory();
    m_nNodeCount = other.m_nNodeCount;
    m_pRoot = root;
    // Falls back to the root if the walk did not meet the source's current node.
    m_pCurrentNode = current ? current : root;
    m_nFrameCounter = other.m_nFrameCounter;
    m_i64ResetTime = other.m_i64ResetTime;
    m_ppNodeArr = array.release();
    m_pNodeHeaderArr = table.release();
    m_nLoadedNodeCount = other.m_pNodeHeaderArr || other.m_ppNodeArr ? loaded : 0;
    m_nLoadedUserCount = other.m_nLoadedUserCount;
    return *this;
}

// ---------------------------------------------------------------- sampling
void CPerfManager::StartProfile(const char* pszName)
{
    CPerfNode* cur = m_pCurrentNode;
    if (!cur) return;
    // Names are compared by address, not by text: equal strings at two addresses make two nodes.
    // Pass the same long-lived pointer every time, such as a literal. Re-entering the current
    // node's own name is recursion and stays on that node.
    if (pszName != cur->m_pszName) {
        CPerfNode* child = cur->m_pChild;
        while (child && child->m_pszName != pszName) child = child->m_pSibling;
        if (!child) child = CreateNewNode(pszName, cur);
        // Without memory for a new node the entry counts on the current one,
        // so that the matching StopProfile stays balanced.
        if (child) m_pCurrentNode = cur = child;
    }
    cur->m_nTotalCalls = static_cast<int32_t>(static_cast<uint32_t>(cur->m_nTotalCalls) + 1u);
    // Only the outermost entry reads the clock. Three nested entries raise the counter to 3, and
    // the third StopProfile adds the time once.
    if (cur->m_nRecursionCounter++ == 0) cur->m_i64StartTime = ReadTicks();
}

void CPerfManager::StopProfile()
{
    CPerfNode* cur = m_pCurrentNode;
    if (!cur) return;
    if (--cur->m_nRecursionCounter != 0) return;
    // A zero call count means it was cleared or wrapped while the sample was open, so that
    // interval is not added.
    if (cur->m_nTotalCalls != 0) cur->m_i64TotalTime = Plus(cur->m_i64TotalTime, ReadTicks() - cur->m_i64StartTime);
    // The root stays current even if it was entered by its own name.
    if (cur->m_pParent) m_pCurrentNode = cur->m_pParent;
}

// Looks up by name address like StartProfile, but does not move the current node. Null comes back
// for a null parent or when no node can be created.
CPerfNode* CPerfManager::FindSubNode(CPerfNode* pParent, const char* pszName)
{
    if (!pParent) return nullptr;
    for (CPerfNode* c = pParent->m_pChild; c; c = c->m_pSibling)
        if (c->m_pszName == pszName) return c;
    return CreateNewNode(pszName, pParent);
}

CPerfNode* CPerfManager::CreateNewNode(const char* pszName, CPerfNode* pParent)
{
    if (!pParent || m_nNodeCount == INT32_MAX) return nullptr;
    CPerfNode* node = new (std::nothrow) CPerfNode(pszName, pParent);
    if (!node) return nullptr;
    // The index is taken only after the allocation succeeded, so a failure leaves no gap in the
    // numbering that file tables rely on.
    node->m_nIndex = m_nNodeCount++;
    // The new node goes to the front of the list, so children run from newest to oldest. The old
    // head must be saved here before the next line overwrites it.
    node->m_pSibling = pParent->m_pChild;
    pParent->m_pChild = node;
    return node;
}

void CPerfManager::Reset()
{
    if (m_pRoot) m_pRoot->Reset();
    m_nFrameCounter = 0;
    m_i64ResetTime = ReadTicks();
}

void CPerfManager::IncrementFrameCounter() { ++m_nFrameCounter; }

int CPerfManager::GetFrameCountSinceReset() { return m_nFrameCounter; }

// The result is in ticks; divide by PerfGetTickRate for seconds. Before the first Reset the
// reference is 0, so this is the raw time stamp.
int64_t CPerfManager::GetTimeSinceReset() { return ReadTicks() - m_i64ResetTime; }

// Adds up just the root's direct children, since the time of deeper nodes already lies within
// theirs.
int64_t CPerfManager::GetRootTotalTime()
{
    int64_t total = 0;
    for (CPerfNode* c = m_pRoot ? m_pRoot->m_pChild : nullptr; c; c = c->m_pSibling) total = Plus(total, c->m_i64TotalTime);
    return total;
}

// Works only while a node array is present. Nodes added beyond the loaded count have no slot and
// give null.
CPerfNode* CPerfManager::GetNode(int nIndex)
{
    if (!m_ppNodeArr || nIndex < 0 || nIndex >= m_nNodeCount || nIndex >= m_nLoadedNodeCount) return nullptr;
    return m_ppNodeArr[nIndex];
}

// The caller owns the result, which may be null, and hands it back through ReleaseIterator.
CPerfIterator* CPerfManager::GetIterator() { return new (std::nothrow) CPerfIterator(m_pRoot); }

void CPerfManager::ReleaseIterator(CPerfIterator* pIterator) { delete pIterator; }

// ---------------------------------------------------------------- scoped sample
CPerfSample::CPerfSample(CPerfManager* pManager, const char* pszName) : m_pManager(pManager)
{
    if (m_pManager) m_pManager->StartProfile(pszName);
}

CPerfSample& CPerfSample::operator=(const CPerfSample& other)
{
    m_pManager = other.m_pManager;
    return *this;
}

// Runs at the end of the scope, so the manager has to outlive the sample. A null manager makes the
// sample do nothing.
CPerfSample::~CPerfSample()
{
    if (m_pManager) m_pManager->StopProfile();
}
