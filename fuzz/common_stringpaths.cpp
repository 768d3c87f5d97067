// fuzz_common_stringpaths: the string and path helpers with arbitrary texts,
// separators, indices and destination sizes.
//
// Input: byte 0 the separator, byte 1 the destination size (-8..247), byte 2
// the segment index or backslashes to skip (-8..247), then the text (cut at
// its first zero byte; the part after it is the search pattern).
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A destination of exactly nSize bytes; for sizes below 1, a pointer one past
// a byte, so that any write is caught.
struct Dst {
    char* block;
    char* p;
    explicit Dst(int nSize)
    {
        block = static_cast<char*>(std::malloc(nSize > 0 ? nSize : 1));
        p = nSize > 0 ? block : block + 1;
        if (nSize > 0) std::memset(p, 'M', nSize);
    }
    ~Dst() { std::free(block); }
};

// A heap copy of exactly the text and its terminator.
struct Text {
    std::vector<char> bytes;
    explicit Text(const std::string& s) : bytes(s.begin(), s.end()) { bytes.push_back(0); }
    char* c() { return bytes.data(); }
};

void CheckTerminated(const Dst& d, int nSize)
{
    if (nSize > 0 && std::memchr(d.p, 0, nSize) == nullptr && d.p[0] != 'M') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const char cSep = static_cast<char>(data[0]);
    const int nSize = static_cast<int>(data[1]) - 8;
    const int nIndex = static_cast<int>(data[2]) - 8;
    std::string all(reinterpret_cast<const char*>(data) + 3, size - 3);
    size_t zero = all.find('\0');
    Text text(all.substr(0, zero));
    Text pattern(zero == std::string::npos ? std::string() : all.substr(zero + 1).c_str());

    // Segments: CutString finds exactly GetSegmentCount of them.
    const int nCount = GetSegmentCount(text.c(), cSep);
    const int nBig = static_cast<int>(text.bytes.size()) + 1;
    for (int i : {-1, 0, 1, 2, nCount / 2, nCount - 2, nCount - 1, nCount, nCount + 1}) {
        Dst big(nBig);
        int found = CutString(text.c(), big.p, nBig, i, cSep);
        if (found != (i >= 0 && i < nCount)) std::abort();
    }
    { Dst d(nSize); CutString(text.c(), d.p, nSize, nIndex, cSep); CheckTerminated(d, nSize); }

    { Text t(text.c()); StrMakeUpper(t.c()); }
    {
        Text t(text.c()), p(pattern.c());
        int pos = FindSubString(t.c(), p.c());
        if (pos >= 0 && std::strncmp(t.c() + pos, p.c(), std::strlen(p.c())) != 0) std::abort();
    }
    { Dst d(nSize); MakeNakedNameIndex(text.c(), d.p, nSize, nIndex); CheckTerminated(d, nSize); }
    { Dst d(nSize); MakeNakedPath(text.c(), d.p, nSize); CheckTerminated(d, nSize); }
    { Dst d(nSize); GetFileNameNoExt(text.c(), d.p, nSize); CheckTerminated(d, nSize); }
    { Dst d(nSize); GetFileNameExt(text.c(), d.p, nSize); CheckTerminated(d, nSize); }
    {
        const DWORD dwSize = nSize < 0 ? 0 : static_cast<DWORD>(nSize);
        Dst d(static_cast<int>(dwSize));
        if (OU_GetPathFromPathname(d.p, dwSize, text.c()) && std::strlen(d.p) >= dwSize) std::abort();
    }
    const char* name = OU_GetNameFromPathname(text.c());
    if (name < text.c() || name > text.c() + std::strlen(text.c())) std::abort();
    return 0;
}
