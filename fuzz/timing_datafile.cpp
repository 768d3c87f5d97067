// fuzz_timing_datafile: a profile data file of arbitrary bytes, opened with
// OpenDataFile, every frame loaded into the rebuilt tree, the tree walked,
// and each reader run with arrays sized by what OpenDataFile reported.
//
// Input: the file's bytes.
#include <VantEngineTools.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& Scratch(const char* name)
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "vant_fuzz_timing_datafile";
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        return d;
    }();
    static std::string paths[2];
    std::string& p = paths[name[0] == 'a' ? 0 : 1];
    if (p.empty()) p = (dir / name).string();
    return p;
}

void Walk(CPerfManager& m)
{
    CPerfIterator* it = m.GetIterator();
    if (!it) return;
    // Down the first child of each level, then back up, a bounded number of steps.
    for (int depth = 0; depth < 64 && !it->IsDone(); ++depth) {
        for (CPerfNode* n = it->First(); n; n = it->Next()) (void)it->GetCurrentTotalTime();
        (void)it->GetTotalChild();
        it->EnterChild(0);
    }
    for (int depth = 0; depth < 64; ++depth) it->EnterParent();
    m.ReleaseIterator(it);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& file = Scratch("a.pfl");
    if (FILE* fp = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, fp);
        std::fclose(fp);
    } else {
        return 0;
    }

    CPerfManager m;
    int total = 0, calls = 0;
    int64_t ticks = 0;
    m.GetTotalFrame(file.c_str(), total, 0, INT_MAX);
    m.GetNodeTotalData(file.c_str(), 1, ticks, calls, -3, INT_MAX);

    int frames = 0, users = 0;
    if (!m.OpenDataFile(file.c_str(), &frames, &users)) return 0;
    int nodes = 1;
    while (m.GetNode(nodes)) ++nodes;

    std::vector<int> user(static_cast<size_t>(users) + 1);
    int64_t saved = 0;
    for (int k = 0; k < frames; ++k)
        if (!m.LoadDataFrame(file.c_str(), k, k % 2 ? user.data() : nullptr, &saved)) __builtin_trap();
    if (m.LoadDataFrame(file.c_str(), frames, nullptr, nullptr)) __builtin_trap();
    Walk(m);

    // Arrays sized exactly by the reported counts.
    std::vector<int64_t> times(static_cast<size_t>(frames)), averages(static_cast<size_t>(frames));
    std::vector<int> values(static_cast<size_t>(frames));
    int64_t maxTime, minTime, maxAverage;
    int maxFrame, minFrame, maxValue, minValue;
    for (int n = 0; n < nodes && n < 8; ++n)
        m.GetNodeTimeArr(file.c_str(), n, times.data(), averages.data(), maxTime, minTime, maxFrame, minFrame,
                         maxAverage);
    for (int u = 0; u < users && u < 8; ++u)
        m.GetUserDataArr(file.c_str(), u, values.data(), maxValue, minValue, maxFrame, minFrame);
    std::vector<char> names(static_cast<size_t>(users) * 64 + 1);
    m.GetUserDataName(file.c_str(), names.data());
    std::vector<int64_t> totals(static_cast<size_t>(users) + 1);
    m.GetTotalUserDataArr(file.c_str(), totals.data(), 0, frames);

    // The rebuilt tree saves and opens again with the same shape.
    m.Reset();
    const std::string& copy = Scratch("b.pfl");
    std::remove(copy.c_str());
    if (!m.SaveDataFrame(copy.c_str(), user.data(), nullptr, 0)) __builtin_trap();
    CPerfManager again;
    int copyFrames = 0;
    if (!again.OpenDataFile(copy.c_str(), &copyFrames, nullptr) || copyFrames != 1 || again.GetNode(nodes) ||
        (nodes > 1 && !again.GetNode(nodes - 1)))
        __builtin_trap();
    return 0;
}
