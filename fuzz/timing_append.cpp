// fuzz_timing_append: SaveDataFrame onto an existing file of arbitrary bytes,
// so that the append, migrate and start-anew decisions and the migration
// itself meet damaged headers and tables. A save that succeeds must leave a
// file whose node count is the saving tree's whenever it opens.
//
// Input: byte 0 the saving tree (low nibble: nodes below the root, 0-15) and
// its user data count (bits 4-5), then the existing file's bytes.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char kNames[16][4] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
                            "n8", "n9", "n10", "n11", "n12", "n13", "n14", "n15"};
const char* kUserNames[] = {"u0", "u1", "u2"};

const std::string& File()
{
    static const std::string path = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "vant_fuzz_timing_append";
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        return (d / "f.pfl").string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int below = data[0] & 0x0F;
    const int users = (data[0] >> 4) & 0x03;
    const std::string& file = File();
    std::remove((file + ".bak.pfl").c_str());
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (!fp) return 0;
    if (size > 1) std::fwrite(data + 1, 1, size - 1, fp);
    std::fclose(fp);

    // A tree of `below` nodes: a chain of the first half, the rest beside.
    CPerfManager m;
    for (int i = 0; i < below; ++i) {
        m.StartProfile(kNames[i]);
        if (i % 2) m.StopProfile();
    }
    for (int i = 0; i < below; ++i) m.StopProfile();
    int values[3] = {1, -2, 3};
    if (!m.SaveDataFrame(file.c_str(), values, kUserNames, users)) return 0;

    CPerfManager r;
    int frames = 0, count = 0;
    if (!r.OpenDataFile(file.c_str(), &frames, &count)) return 0;
    int nodes = 1;
    while (r.GetNode(nodes)) ++nodes;
    if (nodes != below + 1 || count != users || frames < 1) __builtin_trap();
    return 0;
}
