// stringtable_bench.cpp: the string table against a plain loader and map.
//
// - stringtable/load100k: a game's first load of a saved table of 100,000
//   texts (10 to 40 characters): Build, LoadHeader and LoadAllString of a
//   fresh table, against a loader that reads both files whole, once each,
//   and fills a std::map<uint32_t, std::string>. Each side's table or map is
//   released after the timed part, so every run pays for the fresh memory it
//   touches.
// - stringtable/getstring: GetString of loaded texts in a scattered order
//   against std::map::find of the same IDs.
#include <stringtable/VantStringTable.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VantBench.h"

VANT_BENCH_LIMIT("stringtable/load100k", 1.5);
VANT_BENCH_LIMIT("stringtable/getstring", 1.5);

namespace {

constexpr DWORD kCount = 100000;

uint32_t Next(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// The saved pair, written once per process into a folder of its own.
struct SavedTable {
    std::filesystem::path dir;
    std::string base;
    size_t textBytes = 0;

    SavedTable()
    {
        dir = std::filesystem::temp_directory_path() /
              ("vant_bench_strtab_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
        base = (dir / "table").string();
        CStringTableMng t;
        t.Build();
        uint32_t seed = 2024;
        std::string text;
        for (DWORD i = 0; i < kCount; ++i) {
            const size_t len = 10 + Next(seed) % 31;
            text.clear();
            for (size_t k = 0; k < len; ++k) text += static_cast<char>('a' + Next(seed) % 26);
            t.AddString(text.c_str(), static_cast<DWORD>(len), VANT_NONE);
            textBytes += len;
        }
        if (!t.SaveData(base.c_str())) std::fprintf(stderr, "stringtable bench: cannot save %s\n", base.c_str());
    }
    ~SavedTable()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const SavedTable& Saved()
{
    static const SavedTable saved;
    return saved;
}

bool ReadAll(const std::string& path, std::vector<unsigned char>& out)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const bool ok = std::fread(out.data(), 1, out.size(), fp) == out.size();
    std::fclose(fp);
    return ok;
}

uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

// The plain loader: both files read once, then the map filled from them.
std::map<uint32_t, std::string> PlainLoad(const std::string& base)
{
    std::map<uint32_t, std::string> texts;
    std::vector<unsigned char> header, data;
    if (!ReadAll(base + ".shf", header) || !ReadAll(base + ".sdf", data) || header.size() < 40) return texts;
    const uint32_t count = U32(&header[36]);
    for (uint32_t i = 0; i < count && 40 + 12 * (i + 1) <= header.size(); ++i) {
        const unsigned char* r = &header[40 + 12 * i];
        const uint32_t id = U32(r), len = U32(r + 4), offset = U32(r + 8);
        if (offset > data.size() || len > data.size() - offset) continue;
        const char* text = reinterpret_cast<const char*>(&data[offset]);
        texts.emplace_hint(texts.end(), id, std::string(text, strnlen(text, len)));
    }
    return texts;
}

void StringTableLoad_vant(benchmark::State& state)
{
    const SavedTable& saved = Saved();
    for (auto _ : state) {
        auto t = std::make_unique<CStringTableMng>();
        t->Build();
        t->LoadHeader(saved.base.c_str());
        t->LoadAllString();
        benchmark::DoNotOptimize(t->GetData(10000 + kCount - 1)->szString[0]);
        state.PauseTiming();
        if (t->GetStringCount() != kCount || t->GetString(10000 + kCount / 2)[0] == 0) state.SkipWithError("load failed");
        t.reset();
        state.ResumeTiming();
    }
}

void StringTableLoad_peer(benchmark::State& state)
{
    const SavedTable& saved = Saved();
    for (auto _ : state) {
        auto texts = std::make_unique<std::map<uint32_t, std::string>>(PlainLoad(saved.base));
        benchmark::DoNotOptimize(texts->rbegin()->second[0]);
        state.PauseTiming();
        if (texts->size() != kCount || texts->find(10000 + kCount / 2)->second.empty()) state.SkipWithError("load failed");
        texts.reset();
        state.ResumeTiming();
    }
}

// A scattered sequence of loaded IDs.
const std::vector<DWORD>& Lookups()
{
    static const std::vector<DWORD> ids = [] {
        std::vector<DWORD> v;
        uint32_t seed = 99;
        for (int i = 0; i < 4096; ++i) v.push_back(10000 + Next(seed) % kCount);
        return v;
    }();
    return ids;
}

void StringTableGet_vant(benchmark::State& state)
{
    CStringTableMng t;
    t.Build();
    t.LoadHeader(Saved().base.c_str());
    t.LoadAllString();
    const std::vector<DWORD>& ids = Lookups();
    size_t i = 0;
    for (auto _ : state) {
        const char* text = t.GetString(ids[i++ & 4095]);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(text[0]);
    }
}

void StringTableGet_peer(benchmark::State& state)
{
    const std::map<uint32_t, std::string> texts = PlainLoad(Saved().base);
    const std::vector<DWORD>& ids = Lookups();
    size_t i = 0;
    for (auto _ : state) {
        const char* text = texts.find(ids[i++ & 4095])->second.c_str();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(text[0]);
    }
}

}  // namespace

BENCHMARK(StringTableLoad_vant)->Name("stringtable/load100k/vant")->Unit(benchmark::kMillisecond);
BENCHMARK(StringTableLoad_peer)->Name("stringtable/load100k/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(StringTableGet_vant)->Name("stringtable/getstring/vant");
BENCHMARK(StringTableGet_peer)->Name("stringtable/getstring/peer");
