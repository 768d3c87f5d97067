// CVantPointerArray: slot buffer, packed and unpacked modes, growth by a fixed
// step and compaction of holes.
#include "containers/VantContainers.h"

#include "common/VantGuard.h"

#include <cstdint>
#include <cstring>
#include <new>

#if (defined(__SSE2__) || defined(_M_X64)) && UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#  include <emmintrin.h>
#  define VANT_FIND_SSE2 1
#else
#  define VANT_FIND_SSE2 0
#endif

namespace {

constexpr DWORD kInitialStep = 128;   // both steps after construction
constexpr DWORD kReleasedStep = 100;  // both steps after Release
constexpr DWORD kMaxPointerSlots = 0x3FFFFFFFu;  // 4-byte slots: the buffer's size fits 32 bits

// The lowest of the first n slots holding p, or VANT_NONE. One pass from
// slot 0. With SSE2 and 64-bit pointers, eight slots a round are compared by
// their low 32 bits; a round with a candidate is checked slot by slot and
// the pass goes on after it if the candidate was not p.
DWORD FindSlot(void* const* slots, DWORD n, const void* p)
{
    void* const* at = slots;
    void* const* const end = slots + n;
#if VANT_FIND_SSE2
    const __m128i key = _mm_set1_epi32(static_cast<int>(reinterpret_cast<uintptr_t>(p)));
    while (end - at >= 8) {
        const __m128 v0 = _mm_loadu_ps(reinterpret_cast<const float*>(at));
        const __m128 v1 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 2));
        const __m128 v2 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 4));
        const __m128 v3 = _mm_loadu_ps(reinterpret_cast<const float*>(at + 6));
        // The low halves of four slots each (little-endian).
        const __m128i lo01 = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i lo23 = _mm_castps_si128(_mm_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(lo01, key), _mm_cmpeq_epi32(lo23, key));
        if (_mm_movemask_epi8(hit)) {
            for (int i = 0; i < 8; ++i)
                if (at[i] == p) return static_cast<DWORD>(at - slots + i);
        }
        at += 8;
    }
#else
    for (; end - at >= 8; at += 8) {
        const bool hit = (at[0] == p) | (at[1] == p) | (at[2] == p) | (at[3] == p) | (at[4] == p) |
                         (at[5] == p) | (at[6] == p) | (at[7] == p);
        if (hit) break;
    }
#endif
    for (; at != end; ++at)
        if (*at == p) return static_cast<DWORD>(at - slots);
    return VANT_NONE;
}

}  // namespace

CVantPointerArray::CVantPointerArray()
    : m_ppBuffer(nullptr), m_dwGrowStep(kInitialStep), m_dwShrinkStep(kInitialStep), m_dwMaxLength(0),
      m_dwMinLength(0), m_dwLength(0), m_dwNumber(0), m_bPacked(0), m_bAutoShrink(0)
{
}

CVantPointerArray::~CVantPointerArray()
{
    // During destruction a virtual call reaches this class's Release anyway.
    CVantPointerArray::Release();
}

CVantPointerArray::CVantPointerArray(CVantPointerArray const& other) : CVantPointerArray()
{
    *this = other;
}

CVantPointerArray& CVantPointerArray::operator=(CVantPointerArray const& other)
{
    VANT_FAIL_IF(this == &other, *this);
    void** copy = nullptr;
    if (other.m_ppBuffer) {
        copy = NewPointerBuffer(other.m_dwMaxLength);
        VANT_FAIL_IF(copy == nullptr, *this);
        std::memcpy(copy, other.m_ppBuffer, sizeof(void*) * other.m_dwLength);
        std::memset(copy + other.m_dwLength, 0, sizeof(void*) * (other.m_dwMaxLength - other.m_dwLength));
    }
    DeletePointerBuffer(m_ppBuffer);
    m_ppBuffer = copy;
    m_dwGrowStep = other.m_dwGrowStep;
    m_dwShrinkStep = other.m_dwShrinkStep;
    m_dwMaxLength = other.m_dwMaxLength;
    m_dwMinLength = other.m_dwMinLength;
    m_dwLength = other.m_dwLength;
    m_dwNumber = other.m_dwNumber;
    m_bPacked = other.m_bPacked;
    m_bAutoShrink = other.m_bAutoShrink;
    return *this;
}

int CVantPointerArray::IsPacked() const
{
    return m_bPacked;
}

HRESULT CVantPointerArray::Build(DWORD dwMaxLength, int bPacked, DWORD dwGrowStep, DWORD /*dwUnused*/, int bAutoShrink)
{
    VANT_FAIL_IF(dwMaxLength == 0, E_INVALIDARG);
    void** buffer = NewPointerBuffer(dwMaxLength);
    VANT_FAIL_IF(buffer == nullptr, E_OUTOFMEMORY);
    std::memset(buffer, 0, sizeof(void*) * dwMaxLength);
    Release();  // virtual: a derived class releases its share too
    m_ppBuffer = buffer;
    m_dwMaxLength = dwMaxLength;
    m_dwMinLength = dwMaxLength;
    m_dwLength = 0;
    m_dwNumber = 0;
    m_bPacked = bPacked;
    m_dwGrowStep = dwGrowStep;
    m_bAutoShrink = bAutoShrink;
    return S_OK;
}

void CVantPointerArray::Release()
{
    DeletePointerBuffer(m_ppBuffer);
    m_dwMaxLength = 0;
    m_dwMinLength = 0;
    m_dwLength = 0;
    m_dwNumber = 0;
    m_bPacked = 0;
    m_dwGrowStep = kReleasedStep;
    m_dwShrinkStep = kReleasedStep;
}

void CVantPointerArray::RemoveAllPointer()
{
    m_dwLength = 0;
    m_dwNumber = 0;
    if (m_ppBuffer) std::memset(m_ppBuffer, 0, sizeof(void*) * m_dwMaxLength);
}

void* CVantPointerArray::GetPointer(DWORD dwIndex)
{
    VANT_FAIL_IF(m_ppBuffer == nullptr || dwIndex >= m_dwLength, nullptr);
    return m_ppBuffer[dwIndex];
}

int CVantPointerArray::IsInArray(void* p) const
{
    VANT_FAIL_IF(m_ppBuffer == nullptr, 0);
    return FindSlot(m_ppBuffer, m_dwLength, p) != VANT_NONE ? 1 : 0;
}

DWORD CVantPointerArray::GetIndexOfPointer(void* p) const
{
    VANT_FAIL_IF(m_ppBuffer == nullptr, VANT_NONE);
    return FindSlot(m_ppBuffer, m_dwLength, p);
}

int CVantPointerArray::IsBuilt() const
{
    return m_ppBuffer ? 1 : 0;
}

DWORD CVantPointerArray::InsertPointer(void* p, int bCheck)
{
    return Insert(p, bCheck, false);
}

DWORD CVantPointerArray::InsertPointerGrow(void* p, int bCheck)
{
    return Insert(p, bCheck, true);
}

DWORD CVantPointerArray::Insert(void* p, int bCheck, bool grow)
{
    VANT_FAIL_IF(m_ppBuffer == nullptr || p == nullptr, VANT_NONE);
    // One scan: the pointer itself (with the check) or the first hole. In
    // packed mode there are no holes, so the scan is only for the check.
    if (bCheck || !m_bPacked) {
        for (DWORD i = 0; i < m_dwLength; ++i) {
            void* slot = m_ppBuffer[i];
            if (bCheck && slot == p) return i;
            if (slot == nullptr) {
                m_ppBuffer[i] = p;
                ++m_dwNumber;
                return i;
            }
        }
    }
    if (m_dwLength == m_dwMaxLength) {
        VANT_FAIL_IF(!grow || m_dwGrowStep == 0 || m_dwMaxLength > VANT_NONE - m_dwGrowStep, VANT_NONE);
        const DWORD capacity = m_dwMaxLength + m_dwGrowStep;
        void** buffer = NewPointerBuffer(capacity);
        VANT_FAIL_IF(buffer == nullptr, VANT_NONE);
        std::memcpy(buffer, m_ppBuffer, sizeof(void*) * m_dwMaxLength);
        std::memset(buffer + m_dwMaxLength, 0, sizeof(void*) * m_dwGrowStep);
        DeletePointerBuffer(m_ppBuffer);
        m_ppBuffer = buffer;
        m_dwMaxLength = capacity;
    }
    m_ppBuffer[m_dwLength] = p;
    ++m_dwNumber;
    return m_dwLength++;
}

int CVantPointerArray::RemovePointer(void* p)
{
    VANT_FAIL_IF(m_ppBuffer == nullptr || p == nullptr, 0);
    const DWORD index = FindSlot(m_ppBuffer, m_dwLength, p);
    VANT_FAIL_IF(index == VANT_NONE, 0);
    return RemoveAt(index);
}

int CVantPointerArray::RemovePointer(DWORD dwIndex)
{
    VANT_FAIL_IF(m_ppBuffer == nullptr || dwIndex >= m_dwLength, 0);
    VANT_FAIL_IF(m_ppBuffer[dwIndex] == nullptr, 0);  // a hole
    return RemoveAt(dwIndex);
}

int CVantPointerArray::RemoveAt(DWORD dwIndex)
{
    if (m_bPacked) {
        std::memmove(m_ppBuffer + dwIndex, m_ppBuffer + dwIndex + 1, sizeof(void*) * (m_dwLength - dwIndex - 1));
        --m_dwLength;
        --m_dwNumber;
        m_ppBuffer[m_dwLength] = nullptr;
        return 1;
    }
    m_ppBuffer[dwIndex] = nullptr;
    --m_dwNumber;
    return m_bAutoShrink ? TestShrink() : 1;
}

int CVantPointerArray::Shrink()
{
    VANT_FAIL_IF(m_bPacked, 1);
    VANT_FAIL_IF(m_dwNumber == 0, 0);
    void** buffer = NewPointerBuffer(m_dwNumber);
    VANT_FAIL_IF(buffer == nullptr, 0);
    DWORD n = 0;
    for (DWORD i = 0; i < m_dwLength; ++i)
        if (m_ppBuffer[i]) buffer[n++] = m_ppBuffer[i];
    DeletePointerBuffer(m_ppBuffer);
    m_ppBuffer = buffer;
    m_dwLength = m_dwMaxLength = m_dwNumber;
    return 1;
}

int CVantPointerArray::TestShrink()
{
    if (m_dwLength > m_dwMinLength && m_dwLength - m_dwNumber > m_dwShrinkStep) return Shrink();
    return 1;
}

void** CVantPointerArray::GetBuffer()
{
    return m_ppBuffer;
}

DWORD CVantPointerArray::GetLength() const { return m_dwLength; }
DWORD CVantPointerArray::GetMinLength() const { return m_dwMinLength; }
DWORD CVantPointerArray::GetMaxLength() const { return m_dwMaxLength; }
DWORD CVantPointerArray::GetNumber() const { return m_dwNumber; }
DWORD CVantPointerArray::GetGrowStep() const { return m_dwGrowStep; }
DWORD CVantPointerArray::GetShrinkStep() const { return m_dwShrinkStep; }
void CVantPointerArray::SetGrowStep(DWORD dwStep) { m_dwGrowStep = dwStep; }
void CVantPointerArray::SetShrinkStep(DWORD dwStep) { m_dwShrinkStep = dwStep; }

void** CVantPointerArray::NewPointerBuffer(DWORD dwSlots)
{
    // The limit keeps the byte size within 32 bits, so that a count which
    // would wrap a 32-bit size is refused on every build, not allocated short.
    VANT_FAIL_IF(dwSlots == 0 || dwSlots > kMaxPointerSlots, nullptr);
    return new (std::nothrow) void*[dwSlots];
}

void CVantPointerArray::DeletePointerBuffer(void**& ppBuffer)
{
    delete[] ppBuffer;
    ppBuffer = nullptr;
}
