// VantObjPool.h: CObjPool, the block-allocating object pool (included by
// VantContainers.h; include that one).
#pragma once

#include "common/VantCommon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// CObjPool<T, N>: hands out fixed-size objects of T from zero-filled blocks
// and takes them back for reuse, one allocation per block instead of one per
// object.
//
// - T needs a public void Clear() that puts an object back into its empty
//   state, and must be usable from zero-filled memory: the pool never runs
//   T's constructor or destructor. alignof(T) may not exceed the alignment of
//   operator new.
// - N has no meaning of its own: it only tells apart pools of one T that a
//   host wants as distinct types.
// - Ownership: the pool owns its blocks. New lends one object until Delete
//   takes it back; UnInit, and the destructor, free every block, which ends
//   every loan. Objects never move, so a lent pointer stays valid until then.
// - Order: objects are handed out first in, first out: the objects of a new
//   block in address order, and a returned object only after every object
//   that was free before it.
// - New and Delete cost no allocation except when the free queue is empty
//   (New then adds a block of the grow count); Delete never allocates.
// - Choices: New before Init, or with a grow count below 1, adds a block of
//   one object instead of failing. New returns null only when memory runs
//   out. Delete of a null pointer, of an object that is already free, or of a
//   pointer that is not an object of this pool is ignored, so no object is
//   ever handed out twice. Init returns 0 if its first block cannot be
//   allocated. Init on an initialised pool adds its block beside the old
//   ones (all are freed by UnInit). The destructor frees the blocks, so an
//   UnInit before destruction is optional. Copying is forbidden: two pools
//   would own one set of blocks. Besides the linear growth, Reserve adds
//   one block of as many objects as are missing, so that a table about to
//   take many objects gets them from one allocation; CObjPoolBlocks<T>
//   says where blocks come from.
// - Threads: one thread at a time per pool; no locking.
//
// Exporting an instantiation: declare it in a public header with
//     extern template class VANT_API CObjPool<X, n>;
// and define it in one library source with
//     template class CObjPool<X, n>;
// (on ELF the class template's own attribute exports it; a DLL build puts
// VANT_API on the definition too). Members marked VANT_LOCAL stay
// out of the exports.
// Where pools of T take their blocks' memory: all zero bytes from the heap.
// A type may specialize it (before its pool is used) to take its blocks
// elsewhere; the string table's entries take large blocks from large pages.
template <class T>
struct CObjPoolBlocks {
    // A block of bytes, all zero; null when none could be had.
    static void* Alloc(size_t bytes)
    {
        void* raw = ::operator new(bytes, std::nothrow);
        if (raw) std::memset(raw, 0, bytes);
        return raw;
    }
    // Releases a block Alloc gave, of that many bytes.
    static void Free(void* block, size_t /*bytes*/) { ::operator delete(block); }
};

// CObjPool<T, N>: the block-allocating pool of fixed-size records described
// at the top of this header.
template <class T, int N>
class VANT_API CObjPool {
public:
    CObjPool();
    ~CObjPool();
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // Sets the counters and adds a first block of count objects (none for a
    // count below 1). 1 done, 0 if the block could not be allocated.
    int Init(int count, int grow);
    // Frees every block; every lent object becomes invalid.
    void UnInit();
    // One object: all zero bytes if never used, else as Clear() left it;
    // null only when no memory could be had.
    T* New();
    // Takes an object back (Clear() runs on it); see the choices above.
    void Delete(T* object);
    // Makes room for count more objects at once: when fewer are free, one
    // block of the missing number is added (for a table about to take many).
    // 1 done, 0 if the block could not be allocated.
    VANT_LOCAL int Reserve(int count);

    // Calls f(T*) for every lent object, block by block in address order
    // and in address order within a block: a walk over a table's records
    // that reads them one after another in memory. f may read and change
    // the objects, but neither lend nor take back any.
    template <class F>
    void ForEachLent(F&& f)
    {
        for (size_t b = 0; b < m_nBlockCount; ++b) {
            T* objects = m_listBlock[b].pObjects;
            const size_t n = m_listBlock[b].nCount;
            const unsigned char* lent = reinterpret_cast<const unsigned char*>(objects + n);
            for (size_t i = 0; i < n; ++i) {
                if (lent[i]) f(objects + i);
            }
        }
    }

    // Observers: grow count, bytes allocated in blocks since Init, object
    // size, free objects waiting, blocks held.
    VANT_LOCAL int GetGrowCount() const { return m_nGrowCount; }
    VANT_LOCAL int GetTotalSize() const { return m_nTotalSize; }
    VANT_LOCAL int GetObjSize() const { return m_nObjSize; }
    VANT_LOCAL size_t GetFreeCount() const { return m_nFreeCount; }
    VANT_LOCAL size_t GetBlockCount() const { return m_nBlockCount; }

private:
    // One block: nCount objects from pObjects, followed in the same
    // allocation by one lent flag per object.
    struct Block {
        T* pObjects;
        size_t nCount;
    };

    // Adds one block of count objects behind the free queue.
    void AppendNode(int count);

    // The lent flag of an object of this pool, or null for any other pointer.
    VANT_LOCAL unsigned char* LentFlag(const T* object) const;
    // Appends to the free queue, which always has room.
    VANT_LOCAL void PushFree(T* object, unsigned char* lent);

    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "CObjPool: T is aligned beyond what operator new gives");

    // Free queue: a ring of m_nFreeCap slots, always large enough for every
    // object of every block, so that Delete never needs memory. Each slot
    // keeps the object's lent flag beside it, so New needs no search.
    struct FreeSlot {
        T* pObject;
        unsigned char* pLent;
    };
    FreeSlot* m_listFree;
    size_t m_nFreeCap;
    size_t m_nFreeHead;
    size_t m_nFreeCount;
    // Every block, sorted by address so Delete finds an object's block by
    // binary search.
    Block* m_listBlock;
    size_t m_nBlockCount;
    size_t m_nBlockCap;
    size_t m_nObjectCount;
    int m_nGrowCount;
    int m_nTotalSize;
    int m_nObjSize;
};

// ---------------------------------------------------------------- definitions

template <class T, int N>
CObjPool<T, N>::CObjPool()
    : m_listFree(nullptr), m_nFreeCap(0), m_nFreeHead(0), m_nFreeCount(0),
      m_listBlock(nullptr), m_nBlockCount(0), m_nBlockCap(0), m_nObjectCount(0),
      m_nGrowCount(0), m_nTotalSize(0), m_nObjSize(static_cast<int>(sizeof(T)))
{
}

template <class T, int N>
CObjPool<T, N>::~CObjPool()
{
    UnInit();
}

template <class T, int N>
int CObjPool<T, N>::Init(int count, int grow)
{
    m_nTotalSize = 0;
    m_nGrowCount = grow;
    m_nObjSize = static_cast<int>(sizeof(T));
    if (count < 1) return 1;
    size_t before = m_nBlockCount;
    AppendNode(count);
    return m_nBlockCount > before ? 1 : 0;
}

template <class T, int N>
void CObjPool<T, N>::UnInit()
{
    for (size_t i = 0; i < m_nBlockCount; ++i)
        CObjPoolBlocks<T>::Free(m_listBlock[i].pObjects, m_listBlock[i].nCount * sizeof(T) + m_listBlock[i].nCount);
    delete[] m_listBlock;
    delete[] m_listFree;
    m_listBlock = nullptr;
    m_nBlockCount = m_nBlockCap = 0;
    m_listFree = nullptr;
    m_nFreeCap = m_nFreeHead = m_nFreeCount = 0;
    m_nObjectCount = 0;
}

template <class T, int N>
T* CObjPool<T, N>::New()
{
    if (m_nFreeCount == 0) AppendNode(m_nGrowCount < 1 ? 1 : m_nGrowCount);
    if (m_nFreeCount == 0) return nullptr;
    const FreeSlot slot = m_listFree[m_nFreeHead];
    m_nFreeHead = m_nFreeHead + 1 == m_nFreeCap ? 0 : m_nFreeHead + 1;
    --m_nFreeCount;
    *slot.pLent = 1;
    return slot.pObject;
}

template <class T, int N>
void CObjPool<T, N>::Delete(T* object)
{
    unsigned char* lent = LentFlag(object);
    if (lent == nullptr || *lent == 0) return;  // not ours, or already free
    *lent = 0;
    object->Clear();
    PushFree(object, lent);
}

template <class T, int N>
int CObjPool<T, N>::Reserve(int count)
{
    if (count < 1 || static_cast<size_t>(count) <= m_nFreeCount) return 1;
    const size_t before = m_nBlockCount;
    AppendNode(count - static_cast<int>(m_nFreeCount));
    return m_nBlockCount > before ? 1 : 0;
}

template <class T, int N>
unsigned char* CObjPool<T, N>::LentFlag(const T* object) const
{
    if (object == nullptr || m_nBlockCount == 0) return nullptr;
    // The last block starting at or below the object.
    const uintptr_t addr = reinterpret_cast<uintptr_t>(object);
    if (addr < reinterpret_cast<uintptr_t>(m_listBlock[0].pObjects)) return nullptr;
    size_t lo = 0, hi = m_nBlockCount;
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<uintptr_t>(m_listBlock[mid].pObjects) <= addr) lo = mid; else hi = mid;
    }
    const Block& b = m_listBlock[lo];
    const uintptr_t offset = addr - reinterpret_cast<uintptr_t>(b.pObjects);
    if (offset % sizeof(T) != 0 || offset / sizeof(T) >= b.nCount) return nullptr;
    return reinterpret_cast<unsigned char*>(b.pObjects + b.nCount) + offset / sizeof(T);
}

template <class T, int N>
void CObjPool<T, N>::PushFree(T* object, unsigned char* lent)
{
    size_t tail = m_nFreeHead + m_nFreeCount;
    if (tail >= m_nFreeCap) tail -= m_nFreeCap;
    m_listFree[tail].pObject = object;
    m_listFree[tail].pLent = lent;
    ++m_nFreeCount;
}

template <class T, int N>
void CObjPool<T, N>::AppendNode(int count)
{
    if (count < 1) return;
    const size_t n = static_cast<size_t>(count);
    if (n > (SIZE_MAX / 2) / (sizeof(T) + 1)) return;
    const size_t bytes = n * sizeof(T) + n;  // objects, then their lent flags
    // Room first, so that a failure changes nothing.
    if (m_nBlockCount == m_nBlockCap) {
        size_t cap = m_nBlockCap ? m_nBlockCap * 2 : 4;
        Block* blocks = new (std::nothrow) Block[cap];
        if (!blocks) return;
        for (size_t i = 0; i < m_nBlockCount; ++i) blocks[i] = m_listBlock[i];
        delete[] m_listBlock;
        m_listBlock = blocks;
        m_nBlockCap = cap;
    }
    if (m_nObjectCount + n > m_nFreeCap) {
        size_t cap = m_nFreeCap ? m_nFreeCap * 2 : 16;
        while (cap < m_nObjectCount + n) cap *= 2;
        FreeSlot* ring = new (std::nothrow) FreeSlot[cap];
        if (!ring) return;
        for (size_t i = 0; i < m_nFreeCount; ++i) {
            size_t at = m_nFreeHead + i;
            if (at >= m_nFreeCap) at -= m_nFreeCap;
            ring[i] = m_listFree[at];
        }
        delete[] m_listFree;
        m_listFree = ring;
        m_nFreeCap = cap;
        m_nFreeHead = 0;
    }
    void* raw = CObjPoolBlocks<T>::Alloc(bytes);
    if (!raw) return;
    T* objects = static_cast<T*>(raw);

    // Keep the table sorted by address.
    size_t at = m_nBlockCount;
    while (at > 0 && reinterpret_cast<uintptr_t>(m_listBlock[at - 1].pObjects) > reinterpret_cast<uintptr_t>(objects)) {
        m_listBlock[at] = m_listBlock[at - 1];
        --at;
    }
    m_listBlock[at].pObjects = objects;
    m_listBlock[at].nCount = n;
    ++m_nBlockCount;
    m_nObjectCount += n;

    unsigned char* flags = reinterpret_cast<unsigned char*>(objects + n);
    for (size_t i = 0; i < n; ++i) PushFree(objects + i, flags + i);
    const int64_t total = static_cast<int64_t>(m_nTotalSize) + static_cast<int64_t>(n * sizeof(T));
    m_nTotalSize = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}
