// LoadFile over arbitrary library or packed-file bytes: nothing may crash,
// hang or read outside the library's folder, and what it returns is the
// whole item file.
#include <VantEngineTools.h>

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using vant_fuzz::Put;

// lib/x.lib beside the resource folders an item name might lead to: the
// library's own (lib/x/ and lib/ itself) and the folder above, which must
// never be read.
const fs::path& Scratch()
{
    static const vant_fuzz::ScratchDir dir("loadfile", [](const fs::path& d) {
        fs::create_directories(d / "lib" / "x");
        Put(d / "lib" / "x" / "a", "item a");
        Put(d / "lib" / "b", "item b");
        Put(d / "secret", "SECRET");
    });
    return dir.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vant_SetMessageBoxHandler(vant_fuzz::AnswerNo, nullptr);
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
