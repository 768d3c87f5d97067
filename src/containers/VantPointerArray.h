// VantPointerArray.h: CVantPointerArray, the growable pointer array
// (included by VantContainers.h; include that one).
#pragma once

#include "common/VantCommon.h"

// CVantPointerArray: untyped pointers in one buffer of slots whose capacity
// is set by Build and changes only by growth (InsertPointerGrow) or Shrink.
//
// - Packed mode: pointers fill slots 0 .. length-1 without gaps; a removal
//   shifts the later ones down (order kept, indexes change).
// - Unpacked mode: a removal leaves a hole (null slot) and every other
//   pointer keeps its index; an insertion fills the first hole before it
//   appends; Shrink squeezes the holes out (run by the caller, by TestShrink,
//   or after a removal when auto-shrink is on and there are more holes than
//   the shrink step while the length is above the Build capacity).
// - Results: Build gives S_OK, E_INVALIDARG (capacity 0) or E_OUTOFMEMORY;
//   the insertions give the slot index or VANT_NONE (unbuilt, full, growth
//   impossible, null pointer); the removals give 1 or 0 (or the result of an
//   automatic Shrink); Shrink gives 1 (done, or packed) or 0 (no pointers, or
//   no memory). A failed operation leaves the array as it was.
// - Ownership: the array owns its slot buffer only, never the objects the
//   pointers refer to; GetBuffer lends the buffer until the next operation
//   that grows, shrinks or releases it.
// - Derived classes: the virtual operations are, in order, the destructor,
//   IsPacked, Build, Release, RemoveAllPointer, GetPointer, IsInArray and
//   GetIndexOfPointer. Build calls Release virtually; no other operation of
//   the array calls a virtual one (removals search the slots themselves).
//   NewPointerBuffer and DeletePointerBuffer allocate and free buffers as the
//   array itself does.
// - Cost: every search is one linear pass from slot 0; growth adds the grow
//   step (not doubling) and copies every slot; Shrink reallocates to exactly
//   the number of pointers.
// - Choices: a null pointer cannot be told from a hole, so inserting one is
//   refused (VANT_NONE). Build's fourth argument is not used: the shrink step
//   after Build is 100 (set by Release); call SetShrinkStep to change it.
//   Copy construction and assignment copy the slots into a buffer of the
//   copy's own (a deep copy), so each array frees only its own buffer; when
//   that buffer cannot be allocated, a constructed copy is left unbuilt and an
//   assignment leaves the target as it was. An array holds at most
//   0x3FFFFFFF slots (a slot buffer whose size fits 32 bits): a larger Build
//   gives E_OUTOFMEMORY and a growth beyond it VANT_NONE, on 32- and 64-bit
//   builds alike.
// - Threads: one thread at a time per array; no locking.
class VANT_API CVantPointerArray {
public:
    CVantPointerArray();
    virtual ~CVantPointerArray();
    // Copies are deep: each array has a slot buffer of its own (see Choices).
    CVantPointerArray(CVantPointerArray const& other);
    CVantPointerArray& operator=(CVantPointerArray const& other);

    // Nonzero in packed mode.
    virtual int IsPacked() const;
    // Capacity, packed flag, grow step, (unused), auto-shrink flag.
    virtual HRESULT Build(DWORD dwMaxLength, int bPacked, DWORD dwGrowStep, DWORD dwUnused, int bAutoShrink);
    // Release frees the slot buffer (the array is unbuilt again); RemoveAllPointer
    // empties every slot; GetPointer gives a slot's pointer (null for a hole or an
    // index beyond the length); IsInArray and GetIndexOfPointer search for a
    // pointer (VANT_NONE when it is not held).
    virtual void Release();
    virtual void RemoveAllPointer();
    virtual void* GetPointer(DWORD dwIndex);
    virtual int IsInArray(void* p) const;
    virtual DWORD GetIndexOfPointer(void* p) const;

    // Nonzero once Build succeeded and until Release.
    int IsBuilt() const;
    // bCheck nonzero: a pointer already held gives its index (in unpacked
    // mode only slots before the first hole are searched).
    DWORD InsertPointer(void* p, int bCheck);
    // InsertPointerGrow also grows a full array by the grow step.
    DWORD InsertPointerGrow(void* p, int bCheck);
    // Removal by pointer or by index, squeezing out holes (Shrink), and the
    // automatic shrink test; results as above.
    int RemovePointer(void* p);
    int RemovePointer(DWORD dwIndex);
    int Shrink();
    int TestShrink();

    // The slot buffer (lent, see Ownership), the length in use, the Build
    // capacity, the current capacity, the number of pointers held, and the grow
    // and shrink steps.
    void** GetBuffer();
    DWORD GetLength() const;
    DWORD GetMinLength() const;
    DWORD GetMaxLength() const;
    DWORD GetNumber() const;
    DWORD GetGrowStep() const;
    DWORD GetShrinkStep() const;
    void SetGrowStep(DWORD dwStep);
    void SetShrinkStep(DWORD dwStep);

protected:
    // Null for 0 slots, else a new buffer of that many slots, not cleared.
    void** NewPointerBuffer(DWORD dwSlots);
    // Frees a buffer of NewPointerBuffer and nulls the reference.
    void DeletePointerBuffer(void**& ppBuffer);

    // The state: slot buffer, grow and shrink steps, current and Build
    // capacity, length in use, pointers held, packed and auto-shrink flags.
    void** m_ppBuffer;
    DWORD m_dwGrowStep;
    DWORD m_dwShrinkStep;
    DWORD m_dwMaxLength;
    DWORD m_dwMinLength;
    DWORD m_dwLength;
    DWORD m_dwNumber;
    int m_bPacked;
    int m_bAutoShrink;

private:
    // Inserts p: into the first hole (unpacked), else appends, growing a
    // full array when grow is set.
    VANT_LOCAL DWORD Insert(void* p, int bCheck, bool grow);
    // Takes the pointer out of a slot below the length that holds one.
    VANT_LOCAL int RemoveAt(DWORD dwIndex);
};
