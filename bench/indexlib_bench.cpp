// indexlib_bench.cpp: the index library against the least a reader of the
// same bytes must do.
//
//   GetIndexFormID/100k   binary search of a loaded sorted table of 100,000
//                         items (even IDs) against the limit: std::lower_bound
//                         over a contiguous std::vector<DWORD> of the same
//                         IDs. 1,000,000 queries drawn at random from every
//                         ID up to the largest, so about half are present;
//                         both sides' answers are checked to agree first.
//   GetIndexFormID/100k-records
//                         the same lookups against what an answer that agrees
//                         with the records cannot skip: reading the entry and
//                         record of every center the search visits, with the
//                         steps handed in (no limit: it shows what is left
//                         over the IDs-only limit is these reads)
//   PackedRead/4KiB       GetItemDataBuffer with the packed file held open
//                         (10,000 items of 4 KiB) against pread of the same
//                         bytes from a descriptor kept open
//   ShareBufferRead/4KiB  QueryItemDataToShareBuffer from the resource
//                         folder against open, read and close of the file
//   FindValidID/100k      the smallest free ID of that table against one pass
//                         over its IDs (no limit: it shows the cost is linear)
//   Load/100k             Load of a library file of 100,000 items into a
//                         fresh library against reading the file's bytes
//                         into memory once
//   LoadOverLoaded/100k   the same load into a library that first releases
//                         the 100,000 items it holds (no limit; for the record)
//
// On these machines a system call costs about 0.6 us, so the calls per item
// decide the file ratios: a held-open read is one pread (as the peer), a
// share-buffer read is open, fstat, read and close (the peer: open, read,
// close), and a load reads its table in 64 KiB pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <indexlib/VantIndexLib.h>
#include <platform/VantPlatform.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VantBench.h"

namespace {

constexpr DWORD kPackedItems = 10000;
constexpr DWORD kItemBytes = 4096;
constexpr DWORD kTableItems = 100000;
constexpr DWORD kLookups = 1000000;

void PutU16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutField(std::string& s, const std::string& text, size_t width)
{
    std::string f = text.substr(0, width);
    f.resize(width, '\0');
    s += f;
}

std::string Header(DWORD n, const char* folder, DWORD flags)
{
    std::string s;
    PutU16(s, 1);
    PutU16(s, 1);
    PutU32(s, n);
    PutField(s, folder, 128);
    PutU32(s, flags);
    PutU32(s, 0);
    s.append(1016, '\0');
    return s;
}

std::string Record(const std::string& name, DWORD id, DWORD size, DWORD offset)
{
    std::string s;
    PutField(s, name, 128);
    PutU32(s, id);
    PutU32(s, size);
    PutU32(s, offset);
    s.append(56, '\0');
    return s;
}

std::string ItemName(DWORD i)
{
    char name[32];
    std::snprintf(name, sizeof name, "item%05u.bin", static_cast<unsigned>(i));
    return name;
}

DWORD PackedId(DWORD i) { return i * 7 + 3; }
DWORD TableId(DWORD i) { return i * 2; }
unsigned char FirstByte(DWORD i) { return static_cast<unsigned char>(i * 13 + 1); }

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library that shows its item table to the peer of the lookup.
class TableLib : public CVantIndexLib {
public:
    SVantIdxLibItem* const* Items() const { return m_apItems; }
};

int Silent(void*, const char*, const char*, unsigned int) { return VANT_IDNO; }

// The files every benchmark reads, written once per run and removed at exit.
struct Fixture {
    std::filesystem::path dir;
    std::string packedPath, libPath, tablePath;
    std::vector<std::string> itemPaths;  // the resource files, system form
    std::vector<DWORD> order;            // item indices in a scrambled order
    std::vector<DWORD> lookups;          // IDs, about half of them present
    std::vector<DWORD> tableIds;         // the sorted table's IDs, in order

    Fixture()
    {
        Vant_SetMessageBoxHandler(&Silent, nullptr);
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("vant_bench_indexlib_" + std::to_string(rd()));
        std::filesystem::create_directories(dir / "items");
        packedPath = (dir / "items.pak").string();
        libPath = (dir / "items.lib").string();
        tablePath = (dir / "table.lib").string();

        // Packed file and unpacked library of the same 10,000 items.
        const DWORD first = static_cast<DWORD>(1160 + 196 * kPackedItems);
        std::string packed = Header(kPackedItems, "items\\", 0x3);
        std::string lib = std::string("VANT_DEX_LIB\0\0\0\0", 16) + Header(kPackedItems, "items\\", 0x2);
        for (DWORD i = 0; i < kPackedItems; ++i) {
            std::string rec = Record(ItemName(i), PackedId(i), kItemBytes, first + i * kItemBytes);
            packed += rec;
            lib += rec;
        }
        for (DWORD i = 0; i < kPackedItems; ++i) {
            std::string data(kItemBytes, static_cast<char>(i & 0x7F));
            data[0] = static_cast<char>(FirstByte(i));
            packed += data;
            itemPaths.push_back((dir / "items" / ItemName(i)).string());
            WriteBytes(itemPaths.back(), data);
        }
        WriteBytes(packedPath, packed);
        WriteBytes(libPath, lib);

        // The sorted table of 100,000 items.
        std::string table = std::string("VANT_DEX_LIB\0\0\0\0", 16) + Header(kTableItems, "table\\", 0x2);
        for (DWORD i = 0; i < kTableItems; ++i) {
            table += Record(ItemName(i), TableId(i), 100, 0);
            tableIds.push_back(TableId(i));
        }
        WriteBytes(tablePath, table);

        std::mt19937 rng(12345);
        order.resize(kPackedItems);
        for (DWORD i = 0; i < kPackedItems; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::uniform_int_distribution<DWORD> pick(0, 2 * kTableItems - 1);
        lookups.reserve(kLookups);
        for (DWORD i = 0; i < kLookups; ++i) lookups.push_back(pick(rng));
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

// ---------------------------------------------------------------- lookup
TableLib& Table()
{
    static TableLib lib;
    static bool loaded = lib.Load(TheFixture().tablePath.c_str(), 1) == S_OK;
    (void)loaded;
    return lib;
}

// The limit: a search over the IDs alone, laid out one after another.
DWORD LowerBound(const std::vector<DWORD>& ids, DWORD id)
{
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    return it != ids.end() && *it == id ? static_cast<DWORD>(it - ids.begin()) : VANT_NONE;
}

void LookupVant(benchmark::State& state)
{
    const TableLib& lib = Table();
    const Fixture& f = TheFixture();
    for (DWORD id : f.lookups)
        if (lib.GetIndexFormID(id) != LowerBound(f.tableIds, id)) {
            state.SkipWithError("lookups disagree");
            return;
        }
    DWORD k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.GetIndexFormID(f.lookups[k]));
        if (++k == kLookups) k = 0;
    }
}

void LookupPeer(benchmark::State& state)
{
    const TableLib& lib = Table();
    const Fixture& f = TheFixture();
    if (lib.GetNumber() != kTableItems) state.SkipWithError("table not loaded");
    DWORD k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LowerBound(f.tableIds, f.lookups[k]));
        if (++k == kLookups) k = 0;
    }
}

// 1 when a is below b, else 0, without a branch.
DWORD Below(DWORD a, DWORD b) { return static_cast<DWORD>((uint64_t{a} - b) >> 63); }

// The least an answer that agrees with the records must read: the entry and
// the record of every center the search visits. The steps are handed in
// (the table's IDs are 2i, so the place of any ID is known without a
// search) and taken without a branch; every read is then independent of
// the others. A floor for an exact lookup, shown for the record: the limit
// above reads only IDs, and so cannot see a host's write to a record.
DWORD CheckedSteps(SVantIdxLibItem* const* items, DWORD n, DWORD id)
{
    const DWORD place = std::min<DWORD>((id + 1) / 2, n);
    const DWORD present = id % 2 == 0 && place < n ? 1u : 0u;
    DWORD low = 0, high = n - 1, disagree = 0;
    for (;;) {
        const DWORD center = low + (high - low) / 2;
        const DWORD below = Below(center, place);
        const DWORD hit = present & Below(center ^ place, 1);  // (equal: their bits differ in none)
        const DWORD recordId = items[center]->m_dwID;
        disagree |= (Below(recordId, id) ^ below) | (Below(recordId ^ id, 1) ^ hit);
        if (hit || high - low < 2) {
            if (hit || high == low) return disagree ? VANT_NONE - 1 : hit ? center : VANT_NONE;
            // Two entries left: the other one, unless the search ends here.
            if (below ? center == high : center == low) return disagree ? VANT_NONE - 1 : VANT_NONE;
            low = high = below ? high : low;
            continue;
        }
        const DWORD keep = below - 1;  // all ones when the search goes down
        low = (low & keep) | (center & ~keep);
        high = (high & ~keep) | (center & keep);
    }
}

void LookupRecords(benchmark::State& state)
{
    const TableLib& lib = Table();
    const Fixture& f = TheFixture();
    for (DWORD id : f.lookups)
        if (CheckedSteps(lib.Items(), lib.GetNumber(), id) != LowerBound(f.tableIds, id)) {
            state.SkipWithError("checked steps disagree");
            return;
        }
    DWORD k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckedSteps(lib.Items(), lib.GetNumber(), f.lookups[k]));
        if (++k == kLookups) k = 0;
    }
}

// FindValidID walks the table once; the peer is one plain pass over the same
// item pointers (the largest ID), to show the cost stays linear.
void FindValidVant(benchmark::State& state)
{
    TableLib& lib = Table();
    if (lib.FindValidID() != 1) state.SkipWithError("wrong free ID");  // even IDs only: 1 is free
    for (auto _ : state) benchmark::DoNotOptimize(lib.FindValidID());
}

void FindValidPeer(benchmark::State& state)
{
    const TableLib& lib = Table();
    for (auto _ : state) {
        DWORD top = 0;
        for (DWORD i = 0; i < lib.GetNumber(); ++i) top = std::max(top, lib.Items()[i]->m_dwID);
        benchmark::DoNotOptimize(top);
    }
}

// ---------------------------------------------------------------- held-open packed read
void PackedReadVant(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CVantIndexLib lib;
    if (lib.Load(f.packedPath.c_str(), 1) != S_OK || lib.PrepareReadDataFromFile() != S_OK) {
        state.SkipWithError("packed library not ready");
        return;
    }
    DWORD k = 0;
    for (auto _ : state) {
        const DWORD i = f.order[k++ % kPackedItems];
        unsigned char* p = lib.GetItemDataBuffer(PackedId(i));
        if (!p || p[0] != FirstByte(i)) {
            state.SkipWithError("wrong item data");
            break;
        }
        benchmark::DoNotOptimize(p);
        lib.ReturnItemDataBuffer(p);
    }
}

void PackedReadPeer(benchmark::State& state)
{
    Fixture& f = TheFixture();
    int fd = open(f.packedPath.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the packed file");
        return;
    }
    const int64_t first = 1160 + 196 * static_cast<int64_t>(kPackedItems);
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kItemBytes]);
    DWORD k = 0;
    for (auto _ : state) {
        const DWORD i = f.order[k++ % kPackedItems];
        if (pread(fd, buf.get(), kItemBytes, first + static_cast<int64_t>(i) * kItemBytes) != kItemBytes ||
            buf[0] != FirstByte(i)) {
            state.SkipWithError("wrong item data");
            break;
        }
        benchmark::DoNotOptimize(buf.get());
    }
    close(fd);
}

// ---------------------------------------------------------------- share-buffer read
void ShareReadVant(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CVantIndexLib lib;
    if (lib.Load(f.libPath.c_str(), 1) != S_OK) {
        state.SkipWithError("library not loaded");
        return;
    }
    DWORD k = 0;
    for (auto _ : state) {
        const DWORD i = f.order[k++ % kPackedItems];
        unsigned char* p = lib.QueryItemDataToShareBuffer(PackedId(i));
        if (!p || p[0] != FirstByte(i)) {
            state.SkipWithError("wrong item data");
            break;
        }
        benchmark::DoNotOptimize(p);
    }
}

void ShareReadPeer(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::unique_ptr<unsigned char[]> buf(new unsigned char[2 * kItemBytes]);
    DWORD k = 0;
    for (auto _ : state) {
        const DWORD i = f.order[k++ % kPackedItems];
        int fd = open(f.itemPaths[i].c_str(), O_RDONLY);
        ssize_t n = fd >= 0 ? read(fd, buf.get(), 2 * kItemBytes) : -1;
        if (fd >= 0) close(fd);
        if (n != kItemBytes || buf[0] != FirstByte(i)) {
            state.SkipWithError("wrong item data");
            break;
        }
        benchmark::DoNotOptimize(buf.get());
    }
}

// ---------------------------------------------------------------- load
// Each load goes into a fresh library; releasing it afterwards is not part
// of the load and is not timed.
void LoadVant(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        std::unique_ptr<CVantIndexLib> lib(new CVantIndexLib);
        if (lib->Load(f.tablePath.c_str(), 1) != S_OK || lib->GetNumber() != kTableItems) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(lib->GetItemByIndex(kTableItems - 1));
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
    }
}

// For the record, without a limit: a load into a library that holds the
// same 100,000 items already, which releases them first.
void ReloadVant(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CVantIndexLib lib;
    for (auto _ : state) {
        if (lib.Load(f.tablePath.c_str(), 1) != S_OK || lib.GetNumber() != kTableItems) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(lib.GetItemByIndex(kTableItems - 1));
    }
}

void LoadPeer(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        int fd = open(f.tablePath.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            state.SkipWithError("cannot open the table");
            break;
        }
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<size_t>(st.st_size)]);
        ssize_t n = read(fd, bytes.get(), static_cast<size_t>(st.st_size));
        close(fd);
        if (n != st.st_size) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(bytes.get());
    }
}

}  // namespace

BENCHMARK(LookupVant)->Name("indexlib/GetIndexFormID/100k/vant");
BENCHMARK(LookupPeer)->Name("indexlib/GetIndexFormID/100k/peer");
BENCHMARK(LookupVant)->Name("indexlib/GetIndexFormID/100k-records/vant");
BENCHMARK(LookupRecords)->Name("indexlib/GetIndexFormID/100k-records/peer");
BENCHMARK(FindValidVant)->Name("indexlib/FindValidID/100k/vant")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindValidPeer)->Name("indexlib/FindValidID/100k/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(PackedReadVant)->Name("indexlib/PackedRead/4KiB/vant")->Unit(benchmark::kMicrosecond);
BENCHMARK(PackedReadPeer)->Name("indexlib/PackedRead/4KiB/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShareReadVant)->Name("indexlib/ShareBufferRead/4KiB/vant")->Unit(benchmark::kMicrosecond);
BENCHMARK(ShareReadPeer)->Name("indexlib/ShareBufferRead/4KiB/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadVant)->Name("indexlib/Load/100k/vant")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPeer)->Name("indexlib/Load/100k/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ReloadVant)->Name("indexlib/LoadOverLoaded/100k/vant")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPeer)->Name("indexlib/LoadOverLoaded/100k/peer")->Unit(benchmark::kMillisecond);
VANT_BENCH_LIMIT("indexlib/GetIndexFormID/100k", 1.5);
VANT_BENCH_LIMIT("indexlib/PackedRead/4KiB", 1.5);
VANT_BENCH_LIMIT("indexlib/ShareBufferRead/4KiB", 1.3);
VANT_BENCH_LIMIT("indexlib/Load/100k", 3.0);
VANT_BENCH_LIMIT("indexlib/FindValidID/100k", 1.0);
VANT_BENCH_RECORD("indexlib/LoadOverLoaded/100k");
VANT_BENCH_RECORD("indexlib/GetIndexFormID/100k-records");
