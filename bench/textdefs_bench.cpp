// textdefs_bench.cpp: the text definition readers against plain peers.
//
// - textdefs/getvalue1000: CLocalFile::GetValue of one key of a settings
//   file of 1,000 keys (each call reads the file, as a profile read does),
//   against reading the file once into a std::map and finding the key there.
// - textdefs/loadnpc10k: ScriptReader::LoadOneNpcFile of a 10,000-line
//   script into a fresh reader, against reading the same file through a
//   stdio stream line by line (fgets into a buffer of the reader's 128-byte
//   line size), the least a reader of the format must do. The load's heap
//   allocations are shown as the counter "allocs".
// - textdefs/loadnpc10k_whole (no limit, for reference): the same load
//   against one fread of the whole file.
// The settings file lives below the current directory (CLocalFile's rule);
// those runs set a scratch folder as the current directory and restore it.
#include <textdefs/VantTextDefs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VantBench.h"

VANT_BENCH_LIMIT("textdefs/getvalue1000", 2.0);
VANT_BENCH_LIMIT("textdefs/loadnpc10k", 1.5);
VANT_BENCH_RECORD("textdefs/loadnpc10k_whole");

namespace {

constexpr int kKeys = 1000;
constexpr int kScriptLines = 10000;

struct Scratch {
    std::filesystem::path dir;
    std::string ini;     // the settings file, '/' form
    std::string script;  // the script file
    size_t scriptBytes = 0;

    Scratch()
    {
        dir = std::filesystem::temp_directory_path() /
              ("vant_bench_textdefs_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir / "Local" / "Save");
        ini = (dir / "Local" / "Save" / "bench.ini").string();
        {
            std::ofstream out(ini, std::ios::binary);
            out << "[LocalInfo]\n";
            for (int i = 0; i < kKeys; ++i) out << "Hero_Key" << i << "=Value number " << i * 7 << "\n";
        }
        // Functions of a few statements, each with a parameter line.
        script = (dir / "npc.txt").string();
        std::string text;
        int lines = 0, n = 0;
        while (lines < kScriptLines) {
            text += "Flag<OnEvent" + std::to_string(n) + ">\n";
            ++lines;
            for (int s = 0; s < 4 && lines + 2 <= kScriptLines; ++s, lines += 2) {
                text += "Statement<Say" + std::to_string(s) + ">\n";
                text += "Param<Hello traveller," + std::to_string(n) + "," + std::to_string(s) + ">\n";
            }
            ++n;
        }
        std::ofstream(script, std::ios::binary) << text;
        scriptBytes = text.size();
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Scratch& Files()
{
    static const Scratch files;
    return files;
}

// The current directory is the scratch folder while in scope.
class InScratch {
public:
    InScratch() : m_old(std::filesystem::current_path()) { std::filesystem::current_path(Files().dir); }
    ~InScratch() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

const char* const kKey = "Key617";
const std::string kWant = "Value number " + std::to_string(617 * 7);

void GetValueVant(benchmark::State& state)
{
    InScratch cwd;
    CLocalFile f;
    if (f.SetFileName("Save", "bench.ini") != 1) state.SkipWithError("settings file missing");
    f.AttrBegin("Hero");
    for (auto _ : state) {
        char* v = f.GetValue(kKey);
        benchmark::DoNotOptimize(v);
        if (!v || kWant != v) state.SkipWithError("wrong value");
    }
}

void GetValuePeer(benchmark::State& state)
{
    const std::string& path = Files().ini;
    for (auto _ : state) {
        std::map<std::string, std::string> values;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        auto it = values.find(std::string("Hero_") + kKey);
        benchmark::DoNotOptimize(it);
        if (it == values.end() || it->second != kWant) state.SkipWithError("wrong value");
    }
}

// Each run loads into a fresh reader; the reader of the run before is
// released (untimed) after the load, so that the allocator is warm as the
// peer's page cache and buffers are, and no run pays for fresh pages that
// the previous release handed back to the system.
void LoadNpcVant(benchmark::State& state)
{
    const std::string& path = Files().script;
    std::unique_ptr<ScriptReader> previous;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<ScriptReader>();
        state.ResumeTiming();
        vant_bench::StartCountingAllocations();
        const int ok = r->LoadOneNpcFile(path.c_str(), "npc", 1);
        const uint64_t allocations = vant_bench::StopCountingAllocations();
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        state.counters["allocs"] = static_cast<double>(allocations);
        if (!ok || !r->GetFlagPointer(1, "OnEvent0")) state.SkipWithError("script not loaded");
        previous = std::move(r);
        state.ResumeTiming();
    }
}

void ReadLinesPeer(benchmark::State& state)
{
    const std::string& path = Files().script;
    for (auto _ : state) {
        FILE* fp = std::fopen(path.c_str(), "r");
        char line[128];
        size_t n = 0;
        unsigned sum = 0;
        while (std::fgets(line, sizeof line, fp)) {
            const size_t len = std::strlen(line);
            n += len;
            sum += static_cast<unsigned char>(line[len - 1]);
        }
        std::fclose(fp);
        benchmark::DoNotOptimize(sum);
        if (n != Files().scriptBytes) state.SkipWithError("short read");
    }
}

void ReadWholePeer(benchmark::State& state)
{
    const std::string& path = Files().script;
    std::vector<char> buf(Files().scriptBytes + 1);
    for (auto _ : state) {
        FILE* fp = std::fopen(path.c_str(), "rb");
        const size_t n = std::fread(buf.data(), 1, buf.size(), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(buf.data());
        if (n != Files().scriptBytes) state.SkipWithError("short read");
    }
}

}  // namespace

BENCHMARK(GetValueVant)->Name("textdefs/getvalue1000/vant")->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(GetValuePeer)->Name("textdefs/getvalue1000/peer")->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(LoadNpcVant)->Name("textdefs/loadnpc10k/vant")->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(ReadLinesPeer)->Name("textdefs/loadnpc10k/peer")->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(LoadNpcVant)->Name("textdefs/loadnpc10k_whole/vant")->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(ReadWholePeer)->Name("textdefs/loadnpc10k_whole/peer")->Repetitions(7)->ReportAggregatesOnly(true);
