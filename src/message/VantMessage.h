// VantMessage.h: the byte data buffer and the message object of the host's
// network layer.
#pragma once

#include <cstring>

#include "common/VantCommon.h"

// The typed appends and reads are defined here so that a host composes and
// parses a payload at the speed of plain copies; the library still exports
// each of them under its name (VANT_INLINE_API).

// Payload capacity of CVantByteData, and the size of CVantMessage's IP text
// buffer (terminator included).
constexpr int VANT_BYTEDATA_CAPACITY = 600;
constexpr int VANT_MESSAGE_IP_SIZE = 20;

namespace vant_message_detail {

// Payload values are little-endian whatever the host's byte order.
template <typename T>
inline T ToLittleEndian(T value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        unsigned char t = b[i];
        b[i] = b[sizeof(T) - 1 - i];
        b[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&value, b, sizeof(T));
#endif
    return value;
}

// Copies n bytes with the C library's memcpy. For a size it can bound the
// compiler would inline a block-move instruction instead, which costs more
// than the call for the short strings of a payload; the empty asm hides the
// bound.
inline void CopyVariable(void* pDst, const void* pSrc, size_t n)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(n));
#endif
    std::memcpy(pDst, pSrc, n);
}

// Copies n bytes; up to 32 of them with at most two pairs of overlapping
// word moves, more with the C library.
inline void CopyShort(char* pDst, const char* pSrc, size_t n)
{
    if (n > 32) {
        CopyVariable(pDst, pSrc, n);
    } else if (n >= 16) {
        std::memcpy(pDst, pSrc, 16);
        std::memcpy(pDst + n - 16, pSrc + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(pDst, pSrc, 8);
        std::memcpy(pDst + n - 8, pSrc + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(pDst, pSrc, 4);
        std::memcpy(pDst + n - 4, pSrc + n - 4, 4);
    } else if (n > 0) {
        pDst[0] = pSrc[0];
        pDst[n / 2] = pSrc[n / 2];
        pDst[n - 1] = pSrc[n - 1];
    }
}

// Offset of the first zero byte among the n bytes at p, or n if there is
// none. Looks at whole 8-byte words, never outside the n bytes, so that the
// short strings of a payload cost no library call.
inline int FindZero(const char* p, int n)
{
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    // The lowest set bit of the result marks the first zero byte of the word.
    auto zeros = [p](int at) {
        uint64_t w;
        std::memcpy(&w, p + at, 8);
        w = ToLittleEndian(w);  // byte 0 in the low bits
        return (w - kLow) & ~w & kHigh;
    };
    auto first = [](uint64_t z) {
#if defined(__GNUC__)
        return __builtin_ctzll(z) / 8;
#else
        int k = 0;
        for (; !(z & 0x80); z >>= 8) ++k;
        return k;
#endif
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if (const uint64_t z = zeros(i)) return i + first(z);
    }
    if (i == n) return n;
    if (n >= 8) {
        // The last word overlaps bytes already known to hold no zero.
        const uint64_t z = zeros(n - 8);
        return z ? n - 8 + first(z) : n;
    }
    for (; i < n; ++i) {
        if (p[i] == 0) return i;
    }
    return n;
}

}  // namespace vant_message_detail

// CVantByteData: a fixed 600-byte payload. Values are appended back to back
// (no alignment, tags or separators; multi-byte values little-endian, a
// string as its characters and terminating zero byte) and read back in the
// same order through a read cursor.
//
// - Appends that would pass 600 bytes are dropped whole and silently; later
//   values that fit still follow the earlier ones. A raw append with a
//   negative count or a null source appends nothing.
// - A typed read past the data gives 0 (false, 0.0) and leaves the cursor.
//   GetStr always leaves a terminated string in its destination and skips
//   the rest of a string too long for it; Get copies what is left, up to the
//   count asked for.
// - Choices: GetStr with a size of 1 gives the empty string and skips the
//   string at the cursor, like any destination that is full; a null
//   destination or a size below 1 writes nothing and moves nothing. Get with
//   a null destination reads nothing.
// - Ownership: the payload is embedded; GetData points into the object.
//   Copies copy all 600 bytes, the size and the cursor.
// - No heap allocation; one thread at a time per object.
class VANT_API CVantByteData {
public:
    CVantByteData();
    ~CVantByteData();
    // Copies copy all 600 bytes, the size and the cursor.
    CVantByteData(const CVantByteData&) = default;
    CVantByteData& operator=(const CVantByteData& other);

    // Empties the payload: size and cursor 0 (no byte is cleared).
    VANT_INLINE_API void ClearData()
    {
        m_nSize = 0;
        m_nReadPos = 0;
    }
    // The bytes in use, and the payload itself.
    VANT_INLINE_API int GetSize() { return m_nSize; }
    VANT_INLINE_API char* GetData() { return m_Data; }
    // 0 … 600 becomes the size (no byte is cleared, the cursor stays).
    VANT_INLINE_API bool SetSize(int nSize)
    {
        if (nSize < 0 || nSize > VANT_BYTEDATA_CAPACITY) return false;
        m_nSize = nSize;
        return true;
    }

    // ------------------------------------------------------------ appends
    // Appends nCount raw bytes.
    VANT_INLINE_API void Add(const void* pData, int nCount)
    {
        if (pData != nullptr && nCount >= 0) Append(pData, nCount);
    }
    // Appends one value: a char or bool as 1 byte, a short as 2, an int, DWORD
    // or float as 4, little-endian.
    VANT_INLINE_API void Add(char c) { Append(&c, 1); }
    VANT_INLINE_API void Add(bool b)
    {
        const char c = b ? 1 : 0;
        Append(&c, 1);
    }
    VANT_INLINE_API void Add(short n) { AppendValue(n); }
    VANT_INLINE_API void Add(int n) { AppendValue(static_cast<int32_t>(n)); }
    VANT_INLINE_API void Add(DWORD dw) { AppendValue(dw); }
    VANT_INLINE_API void Add(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        AppendValue(bits);
    }
    // The characters and the terminating zero byte; a null pointer adds nothing.
    VANT_INLINE_API void Add(const char* szText)
    {
        if (szText == nullptr) return;
        const size_t len = std::strlen(szText);
        const int at = m_nSize;
        if (len >= static_cast<size_t>(VANT_BYTEDATA_CAPACITY - at)) return;
        vant_message_detail::CopyShort(m_Data + at, szText, len + 1);
        m_nSize = at + static_cast<int>(len) + 1;
    }

    // ------------------------------------------------------------ reads
    // Reads one value at the cursor and moves past it (0 past the data).
    VANT_INLINE_API bool GetBool() { return ReadValue<unsigned char>() != 0; }
    VANT_INLINE_API char GetChar() { return ReadValue<char>(); }
    VANT_INLINE_API short GetShort() { return ReadValue<short>(); }
    VANT_INLINE_API int32_t GetLong() { return ReadValue<int32_t>(); }
    VANT_INLINE_API DWORD GetDWORD() { return ReadValue<DWORD>(); }
    VANT_INLINE_API float GetFLOAT()
    {
        const uint32_t bits = ReadValue<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // Reads the string at the cursor into szDst (nSize bytes, terminator
    // included) and returns szDst; the string and its terminator are
    // consumed, also the part that did not fit.
    VANT_INLINE_API char* GetStr(char* szDst, int nSize)
    {
        if (szDst == nullptr || nSize < 1) return szDst;
        // The cursor is read once and written after the copy into the
        // destination, which the compiler cannot tell apart from this object.
        const int pos = m_nReadPos;
        const int left = m_nSize - pos;
        if (left <= 0) {
            szDst[0] = 0;
            return szDst;
        }
        const char* src = m_Data + pos;
        const int scan = left < nSize - 1 ? left : nSize - 1;
        const int zero = vant_message_detail::FindZero(src, scan);
        if (zero >= scan) return GetStrCut(szDst, scan);  // (so the copy is seen to fit)
        vant_message_detail::CopyShort(szDst, src, static_cast<size_t>(zero) + 1);
        m_nReadPos = pos + zero + 1;
        return szDst;
    }

    // Copies up to nCount bytes from the cursor; returns how many.
    VANT_INLINE_API int Get(void* pDst, int32_t nCount)
    {
        const int pos = m_nReadPos;
        const int left = m_nSize - pos;
        if (pDst == nullptr || nCount < 1 || left < 1) return 0;
        // A whole read copies the count asked for, which callers mostly
        // know at compile time; only the end of the data cuts it short.
        const int n = nCount <= left ? nCount : left;
        if (n == nCount)
            std::memcpy(pDst, m_Data + pos, static_cast<size_t>(nCount));
        else
            vant_message_detail::CopyVariable(pDst, m_Data + pos, static_cast<size_t>(n));
        m_nReadPos = pos + n;
        return n;
    }

private:
    // GetStr when the string at the cursor does not end within the nCopy
    // bytes that fit: copies them, terminates the destination and skips the
    // rest of the string, up to and past its terminator.
    VANT_NOINLINE char* GetStrCut(char* szDst, int nCopy)
    {
        std::memcpy(szDst, m_Data + m_nReadPos, static_cast<size_t>(nCopy));
        szDst[nCopy] = 0;
        m_nReadPos += nCopy;
        const void* zero = std::memchr(m_Data + m_nReadPos, 0, static_cast<size_t>(m_nSize - m_nReadPos));
        m_nReadPos = zero ? static_cast<int>(static_cast<const char*>(zero) - m_Data) + 1 : m_nSize;
        return szDst;
    }

    void Append(const void* pData, int nCount)
    {
        // The first test is implied by the second; it lets the compiler see
        // the bound of the copy.
        // The size is read once and written after the copy, so that the
        // next append need not read it again from memory.
        const int at = m_nSize;
        if (nCount > VANT_BYTEDATA_CAPACITY || nCount > VANT_BYTEDATA_CAPACITY - at) return;
        std::memcpy(m_Data + at, pData, static_cast<size_t>(nCount));
        m_nSize = at + nCount;
    }
    template <typename T>
    void AppendValue(T value)
    {
        value = vant_message_detail::ToLittleEndian(value);
        Append(&value, static_cast<int>(sizeof(T)));
    }
    template <typename T>
    T ReadValue()
    {
        if (m_nReadPos > m_nSize - static_cast<int>(sizeof(T))) return T();
        T value;
        std::memcpy(&value, m_Data + m_nReadPos, sizeof(T));
        m_nReadPos += static_cast<int>(sizeof(T));
        return vant_message_detail::ToLittleEndian(value);
    }

    char m_Data[VANT_BYTEDATA_CAPACITY];
    int32_t m_nSize;     // bytes in use, 0 … 600
    int32_t m_nReadPos;  // offset of the next byte to read
};

// CVantMessage: a network message: a CVantByteData payload, the peer's IP
// address text and port, and the ID of the sending object. The host's
// network layer fills, sends and receives it; its members are public.
//
// - Unset values: IP text empty, port -1, FromID 0xFFFFFFFF.
// - The copy constructor copies everything. operator= copies the IP text
//   (through sprintf_ss, size 20: an IP text of 20 or more characters is
//   refused and logged, and the old text stays), the port and the FromID,
//   and appends the other's payload to this one under the append rule (both
//   together above 600 bytes: nothing is appended); this payload's cursor
//   stays. Assigning to a fresh or cleared message therefore copies it.
// - Choices: operator= reads at most the 20 bytes of the other's IP buffer,
//   even when a host left it without a terminator.
// - GetIP points into the object (writable, 20 bytes).
// - No heap allocation; one thread at a time per object.
class VANT_API CVantMessage {
public:
    // An unset message from dwFromID; the copy copies everything.
    CVantMessage(DWORD dwFromID = VANT_NONE);
    CVantMessage(const CVantMessage& other);
    virtual ~CVantMessage();
    void operator=(CVantMessage& other);  // copies IP, port and FromID, appends the payload

    // Unsets every value and empties the payload; the IP text (writable), the
    // port, and the sender's ID with its setter.
    void Clear();
    VANT_INLINE_API char* GetIP() { return m_szIP; }
    VANT_INLINE_API int GetPort() { return m_nPort; }
    VANT_INLINE_API DWORD GetFromID() { return m_dwFromID; }
    VANT_INLINE_API void SetFromID(DWORD dwFromID) { m_dwFromID = dwFromID; }

    CVantByteData m_ByteData;  // the payload
    char m_szIP[VANT_MESSAGE_IP_SIZE];  // the peer's IP address text
    int32_t m_nPort;  // the peer's port, -1 when unset
    DWORD m_dwFromID;  // the sending object's ID
};
