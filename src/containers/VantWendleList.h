// VantWendleList.h: CWendleList, the pooled singly linked list (included by
// VantContainers.h; include that one).
#pragma once

#include "common/VantCommon.h"

#include <cstddef>
#include <new>
#include <type_traits>

// WendleBlock: the blocks CWendleList cuts its elements from. A block is
// released when nothing refers to it any more: each element cut from it and
// not yet released, and each list that still cuts from it, holds it once.
struct WendleBlock {
    std::size_t nRefs;  // the holds on the block
    std::size_t nUsed;  // bytes, from the block's start
    std::size_t nCap;   // bytes in all

    static constexpr std::size_t kFirst = 1024;       // the first block's size
    static constexpr std::size_t kLargest = 64 * 1024;  // the largest, below the heap's own mapping size
    // Largest blocks released on a thread wait there for reuse, up to 8 MiB:
    // a heap gives the memory of many freed blocks back to the system, and
    // every list built afterwards would pay for fresh pages again.
    static constexpr std::size_t kKept = 128;
    // The released largest blocks of one thread, waiting for reuse.
    struct Spares {
        WendleBlock* apBlock[kKept];  // the blocks kept
        std::size_t n = 0;            // how many are kept
        ~Spares()
        {
            while (n) ::operator delete(apBlock[--n]);
        }
    };
    // The calling thread's kept blocks.
    static Spares& ThreadSpares()
    {
        static thread_local Spares spares;
        return spares;
    }
    // A block of cap bytes (a kept one where it can); null when none could be had.
    static WendleBlock* New(std::size_t cap)
    {
        if (cap == kLargest) {
            Spares& s = ThreadSpares();
            if (s.n) return s.apBlock[--s.n];
        }
        return static_cast<WendleBlock*>(::operator new(cap, std::nothrow));
    }
    // Releases a block, or keeps a largest one for reuse.
    static void Free(WendleBlock* b)
    {
        if (b->nCap == kLargest) {
            Spares& s = ThreadSpares();
            if (s.n < kKept) {
                s.apBlock[s.n++] = b;
                return;
            }
        }
        ::operator delete(b);
    }

    // Takes one more hold on a block (none for null).
    static void Hold(void* block)
    {
        if (block) ++static_cast<WendleBlock*>(block)->nRefs;
    }
    // Gives one hold back; the last one releases the block.
    static void Unhold(void* block)
    {
        WendleBlock* b = static_cast<WendleBlock*>(block);
        if (b && --b->nRefs == 0) Free(b);
    }
    // `bytes` at an offset aligned to `align` (a power of two, at most the
    // heap's alignment), the first pointer-sized word naming the block;
    // null when no memory could be had. A full block (the caller's hold on
    // it in `block`) is followed by one twice its size.
    static void* Cut(void*& block, std::size_t align, std::size_t bytes)
    {
        WendleBlock* b = static_cast<WendleBlock*>(block);
        std::size_t at = b ? (b->nUsed + align - 1) & ~(align - 1) : 0;
        if (!b || at + bytes > b->nCap) {
            b = Grow(block, align, bytes);
            if (!b) return nullptr;
            at = (sizeof(WendleBlock) + align - 1) & ~(align - 1);
        }
        char* slot = reinterpret_cast<char*>(b) + at;
        b->nUsed = at + bytes;
        ++b->nRefs;
        *reinterpret_cast<void**>(slot) = b;
        return slot;
    }

private:
    // Cut's rare step: the block that follows a full (or missing) one, held
    // in `block` in its place; null when no memory could be had.
    VANT_NOINLINE static WendleBlock* Grow(void*& block, std::size_t align, std::size_t bytes)
    {
        WendleBlock* b = static_cast<WendleBlock*>(block);
        std::size_t cap = b ? (b->nCap * 2 > kLargest ? kLargest : b->nCap * 2) : kFirst;
        const std::size_t head = (sizeof(WendleBlock) + align - 1) & ~(align - 1);
        if (cap < head + bytes) cap = head + bytes;
        WendleBlock* fresh = New(cap);
        if (!fresh) return nullptr;
        fresh->nRefs = 1;
        fresh->nUsed = sizeof(WendleBlock);
        fresh->nCap = cap;
        Unhold(b);
        block = fresh;
        return fresh;
    }
};

// Whether T's default constructor sets everything a new value needs, so that
// a new element may be default-initialised rather than value-initialised
// (which may clear the element's whole size first). False unless a value
// type says so.
template <class T>
struct WendleValueSetsItself : std::false_type {};

// CWendleList<T>: a singly linked list that owns its elements, holds each
// value inline and keeps removed elements on a free chain for reuse.
//
// - Layout: m_pHead is a head sentinel (its value is never used; the first
//   element is m_pHead->pNext), m_pTail the last element (the head sentinel
//   while empty), m_pFree the sentinel of the free chain. Unset (all null)
//   after construction and Empty; ready after Init. ListElem's value is its
//   first member, so an element and its value share one address. No count is
//   kept: AddTail is constant time, Remove walks from the head.
// - Ownership: the list owns every element of both chains, sentinels
//   included, and releases them in Empty and the destructor; a value that
//   holds a CWendleList releases that list with it. An element taken with
//   GetNewIter belongs to the caller until AddTail links it (delete releases
//   it). An element may be linked once: linking one that is already on a
//   chain makes a loop.
// - Copies: copy construction and operator= copy deeply, so both lists stay
//   independent (the free chain is not copied). Moves hand the chains over
//   and leave the source unset. AddTail(T&) copies the value flatly, as
//   WendleTakeOver does: a nested list in the value then shows the same three
//   pointers in the element and in the caller's value, but only the element
//   owns the chains (m_bOwner); the caller's value is a view that never
//   releases them, and is valid while the element holds them. Edit a shared
//   chain through one side only (each side keeps its own tail).
// - Reuse: Remove puts an element on the front of the free chain with its
//   value as it was (a nested list stays allocated); GetNewIter and
//   AddTail(T&) take the element removed last. Elements return to the heap
//   only in Empty, nested lists of free elements included.
// - Memory: a list cuts its new elements (sentinels included) from blocks,
//   1 KiB first, each next one twice the last up to 64 KiB, instead of one
//   allocation per element; lists built together can cut from one block
//   (CutFromBlockOf, or InitFrom and AddNewTailFrom with one block for
//   all of them). Each element still stands alone: delete releases one
//   (a host may new and delete elements as before), and a block returns to
//   the heap once its last element is released and no list cuts from it
//   (up to 8 MiB of 64 KiB blocks per thread wait for reuse instead). A new
//   element's value is constructed, not cleared: where a value type says
//   its constructor sets itself (WendleValueSetsItself, as the NPC records
//   do), bytes that constructor leaves alone (a text past its terminator)
//   are unspecified, as in a reused element.
// - Choices: GetNewIter on an unset list returns null. Init on a ready list
//   releases what the list owned before, and Init on a view just starts a
//   new list, so re-initialising a reused element's nested list leaks
//   nothing; likewise AddTail(T&) releases the nested list a reused element
//   owned before it takes the new one. AddTail refuses (false) the head
//   sentinel, the free sentinel and the current tail, which would close a
//   loop. ModifyElement and Next of a null element give null. A failed
//   allocation gives null or false (a deep copy stops short), never an
//   exception.
// - Threads: one thread at a time per list; no locking.
template <class T>
class CWendleList {
public:
    // One element: the value first, then the link.
    struct ListElem {
        T data;           // the value
        ListElem* pNext;  // the next element, or null

        // One element at a time (a host's new) or cut from a list's block:
        // delete releases either kind.
        static void* operator new(std::size_t size)
        {
            if (void* p = AllocLoose(size)) return p;
            throw std::bad_alloc();
        }
        static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocLoose(size); }
        static void operator delete(void* p) noexcept { ReleaseSlot(p); }
        static void operator delete(void* p, const std::nothrow_t&) noexcept { ReleaseSlot(p); }
    };

    // The head sentinel, the last element and the free chain's sentinel (see
    // Layout).
    ListElem* m_pHead;
    ListElem* m_pTail;
    ListElem* m_pFree;
    // Nonzero while this list owns its chains (read it, do not write it).
    bool m_bOwner;
    // The WendleBlock new elements are cut from, held by the list (leave
    // it alone; public only so that the records stay standard-layout).
    void* m_pBlock;

    CWendleList();
    ~CWendleList();
    // Copies are deep; moves hand the chains over (see Copies).
    CWendleList(const CWendleList& other) : CWendleList() { CopyFrom(other); }
    CWendleList(CWendleList&& other) noexcept
        : m_pHead(other.m_pHead), m_pTail(other.m_pTail), m_pFree(other.m_pFree), m_bOwner(other.m_bOwner),
          m_pBlock(nullptr)
    {
        other.Detach();
    }
    CWendleList& operator=(const CWendleList& other);
    CWendleList& operator=(CWendleList&& other) noexcept
    {
        if (this != &other) {
            TakeOver(other);
            other.Detach();
        }
        return *this;
    }

    // Init readies the list (two sentinels), Empty releases every element;
    // GetNewIter gives a fresh or reused element, AddTail links an element or a
    // copy of a value, Remove unlinks one onto the free chain; Begin and Next
    // walk the list (null at its end), ModifyElement gives an element's value.
    void Init();
    void Empty();
    ListElem* GetNewIter();
    bool AddTail(ListElem* e);
    bool AddTail(T& value);
    bool Remove(ListElem* e);
    ListElem* Begin();
    ListElem* Next(ListElem* e);
    T* ModifyElement(ListElem* e);

    // Takes over the chains of another list: this list releases what it
    // owned, then shows the other's three pointers and takes its ownership;
    // the other keeps its pointers as a view.
    void TakeOver(CWendleList& other)
    {
        if (&other == this) return;
        if (other.m_pHead != m_pHead || other.m_pHead == nullptr) {
            EmptyImpl();
            m_pHead = other.m_pHead;
            m_pTail = other.m_pTail;
            m_pFree = other.m_pFree;
            m_bOwner = other.m_bOwner;
        } else {
            // Already the same chains (one side a view of the other).
            m_pTail = other.m_pTail;
            m_pFree = other.m_pFree;
            m_bOwner = m_bOwner || other.m_bOwner;
        }
        other.m_bOwner = false;
    }

    // Makes this list cut its next elements from the block `other` cuts
    // from (lists of any element type), so that lists built together, as
    // a script's nested lists are, share blocks instead of each starting
    // its own. Nothing else changes; ownership stays with each list.
    template <class U>
    void CutFromBlockOf(CWendleList<U>& other)
    {
        if (m_pBlock == other.m_pBlock) return;
        WendleBlock::Hold(other.m_pBlock);
        WendleBlock::Unhold(m_pBlock);
        m_pBlock = other.m_pBlock;
    }

    // Init and GetNewIter + AddTail(ListElem*), as single inline steps whose
    // new elements are cut from `block` (another list's m_pBlock, usually
    // that of the outermost list being built) rather than from this list's
    // own: a reader that builds many nested lists at once keeps them all in
    // one run of blocks, with no exported call per element. AddNewTailFrom
    // reuses the free chain as GetNewIter does; it gives null when the list
    // is unset or no element could be had.
    void InitFrom(void*& block) { InitIn(block); }
    ListElem* AddNewTailFrom(void*& block)
    {
        if (m_pFree == nullptr) return nullptr;
        ListElem* e = m_pFree->pNext;
        if (e == nullptr) {
            e = NewElemIn(block);
            if (e == nullptr) return nullptr;
        } else {
            m_pFree->pNext = e->pNext;
            e->pNext = nullptr;
        }
        m_pTail->pNext = e;
        m_pTail = e;
        return e;
    }

private:
    // Every element is preceded by a word naming its block (null for a
    // loose one), as wide as the element's alignment needs.
    static constexpr std::size_t kTag = alignof(ListElem) > sizeof(void*) ? alignof(ListElem) : sizeof(void*);
    static_assert(alignof(ListElem) <= alignof(std::max_align_t), "CWendleList: over-aligned value");

    static void* AllocLoose(std::size_t size)
    {
        char* raw = static_cast<char*>(::operator new(kTag + size, std::nothrow));
        if (!raw) return nullptr;
        *reinterpret_cast<void**>(raw) = nullptr;
        return raw + kTag;
    }
    static void ReleaseSlot(void* element)
    {
        if (!element) return;
        char* raw = static_cast<char*>(element) - kTag;
        if (void* b = *reinterpret_cast<void**>(raw))
            WendleBlock::Unhold(b);
        else
            ::operator delete(raw);
    }
    void DropBlock()
    {
        WendleBlock::Unhold(m_pBlock);
        m_pBlock = nullptr;
    }
    // A new element (default value, null link) cut from the list's block,
    // or from a new one when it is full.
    ListElem* NewElem() { return NewElemIn(m_pBlock); }
    ListElem* NewElemIn(void*& block)
    {
        void* slot = WendleBlock::Cut(block, kTag, kTag + sizeof(ListElem));
        if (!slot) return new (std::nothrow) ListElem{T(), nullptr};  // a loose one may still fit
        void* at = static_cast<char*>(slot) + kTag;
        if (WendleValueSetsItself<T>::value) {
            // The value's own constructor sets what it must; the rest of
            // the element stays untouched (no clearing of its whole size).
            ListElem* e = ::new (at) ListElem;
            e->pNext = nullptr;
            return e;
        }
        return ::new (at) ListElem{T(), nullptr};
    }
    static void ReleaseChain(ListElem* p)
    {
        while (p) {
            ListElem* next = p->pNext;
            delete p;
            p = next;
        }
    }
    void Detach()
    {
        m_pHead = m_pTail = m_pFree = nullptr;
        m_bOwner = false;
    }
    void CopyFrom(const CWendleList& other)
    {
        if (other.m_pHead == nullptr) return;
        InitImpl();
        if (m_pHead == nullptr) return;
        for (ListElem* p = other.m_pHead->pNext; p; p = p->pNext) {
            ListElem* e = NewElem();
            if (!e) return;  // out of memory: the copy stops here
            e->data = p->data;
            m_pTail->pNext = e;
            m_pTail = e;
        }
    }

    // The operations' bodies, shared by the generic definitions below and by
    // the library's exported specializations.
    void InitImpl() { InitIn(m_pBlock); }
    // Init with its sentinels cut from `block` (which may be m_pBlock).
    void InitIn(void*& block)
    {
        if (m_pHead != nullptr || m_bOwner) {
            void* own = m_pBlock;  // the new list goes on cutting from it
            m_pBlock = nullptr;
            EmptyImpl();
            m_pBlock = own;
        }
        ListElem* head = NewElemIn(block);
        ListElem* free = head ? NewElemIn(block) : nullptr;
        if (!free) {
            delete head;
            Detach();
            return;  // out of memory: the list stays unset
        }
        m_pHead = m_pTail = head;
        m_pFree = free;
        m_bOwner = true;
    }
    void EmptyImpl()
    {
        if (m_bOwner) {
            ListElem* head = m_pHead;
            ListElem* free = m_pFree;
            Detach();  // values released below may look at this list
            ReleaseChain(head);
            ReleaseChain(free);
        }
        Detach();
        DropBlock();
    }
    ListElem* TakeElem()
    {
        if (m_pFree == nullptr) return nullptr;
        ListElem* e = m_pFree->pNext;
        if (e == nullptr) return NewElem();
        m_pFree->pNext = e->pNext;
        e->pNext = nullptr;
        return e;
    }
    bool LinkImpl(ListElem* e)
    {
        if (m_pTail == nullptr) return false;
        if (e == m_pTail || e == m_pHead || e == m_pFree) return false;
        m_pTail->pNext = e;
        if (e) m_pTail = e;
        return true;
    }
    bool AddValueImpl(T& value);
    bool RemoveImpl(ListElem* e)
    {
        if (m_pHead == nullptr || e == nullptr || e == m_pHead) return false;
        ListElem* prev = m_pHead;
        while (prev->pNext && prev->pNext != e) prev = prev->pNext;
        if (prev->pNext != e) return false;
        if (e == m_pTail) m_pTail = prev;
        prev->pNext = e->pNext;
        e->pNext = m_pFree->pNext;
        m_pFree->pNext = e;
        return true;
    }
};

// The flat copy of AddTail(T&): a plain assignment for values without a
// nested list. A value type that holds a CWendleList overloads it (found by
// argument-dependent lookup) to copy its other members and TakeOver the list.
template <class T>
inline void WendleTakeOver(T& dst, T& src)
{
    dst = src;
}

template <class T>
bool CWendleList<T>::AddValueImpl(T& value)
{
    if (m_pTail == nullptr) return false;
    ListElem* e = TakeElem();
    if (e == nullptr) return false;
    e->pNext = nullptr;
    WendleTakeOver(e->data, value);
    m_pTail->pNext = e;
    m_pTail = e;
    return true;
}

// ---------------------------------------------------------------- definitions
// (the library exports specializations of some of these for the NPC script
// records; see VantNpcRecords.h)

template <class T>
CWendleList<T>::CWendleList()
    : m_pHead(nullptr), m_pTail(nullptr), m_pFree(nullptr), m_bOwner(false), m_pBlock(nullptr)
{
}

template <class T>
CWendleList<T>::~CWendleList()
{
    if (m_pHead) EmptyImpl();
    DropBlock();
}

template <class T>
CWendleList<T>& CWendleList<T>::operator=(const CWendleList& other)
{
    if (this != &other) {
        CWendleList copy(other);
        *this = static_cast<CWendleList&&>(copy);
    }
    return *this;
}

template <class T>
void CWendleList<T>::Init()
{
    InitImpl();
}

template <class T>
void CWendleList<T>::Empty()
{
    EmptyImpl();
}

template <class T>
typename CWendleList<T>::ListElem* CWendleList<T>::GetNewIter()
{
    return TakeElem();
}

template <class T>
bool CWendleList<T>::AddTail(ListElem* e)
{
    return LinkImpl(e);
}

template <class T>
bool CWendleList<T>::AddTail(T& value)
{
    return AddValueImpl(value);
}

template <class T>
bool CWendleList<T>::Remove(ListElem* e)
{
    return RemoveImpl(e);
}

template <class T>
typename CWendleList<T>::ListElem* CWendleList<T>::Begin()
{
    return m_pHead ? m_pHead->pNext : nullptr;
}

template <class T>
typename CWendleList<T>::ListElem* CWendleList<T>::Next(ListElem* e)
{
    return e ? e->pNext : nullptr;
}

template <class T>
T* CWendleList<T>::ModifyElement(ListElem* e)
{
    return e ? &e->data : nullptr;
}
