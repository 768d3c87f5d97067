// timing_bench.cpp: the profiler's hot path against the time-stamp counter
// reads it cannot do without, SaveDataFrame against one fwrite of the frame's
// bytes, and the game clock's loop step against one read of the absolute time.
#include <platform/VantPlatform.h>
#include <timing/VantTiming.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// On x86 the macro reads the time-stamp counter itself.
#define VANT_BENCH_TSC() __rdtsc()
#else
#include <chrono>
// On other processors a steady_clock reading takes its place. Its unit differs from that of the
// counter, which does not matter here because the readings are only summed and the benchmark times
// the loop around them.
#define VANT_BENCH_TSC() \
    static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "VantBench.h"

namespace {

// Distinct name pointers (names are matched by address).
const char* Name(int i)
{
    // The table is built on the first call and never changes afterwards, so the same index gives
    // the same address for the rest of the process. Valid indices are 0 to 999; the lookup does no
    // range check.
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int k = 0; k < 1000; ++k) n.push_back("node" + std::to_string(k));
        return n;
    }();
    return names[static_cast<size_t>(i)].c_str();
}

// A manager whose root has 8 children; the first created is last in the
// newest-first list, so the repeated path walks all 8.
void EightSiblings(CPerfManager& m)
{
    // Each pair is closed before the next one starts, so the eight nodes end up side by side
    // instead of nested. This also gives Name(0) one call before any timing begins.
    for (int i = 0; i < 8; ++i) {
        m.StartProfile(Name(i));
        m.StopProfile();
    }
}

// Looks up the node of Name(0) by address and turns a wrong call count into a benchmark error, so
// a run that did not really count its calls cannot pass as a fast one.
void CheckCalls(benchmark::State& state, CPerfManager& m, int64_t expected)
{
    CPerfIterator* it = m.GetIterator();
    CPerfNode* n = it->First();
    while (n && n->GetName() != Name(0)) n = it->Next();
    // A node that was not found fails as well; the null test has to come first. Nothing returns
    // here, so the iterator is released in either case.
    if (!n || n->GetTotalCalls() != expected) state.SkipWithError("unexpected call count");
    m.ReleaseIterator(it);
}

void StartStopVant(benchmark::State& state)
{
    CPerfManager m;
    EightSiblings(m);
    const char* path = Name(0);
    for (auto _ : state) {
        m.StartProfile(path);
        m.StopProfile();
    }
    // The extra call is the one EightSiblings made: after 1000 iterations the node must show 1001.
    CheckCalls(state, m, static_cast<int64_t>(state.iterations()) + 1);
}

void SampleVant(benchmark::State& state)
{
    CPerfManager m;
    EightSiblings(m);
    const char* path = Name(0);
    for (auto _ : state) {
        // The object lives for one pass of the loop, so its constructor and its destructor are
        // both inside the measured time.
        CPerfSample s(&m, path);
    }
    CheckCalls(state, m, static_cast<int64_t>(state.iterations()) + 1);
}

// The peer of both StartStopVant and SampleVant, with one counter read for the start and one for
// the stop.
void TwoTscReads(benchmark::State& state)
{
    int64_t total = 0;
    for (auto _ : state) {
        const uint64_t a = VANT_BENCH_TSC();
        // Forcing each value to be materialised keeps the compiler from dropping a read.
        benchmark::DoNotOptimize(a);
        const uint64_t b = VANT_BENCH_TSC();
        benchmark::DoNotOptimize(b);
        total += static_cast<int64_t>(b - a);
    }
    benchmark::DoNotOptimize(total);
}

// ---------------------------------------------------------------- saving a frame
constexpr int kSaveNodes = 1000;  // root included
// 12 + 12 * 1000 = 12012 bytes, the amount SaveFramePeer writes per iteration.
constexpr size_t kFrameBytes = 12 + 12 * kSaveNodes;
constexpr int kFramesPerFile = 256;  // the file is started again now and then

// Returns a path only and creates the folder, not the file. An error while creating the folder is
// dropped here and shows up when the caller fails to write.
std::string ScratchFile(const char* name)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vant_bench_timing";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}

void SaveFrameVant(benchmark::State& state)
{
    // 999 nodes below the root: 27 top-level nodes with 36 children each.
    CPerfManager m;
    // Index 0 is left out: 27 * (1 + 36) = 999 names use indices 1 to 999, exactly to the end of
    // the table, so a larger tree needs a larger table.
    int next = 1;
    for (int top = 0; top < 27; ++top) {
        m.StartProfile(Name(next++));
        for (int c = 0; c < 36; ++c) {
            m.StartProfile(Name(next++));
            m.StopProfile();
        }
        m.StopProfile();
    }
    const std::string file = ScratchFile("save.pfl");
    // A file left by an interrupted run must not be carried into this one.
    std::remove(file.c_str());
    int frames = 0;
    for (auto _ : state) {
        if (!m.SaveDataFrame(file.c_str(), nullptr, nullptr, 0)) {
            state.SkipWithError("SaveDataFrame failed");
            // SkipWithError only marks the run as failed; the break is what leaves the loop, and
            // the file is still removed below.
            break;
        }
        if (++frames == kFramesPerFile) {
            // Deleting the file is housekeeping and stays outside the measured time.
            state.PauseTiming();
            std::remove(file.c_str());
            frames = 0;
            state.ResumeTiming();
        }
    }
    std::remove(file.c_str());
}

void SaveFramePeer(benchmark::State& state)
{
    const std::string file = ScratchFile("peer.bin");
    // The file is opened once, so the loop measures the writes without any open or close.
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (!fp) {
        state.SkipWithError("cannot open the scratch file");
        return;
    }
    std::vector<unsigned char> frame(kFrameBytes, 0x5A);
    int frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::fwrite(frame.data(), 1, frame.size(), fp));
        if (++frames == kFramesPerFile) {
            state.PauseTiming();
            // Going back to the start makes the next 256 frames overwrite the last ones, so the
            // file stays at or below 256 * 12012 = 3075072 bytes.
            std::rewind(fp);
            frames = 0;
            state.ResumeTiming();
        }
    }
    // Close before removing, since Windows does not normally delete a file that is still open.
    std::fclose(fp);
    std::remove(file.c_str());
}

// ---------------------------------------------------------------- game clock
void ClockVant(benchmark::State& state)
{
    CVantClock c;
    c.StartAppClock(1);
    c.StartGameClock(1);
    int passed = 0;
    for (auto _ : state) {
        c.Run();
        // Summing the three results and consuming the sum after the loop keeps the calls from
        // being optimised away.
        passed += c.PassLogicFrame(60.0f) + c.PassNetFrame(20.0f) + c.PassDisplay(60.0f, 0);
    }
    benchmark::DoNotOptimize(passed);
    benchmark::DoNotOptimize(c.GetAppTime());
}

void ClockPeer(benchmark::State& state)
{
    float sum = 0;
    for (auto _ : state) {
        float t = DXUtil_Timer(TIMER_GETABSOLUTETIME);
        benchmark::DoNotOptimize(t);
        sum += t;
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(StartStopVant)->Name("timing/start_stop_8_siblings/vant");
// TwoTscReads is registered twice, so that each vant entry has a peer under its own prefix.
BENCHMARK(TwoTscReads)->Name("timing/start_stop_8_siblings/peer");
BENCHMARK(SampleVant)->Name("timing/sample_scope_8_siblings/vant");
BENCHMARK(TwoTscReads)->Name("timing/sample_scope_8_siblings/peer");
BENCHMARK(SaveFrameVant)->Name("timing/save_frame_1000_nodes/vant");
BENCHMARK(SaveFramePeer)->Name("timing/save_frame_1000_nodes/peer");
BENCHMARK(ClockVant)->Name("timing/clock_run_pass3/vant");
BENCHMARK(ClockPeer)->Name("timing/clock_run_pass3/peer");
// These strings repeat the part of the names before /vant and /peer, so renaming a pair means
// changing it here too.
VANT_BENCH_LIMIT("timing/start_stop_8_siblings", 1.5);
VANT_BENCH_LIMIT("timing/sample_scope_8_siblings", 1.5);
VANT_BENCH_LIMIT("timing/clock_run_pass3", 1.5);
VANT_BENCH_RECORD("timing/save_frame_1000_nodes");
