// LoadFile over arbitrary library or packed-file bytes: nothing may crash,
// hang or read outside the library's folder, and what it returns is the
// whole item file.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

int AnswerNo(void*, const char*, const char*, unsigned int style)
{
    return (style & 0xFu) == VANT_MB_YESNO ? VANT_IDNO : VANT_IDOK;
}

void Put(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lib/x.lib beside the resource folders an item name might lead to: the
// library's own (lib/x/ and lib/ itself) and the folder above, which must
// never be read.
// Removed again when the fuzzer exits.
struct ScratchDir {
    fs::path path;
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Scratch()
{
    static const ScratchDir dir{[] {
        fs::path d = fs::temp_directory_path() / ("vant_fuzz_loadfile_" + std::to_string(std::random_device{}()));
        fs::create_directories(d / "lib" / "x");
        Put(d / "lib" / "x" / "a", "item a");
        Put(d / "lib" / "b", "item b");
        Put(d / "secret", "SECRET");
        return d;
    }()};
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vant_SetMessageBoxHandler(AnswerNo, nullptr);
    // The first four bytes are the ID asked for; the rest is the file.
    uint32_t id = 0;
    for (size_t i = 0; i < 4 && i < size; ++i) id |= static_cast<uint32_t>(data[i]) << (8 * i);
    const std::string lib = (Scratch() / "lib" / "x.lib").string();
    Put(lib, size > 4 ? std::string(reinterpret_cast<const char*>(data + 4), size - 4) : std::string());

    DWORD got = 0xFFFFFFFFu;
    unsigned char* p = CVantIndexLib::LoadFile(lib.c_str(), id, &got);
    if (p) {
        if (got == 6 && std::memcmp(p, "SECRET", 6) == 0) {
            std::fprintf(stderr, "LoadFile read outside the library's folder\n");
            std::abort();
        }
        // The library's own file is a file of its folder too.
        const bool own = size > 4 && got == size - 4 && std::memcmp(p, data + 4, got) == 0;
        if (!own && (got != 6 || std::memcmp(p, "item ", 5) != 0)) std::abort();
        delete[] p;
    }
    return 0;
}
