// fuzz_common_filehelpers: FileReadLine and FileFindString over arbitrary
// stream bytes, destination sizes and patterns.
//
// Input: byte 0 the destination size (0..255), byte 1 the pattern length,
// then the pattern, then the stream's bytes.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

FILE* OpenBytes(const uint8_t* data, size_t size, std::vector<char>& store)
{
    store.assign(data, data + size);
    store.push_back(0);  // fmemopen wants a buffer of at least one byte
    FILE* fp = fmemopen(store.data(), size ? size : 1, "rb");
    if (fp && size == 0) std::fgetc(fp);  // an empty stream: at its end
    return fp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int nDstSize = data[0];
    size_t nPattern = data[1];
    data += 2;
    size -= 2;
    if (nPattern > size) nPattern = size;
    std::vector<char> pattern(data, data + nPattern);
    pattern.push_back(0);
    data += nPattern;
    size -= nPattern;

    std::vector<char> store;
    // Lines: a destination of exactly nDstSize bytes (one past a byte for 0),
    // and no more calls than bytes plus one can need.
    if (FILE* fp = OpenBytes(data, size, store)) {
        char* block = static_cast<char*>(std::malloc(nDstSize ? nDstSize : 1));
        char* dst = nDstSize ? block : block + 1;
        for (size_t calls = 0; !std::feof(fp); ++calls) {
            if (calls > size + 1) std::abort();  // a line read that consumes nothing
            FileReadLine(fp, dst, nDstSize);
            if (nDstSize && std::strlen(dst) >= static_cast<size_t>(nDstSize)) std::abort();
        }
        std::free(block);
        std::fclose(fp);
    }
    // Search: every hit stands right after a copy of the pattern.
    if (FILE* fp = OpenBytes(data, size, store)) {
        const size_t nLen = std::strlen(pattern.data());
        for (size_t calls = 0; FileFindString(fp, pattern.data()); ++calls) {
            long pos = std::ftell(fp);
            if (calls > size || nLen == 0 || pos < static_cast<long>(nLen) ||
                std::memcmp(store.data() + pos - nLen, pattern.data(), nLen) != 0)
                std::abort();
        }
        std::fclose(fp);
    }
    return 0;
}
