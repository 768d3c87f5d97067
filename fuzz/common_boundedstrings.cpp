// fuzz_common_boundedstrings: strcpy_ss, strcat_ss and sprintf_ss with
// arbitrary sizes and texts into destinations of exactly that size.
//
// Input: byte 0 the operation, bytes 1-2 the destination size (0..4095), then
// the destination's bytes (the first half, not necessarily terminated) and
// the source text (the rest). Refusals log to a scratch folder that is
// emptied now and then.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& LogFolder()
{
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vant_fuzz_boundedstrings";
    return dir;
}

void ResetLogFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(LogFolder(), ec);
    std::filesystem::create_directories(LogFolder(), ec);
    Vant_SetLogPath((LogFolder().string() + "/").c_str());
}

// The fuzz text as a format that prints it literally.
std::string Literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) ResetLogFolder();
    if (size < 3) return 0;
    const unsigned op = data[0] % 8;
    const unsigned nDstSize = (static_cast<unsigned>(data[1]) | static_cast<unsigned>(data[2]) << 8) & 0xFFF;
    data += 3;
    size -= 3;
    const size_t nHalf = size / 2;
    const std::string src(reinterpret_cast<const char*>(data) + nHalf, size - nHalf);  // may hold zeros

    // The destination has exactly nDstSize bytes (for 0, a pointer one past a
    // byte), filled with the first half of the input.
    char* block = static_cast<char*>(std::malloc(nDstSize ? nDstSize : 1));
    char* dst = nDstSize ? block : block + 1;
    for (unsigned i = 0; i < nDstSize; ++i) dst[i] = nHalf ? static_cast<char>(data[i % nHalf]) : 0;
    std::vector<char> before(dst, dst + nDstSize);

    int rc = 0;
    switch (op) {
    case 0: rc = strcpy_ss(dst, nDstSize, src.c_str()); break;
    case 1: rc = strcat_ss(dst, nDstSize, src.c_str()); break;
    case 2: rc = sprintf_ss(dst, nDstSize, Literal(src).c_str(), 0); break;
    case 3: rc = sprintf_ss(dst, nDstSize, "%s|%d|%s", src.c_str(), static_cast<int>(size), src.c_str()); break;
    case 4: rc = sprintf_ss(dst, nDstSize, "%*s", static_cast<int>(size % 3000), src.c_str()); break;
    case 5: rc = strcpy_ss(nDstSize & 1 ? dst : nullptr, nDstSize, nDstSize & 2 ? src.c_str() : nullptr); break;
    case 6: rc = strcat_ss(nDstSize & 1 ? dst : nullptr, nDstSize, nDstSize & 2 ? src.c_str() : nullptr); break;
    default: rc = sprintf_ss(nDstSize & 1 ? dst : nullptr, nDstSize, nDstSize & 2 ? "%s" : nullptr, src.c_str()); break;
    }
    if (rc != 0 && rc != 22) std::abort();
    if (rc == 22 && std::memcmp(before.data(), dst, nDstSize) != 0) std::abort();  // touched on refusal
    if (rc == 0 && (nDstSize == 0 || std::memchr(dst, 0, nDstSize) == nullptr)) std::abort();
    std::free(block);
    return 0;
}
