// Unpack over arbitrary packed-file bytes: in both modes, to a destination
// and in place, with workers and without, nothing may crash, hang or be
// written outside the folder the unpack works in.
#include <VantEngineTools.h>

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const vant_fuzz::ScratchDir dir("unpack");
    return dir.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vant_SetMessageBoxHandler(vant_fuzz::AnswerNo, nullptr);
    const fs::path work = Scratch() / "work";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    const std::string src = (work / "in.pak").string();
    const std::string dst = (work / "out.lib").string();

    // The first byte picks the mode, the place and the workers; the rest is
    // the file.
    const unsigned mode = size ? data[0] : 0;
    {
        std::ofstream out(src, std::ios::binary);
        if (size > 1) out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const bool inPlace = (mode & 2) != 0;
    Vant_SetWorkerThreads((mode & 4) ? 2 : 0);
    CVantIndexLib::Unpack(src.c_str(), inPlace ? nullptr : dst.c_str(), static_cast<int>(mode & 1));

    // Everything the unpack wrote lies inside its folder.
    for (const fs::directory_entry& e : fs::directory_iterator(Scratch()))
        if (e.path().filename() != "work") {
            std::fprintf(stderr, "unpack wrote outside its folder: %s\n", e.path().c_str());
            std::abort();
        }
    fs::remove_all(work, ec);
    return 0;
}
