// Md5.cpp: CMd5, the MD5 digest of RFC 1321 over zero-terminated texts.
//
// The compression function is written out step by step: 64 rounds fully
// unrolled, message words loaded little-endian through memcpy, constants
// inline, so that the compiler keeps the four chaining values in registers.
#include <cstring>
#include <new>

#include "common/VantCommon.h"

namespace {

// Both digest paths split a length by this: the quotient is hashed in place, the remainder goes
// through a padded copy.
constexpr size_t kBlockSize = 64;
// 64 less the 8 bytes of the count. A rest of 55 bytes plus the 0x80 marker ends exactly here; a
// rest of 56 needs one more block.
constexpr size_t kLengthOffset = 56;  // where the bit count of the last block starts

// Masking both counts keeps a rotation by 0 or 32 defined: for s = 0 both shifts are 0 and x comes
// back, where a plain x >> 32 would be undefined.
inline DWORD Rotl(DWORD x, int s) { return (x << (s & 31)) | (x >> ((32 - s) & 31)); }

// The auxiliary functions, in forms with short dependency chains on x.
inline DWORD FunF(DWORD x, DWORD y, DWORD z) { return z ^ (x & (y ^ z)); }
inline DWORD FunG(DWORD x, DWORD y, DWORD z) { return (x & z) + (y & ~z); }  // the terms share no bit
inline DWORD FunH(DWORD x, DWORD y, DWORD z) { return x ^ y ^ z; }
inline DWORD FunI(DWORD x, DWORD y, DWORD z) { return y ^ (x | ~z); }

// Only a changes. The sums wrap modulo 2^32, and b is added after the rotation, so the order of
// the operations matters.
inline void StepF(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD t) { a = b + Rotl(a + FunF(b, c, d) + x + t, s); }
inline void StepG(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD t) { a = b + Rotl(a + FunG(b, c, d) + x + t, s); }
inline void StepH(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD t) { a = b + Rotl(a + FunH(b, c, d) + x + t, s); }
inline void StepI(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD t) { a = b + Rotl(a + FunI(b, c, d) + x + t, s); }

// p may have any alignment, since Compress reads the caller's bytes in place; memcpy allows that
// where a cast to DWORD* would not. Bytes 01 23 45 67 load as 0x67452301 on either byte order.
inline DWORD LoadLE32(const unsigned char* p)
{
    DWORD v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void StoreLE32(unsigned char* p, DWORD v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, sizeof v);
}

inline DWORD ByteSwap32(DWORD v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Processes nBlocks consecutive 64-byte blocks into state.
void Compress(DWORD* state, const unsigned char* p, size_t nBlocks)
{
    // The chaining values live in locals for the whole run and are stored back once, after the
    // last block. With nBlocks 0 nothing is read through p and state keeps its values.
    DWORD a = state[0], b = state[1], c = state[2], d = state[3];
    for (; nBlocks > 0; --nBlocks, p += kBlockSize) {
        const DWORD x0 = LoadLE32(p), x1 = LoadLE32(p + 4), x2 = LoadLE32(p + 8), x3 = LoadLE32(p + 12);
        const DWORD x4 = LoadLE32(p + 16), x5 = LoadLE32(p + 20), x6 = LoadLE32(p + 24), x7 = LoadLE32(p + 28);
        const DWORD x8 = LoadLE32(p + 32), x9 = LoadLE32(p + 36), x10 = LoadLE32(p + 40), x11 = LoadLE32(p + 44);
        const DWORD x12 = LoadLE32(p + 48), x13 = LoadLE32(p + 52), x14 = LoadLE32(p + 56), x15 = LoadLE32(p + 60);
        const DWORD aa = a, bb = b, cc = c, dd = d;

        // The values are never moved between variables; instead the argument order turns through
        // a, d, c, b, so each step updates the next one. This round takes the words in order, 0 to
        // 15.
        StepF(a, b, c, d, x0, 7, 0xd76aa478);
        StepF(d, a, b, c, x1, 12, 0xe8c7b756);
        StepF(c, d, a, b, x2, 17, 0x242070db);
        StepF(b, c, d, a, x3, 22, 0xc1bdceee);
        StepF(a, b, c, d, x4, 7, 0xf57c0faf);
        StepF(d, a, b, c, x5, 12, 0x4787c62a);
        StepF(c, d, a, b, x6, 17, 0xa8304613);
        StepF(b, c, d, a, x7, 22, 0xfd469501);
        StepF(a, b, c, d, x8, 7, 0x698098d8);
        StepF(d, a, b, c, x9, 12, 0x8b44f7af);
        StepF(c, d, a, b, x10, 17, 0xffff5bb1);
        StepF(b, c, d, a, x11, 22, 0x895cd7be);
        StepF(a, b, c, d, x12, 7, 0x6b901122);
        StepF(d, a, b, c, x13, 12, 0xfd987193);
        StepF(c, d, a, b, x14, 17, 0xa679438e);
        StepF(b, c, d, a, x15, 22, 0x49b40821);

        // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
        StepG(a, b, c, d, x1, 5, 0xf61e2562);
        StepG(d, a, b, c, x6, 9, 0xc040b340);
        StepG(c, d, a, b, x11, 14, 0x265e5a51);
        StepG(b, c, d, a, x0, 20, 0xe9b6c7aa);
        StepG(a, b, c, d, x5, 5, 0xd62f105d);
        StepG(d, a, b, c, x10, 9, 0x02441453);
        StepG(c, d, a, b, x15, 14, 0xd8a1e681);
        StepG(b, c, d, a, x4, 20, 0xe7d3fbc8);
        StepG(a, b, c, d, x9, 5, 0x21e1cde6);
        StepG(d, a, b, c, x14, 9, 0xc33707d6);
        StepG(c, d, a, b, x3, 14, 0xf4d50d87);
        StepG(b, c, d, a, x8, 20, 0x455a14ed);
        StepG(a, b, c, d, x13, 5, 0xa9e3e905);
        StepG(d, a, b, c, x2, 9, 0xfcefa3f8);
        StepG(c, d, a, b, x7, 14, 0x676f02d9);
        StepG(b, c, d, a, x12, 20, 0x8d2a4c8a);

        // Here the index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
        StepH(a, b, c, d, x5, 4, 0xfffa3942);
        StepH(d, a, b, c, x8, 11, 0x8771f681);
        StepH(c, d, a, b, x11, 16, 0x6d9d6122);
        StepH(b, c, d, a, x14, 23, 0xfde5380c);
        StepH(a, b, c, d, x1, 4, 0xa4beea44);
        StepH(d, a, b, c, x4, 11, 0x4bdecfa9);
        StepH(c, d, a, b, x7, 16, 0xf6bb4b60);
        StepH(b, c, d, a, x10, 23, 0xbebfbc70);
        StepH(a, b, c, d, x13, 4, 0x289b7ec6);
        StepH(d, a, b, c, x0, 11, 0xeaa127fa);
        StepH(c, d, a, b, x3, 16, 0xd4ef3085);
        StepH(b, c, d, a, x6, 23, 0x04881d05);
        StepH(a, b, c, d, x9, 4, 0xd9d4d039);
        StepH(d, a, b, c, x12, 11, 0xe6db99e5);
        StepH(c, d, a, b, x15, 16, 0x1fa27cf8);
        StepH(b, c, d, a, x2, 23, 0xc4ac5665);

        // The last round starts at word 0 and advances by 7 modulo 16: 0, 7, 14, 5, 12.
        StepI(a, b, c, d, x0, 6, 0xf4292244);
        StepI(d, a, b, c, x7, 10, 0x432aff97);
        StepI(c, d, a, b, x14, 15, 0xab9423a7);
        StepI(b, c, d, a, x5, 21, 0xfc93a039);
        StepI(a, b, c, d, x12, 6, 0x655b59c3);
        StepI(d, a, b, c, x3, 10, 0x8f0ccc92);
        StepI(c, d, a, b, x10, 15, 0xffeff47d);
        StepI(b, c, d, a, x1, 21, 0x85845dd1);
        StepI(a, b, c, d, x8, 6, 0x6fa87e4f);
        StepI(d, a, b, c, x15, 10, 0xfe2ce6e0);
        StepI(c, d, a, b, x6, 15, 0xa3014314);
        StepI(b, c, d, a, x13, 21, 0x4e0811a1);
        StepI(a, b, c, d, x4, 6, 0xf7537e82);
        StepI(d, a, b, c, x11, 10, 0xbd3af235);
        StepI(c, d, a, b, x2, 15, 0x2ad7d2bb);
        StepI(b, c, d, a, x9, 21, 0xeb86d391);

        // Adding the values saved before the rounds chains this block to the ones before it; the
        // sums are the next block's starting state.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace

// ---------------------------------------------------------------- any bytes
void Vant_MD5(const void* pData, size_t nLen, char szDigest[33])
{
    // Must equal CMd5::Context, or this function and the class would give different digests for
    // the same bytes.
    DWORD state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    // With nLen 0 no byte is read through p, so pData may then be null.
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    const size_t nFull = nLen / kBlockSize;
    Compress(state, p, nFull);
    // Room for two blocks, zeroed, so that the gap between the 0x80 marker and the bit count needs
    // no further filling.
    unsigned char block[2 * kBlockSize] = {};
    const size_t nRest = nLen % kBlockSize;
    if (nRest) std::memcpy(block, p + nFull * kBlockSize, nRest);
    block[nRest] = 0x80;
    // For nLen 120 the rest is 56, so the tail takes 128 bytes and the count lands at offsets 120
    // to 127; for nLen 119 the rest is 55 and one block is enough.
    const size_t nTail = nRest >= kLengthOffset ? 2 * kBlockSize : kBlockSize;
    // Widened before multiplying, so that a 32-bit size_t does not overflow from 512 MiB on. The
    // low half is stored first.
    const uint64_t nBits = static_cast<uint64_t>(nLen) * 8u;
    StoreLE32(block + nTail - 8, static_cast<DWORD>(nBits));
    StoreLE32(block + nTail - 4, static_cast<DWORD>(nBits >> 32));
    Compress(state, block, nTail / kBlockSize);
    static const char kHex[] = "0123456789abcdef";
    char* out = szDigest;
    for (DWORD v : state) {
        // Lowest byte first, and within a byte the high digit first: 0x67452301 is written as
        // "01234567". Four values give 32 digits, and the terminator fills the 33rd place.
        for (int byte = 0; byte < 4; ++byte, v >>= 8) {
            *out++ = kHex[(v >> 4) & 0xF];
            *out++ = kHex[v & 0xF];
        }
    }
    *out = 0;
}

// ---------------------------------------------------------------- statics
const DWORD CMd5::Context[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Indexed by ErrRow, so the order of the rows must match it. SetErr copies column 0, and builds
// the message of row 0 itself because it carries the file name.
const char* const CMd5::ErrInfo[5][2] = {
    {"", ""},
    {"The Memory is not enough !", "\xC4\xDA\xB4\xE6\xB7\xD6\xC5\xE4\xCA\xA7\xB0\xDC!"},  // 内存分配失败!
    {"Have not assign a file !", "\xCE\xB4\xD6\xB8\xB6\xA8\xCE\xC4\xBC\xFE!"},            // 未指定文件!
    {"Have not assign the text !", "\xCE\xB4\xD6\xB8\xB6\xA8\xCE\xC4\xB1\xBE!"},          // 未指定文本!
    {"Have something wrong with MD5!", "\xD3\xD0\xB4\xED\xCE\xF3\xB7\xA2\xC9\xFA!"},      // 有错误发生!
};

namespace {
// A new row also needs an entry in ErrInfo and a higher bound in SetErr.
enum ErrRow { kErrOpenFile = 0, kErrMemory = 1, kErrNoFile = 2, kErrNoText = 3, kErrMd5 = 4 };
}

// ---------------------------------------------------------------- lifetime
CMd5::CMd5()
    : m_pBlock(nullptr), m_pBuffer(nullptr), m_dwState{}, m_bValid(false), m_szTargetFile{}, m_dwCount{},
      m_szErr{}, m_szDigest{}
{
}

// TargetStr frees the block itself, so this matters for a block left by an Init that no TargetStr
// followed.
CMd5::~CMd5() { delete[] m_pBuffer; }

// The delegated constructor nulls both block pointers first; assignment does not set them, and the
// destructor would otherwise delete an indeterminate pointer.
CMd5::CMd5(const CMd5& other) : CMd5() { *this = other; }

CMd5& CMd5::operator=(const CMd5& other)
{
    // Every member but the work block, which belongs to a running TargetStr
    // of one object only.
    if (this == &other) return *this;
    std::memcpy(m_dwState, other.m_dwState, sizeof m_dwState);
    m_bValid = other.m_bValid;
    std::memcpy(m_szTargetFile, other.m_szTargetFile, sizeof m_szTargetFile);
    std::memcpy(m_dwCount, other.m_dwCount, sizeof m_dwCount);
    std::memcpy(m_szErr, other.m_szErr, sizeof m_szErr);
    std::memcpy(m_szDigest, other.m_szDigest, sizeof m_szDigest);
    return *this;
}

// ---------------------------------------------------------------- digest
bool CMd5::Init()
{
    // Set before the allocation is known to have worked, so a caller that gets false must clear it
    // again, as TargetStr does.
    m_bValid = true;
    m_szTargetFile[0] = 0;
    m_szDigest[0] = 0;
    // Frees the block of an earlier Init, so repeated calls do not leak.
    delete[] m_pBuffer;
    m_pBuffer = new (std::nothrow) unsigned char[kBlockSize];
    m_pBlock = m_pBuffer;
    m_dwCount[0] = m_dwCount[1] = 0;
    // Needed for each text: JustifytoStr leaves the previous digest's byte-reversed values in the
    // state.
    std::memcpy(m_dwState, Context, sizeof m_dwState);
    return m_pBuffer != nullptr;
}

void CMd5::TargetStr(const char* szText)
{
    if (!szText) {
        // Cleared here and not left to SetErr, which returns early when a message is already
        // stored and would leave an earlier text's result marked valid.
        m_bValid = false;
        m_szDigest[0] = 0;
        SetErr(kErrNoText);
        return;
    }
    if (!Init()) {
        m_bValid = false;
        m_szDigest[0] = 0;
        SetErr(kErrMemory);
        return;
    }
    CaculateStr(szText);
    // The block lives only for one call. Nulling the pointers makes the delete[] in the next Init
    // or in the destructor harmless.
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_pBlock = nullptr;
}

// Requires a successful Init just before: it continues from m_dwState and writes to m_pBuffer
// without testing it.
bool CMd5::CaculateStr(const char* szText)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(szText);
    const size_t nLen = std::strlen(szText);
    const size_t nFull = nLen / kBlockSize;
    // The text's own blocks are read in place, in one run of the compression
    // function (a call of TransForm per block costs several percent on long
    // texts); the work block takes the rest through TransForm.
    Compress(m_dwState, p, nFull);
    const size_t nRest = nLen % kBlockSize;
    std::memcpy(m_pBuffer, p + nFull * kBlockSize, nRest);
    m_pBuffer[nRest] = 0x80;
    // The block comes from new without initialization, so its tail must be cleared. At the largest
    // rest, 63, the marker takes the last byte and the length here is 0.
    std::memset(m_pBuffer + nRest + 1, 0, kBlockSize - nRest - 1);
    m_pBlock = m_pBuffer;
    // With a rest of 56 to 63 the marker would run into the count's place, so this block is hashed
    // without a count and a zeroed one follows to carry it.
    if (nRest >= kLengthOffset) {
        TransForm();
        std::memset(m_pBuffer, 0, kBlockSize);
    }
    const uint64_t nBits = static_cast<uint64_t>(nLen) * 8u;
    StoreLE32(m_pBuffer + kLengthOffset, static_cast<DWORD>(nBits));
    StoreLE32(m_pBuffer + kLengthOffset + 4, static_cast<DWORD>(nBits >> 32));
    TransForm();
    JustifytoStr();
    return true;
}

void CMd5::TransForm() { Compress(m_dwState, m_pBlock, 1); }

void CMd5::JustifytoStr()
{
    // Each chaining value, byte-reversed, is stored back and appended as
    // eight lowercase hexadecimal digits ("%08x"): the digest bytes in order.
    // The digits are written directly; formatting them through sprintf_ss and
    // strcat_ss cost a quarter of a short text's digest and cannot fail here.
    static const char kHex[] = "0123456789abcdef";
    char* out = m_szDigest;
    for (DWORD& v : m_dwState) {
        // v is a reference, so the state itself is changed: 0x67452301 becomes 0x01234567, whose
        // digits from the top down read "01234567".
        v = ByteSwap32(v);
        for (int shift = 28; shift >= 0; shift -= 4) *out++ = kHex[(v >> shift) & 0xF];
    }
    *out = 0;
}

// The pointer leads into the object, so the next TargetStr overwrites the text behind it. Before
// the first TargetStr the result is null and an error is recorded.
const char* CMd5::GetDigestKey()
{
    if (m_bValid) return m_szDigest;
    SetErr(kErrMd5);
    return nullptr;
}

const char* CMd5::GetErr() { return m_szErr[0] ? m_szErr : "No error !"; }

void CMd5::SetErr(int nRow)
{
    // The first message stays: later errors do not replace it, and Init does not clear it.
    if (m_szErr[0] || nRow < 0 || nRow >= 5) return;
    m_bValid = false;
    if (nRow == kErrOpenFile)
        sprintf_ss(m_szErr, sizeof m_szErr, "Can not open the file [ %s ] !", m_szTargetFile);
    else
        strcpy_ss(m_szErr, sizeof m_szErr, ErrInfo[nRow][0]);
}

// ---------------------------------------------------------------- steps
DWORD CMd5::F(DWORD x, DWORD y, DWORD z) { return FunF(x, y, z); }
DWORD CMd5::G(DWORD x, DWORD y, DWORD z) { return FunG(x, y, z); }
DWORD CMd5::H(DWORD x, DWORD y, DWORD z) { return FunH(x, y, z); }
DWORD CMd5::I(DWORD x, DWORD y, DWORD z) { return FunI(x, y, z); }
// The members from F to LRotate forward to the helpers that Compress uses directly, so a change to
// a helper reaches both, while a change made only here does not affect the digest.
void CMd5::FF(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac) { StepF(a, b, c, d, x, s, ac); }
void CMd5::GG(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac) { StepG(a, b, c, d, x, s, ac); }
void CMd5::HH(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac) { StepH(a, b, c, d, x, s, ac); }
void CMd5::II(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac) { StepI(a, b, c, d, x, s, ac); }
DWORD CMd5::LRotate(DWORD x, int s) { return Rotl(x, s); }
