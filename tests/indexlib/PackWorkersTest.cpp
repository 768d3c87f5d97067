// Pack and Unpack with the host's workers: the same files, byte for byte,
// with 0, 1 and 4 workers, and no thread at all with the default setting;
// and the room Pack sets aside by the records' sizes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibSystem.h"
#include "indexlib/IndexLibTestUtil.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatParallel.h"
#include "platform/VantPlatform.h"
#include "support/VantTestSupport.h"

namespace {

using idxlib_pack_test::Entry;
using idxlib_pack_test::ExpectedPacked;
using idxlib_pack_test::MakeFolder;
using idxlib_pack_test::MakeLibrary;
using idxlib_pack_test::Put;
using vant_test::MessageBoxCapture;
using vant_test::ReadFile;
using vant_test::TempDir;

namespace fs = std::filesystem;

// The worker setting while in scope; the default again after.
struct Workers {
    explicit Workers(unsigned n) { Vant_SetWorkerThreads(n); }
    ~Workers() { Vant_SetWorkerThreads(0); }
};

// Enough items for several tasks of the loop: small ones of many sizes,
// large ones between them, IDs in another order than the table's, one item
// whose file is missing and one whose file is a folder (both empty when
// packed). The records' sizes start at 0, as a library written by hand has
// them, so the first pack cannot go by them.
std::vector<Entry> Entries()
{
    std::vector<Entry> entries;
    for (unsigned i = 0; i < 600; ++i) {
        const std::size_t size = i % 150 == 10 ? 300000 + i : (i * 37) % 3000;
        entries.push_back({"f" + std::to_string(i) + ".bin", (i * 7919) % 1000 + 1,
                           i == 200 || i == 201 ? "" : idxlib_test::Pattern(size, i)});
    }
    return entries;
}

// Every file and folder under root: its path from root (with '/'), and its
// bytes.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        tree[rel] = e.is_directory() ? "(folder)" : ReadFile(e.path().string());
    }
    return tree;
}

// Everything Pack and Unpack make of the fixture with n workers: the
// results in order and the whole folder afterwards.
struct Outcome {
    std::vector<HRESULT> results;
    std::map<std::string, std::string> tree;
};

Outcome PackAndUnpack(unsigned nWorkers)
{
    TempDir dir;
    MessageBoxCapture boxes;
    const std::vector<Entry> entries = Entries();
    const std::string lib = MakeLibrary(dir, entries);
    fs::remove(dir / "items/f200.bin");
    fs::remove(dir / "items/f201.bin");
    MakeFolder(dir / "items/f201.bin");
    MakeFolder(dir / "m");
    Put(dir / "u2/f100.bin/blocker", "x");  // one item's file cannot be made
    std::vector<idxlib_test::ItemSpec> dupItems;
    std::vector<std::string> dupData;
    for (unsigned i = 0; i < 400; ++i) {
        dupItems.push_back({i == 3 || i == 300 ? "dup.bin" : (i == 350 ? "DUP.BIN" : "g" + std::to_string(i)), i});
        dupData.push_back(idxlib_test::Pattern(2000 + i, i));
    }
    idxlib_test::HeaderSpec h;
    h.folder = "dups\\";
    Put(dir / "dups.pak", idxlib_test::PackedBytes(h, dupItems, dupData));

    Outcome o;
    {
        Workers workers(nWorkers);
        o.results = {
            CVantIndexLib::Pack(lib.c_str(), (dir / "first.pak").c_str(), 0),  // the records' sizes are 0
            CVantIndexLib::Pack(lib.c_str(), (dir / "second.pak").c_str(), 0),  // now they are the files'
            CVantIndexLib::Pack(lib.c_str(), (dir / "m/mem.pak").c_str(), 1),
            CVantIndexLib::Unpack((dir / "second.pak").c_str(), (dir / "u0.lib").c_str(), 0),
            CVantIndexLib::Unpack((dir / "m/mem.pak").c_str(), (dir / "m/u1.lib").c_str(), 1),
            CVantIndexLib::Unpack((dir / "second.pak").c_str(), (dir / "u2.lib").c_str(), 0),
            CVantIndexLib::Unpack((dir / "dups.pak").c_str(), (dir / "d.lib").c_str(), 0),
        };
    }
    o.tree = Tree(dir.Path());

    // What the files must hold, whatever the workers.
    EXPECT_EQ(o.tree["first.pak"], ExpectedPacked(entries, "first\\"));
    EXPECT_EQ(o.tree["second.pak"], ExpectedPacked(entries, "second\\"));
    EXPECT_EQ(o.tree["m/mem.pak"], ExpectedPacked(entries, "items\\"));
    for (const Entry& e : entries) {
        EXPECT_EQ(o.tree["u0/" + e.name], e.data) << e.name;
        EXPECT_EQ(o.tree["m/items/" + e.name], e.data) << e.name;
    }
    // Where names are case-blind, DUP.BIN is the same file as dup.bin.
    const bool blind = fs::equivalent(dir / "d/dup.bin", dir / "d/DUP.BIN");
    EXPECT_EQ(ReadFile(dir / "d/dup.bin"), blind ? dupData[350] : dupData[300]);
    EXPECT_EQ(ReadFile(dir / "d/DUP.BIN"), dupData[350]);
    return o;
}

TEST(PackWorkers, SameFilesWithZeroOneAndFourWorkers)
{
    const Outcome none = PackAndUnpack(0);
    EXPECT_EQ(none.results,
              (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK, S_OK, E_FAIL, S_OK}));
    for (unsigned n : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(n) + " workers");
        const Outcome some = PackAndUnpack(n);
        EXPECT_EQ(some.results, none.results);
        ASSERT_EQ(some.tree.size(), none.tree.size());
        for (const auto& [path, bytes] : none.tree) {
            auto it = some.tree.find(path);
            ASSERT_NE(it, some.tree.end()) << path;
            EXPECT_TRUE(it->second == bytes) << path;
        }
    }
}

// With the default setting every task of Pack and Unpack runs on the
// caller's thread, and (where the system lists a process's threads) the
// process has no more threads while they run than before the call.
struct Watch {
    static std::thread::id caller;
    static int nThreadsBefore, nTasks, nElsewhere, nMoreThreads;

    static int CountThreads() { return idxlib_test::ThreadCount(); }
    static void Observe(std::size_t)
    {
        ++nTasks;
        if (std::this_thread::get_id() != caller) ++nElsewhere;
        if (nThreadsBefore >= 0 && CountThreads() != nThreadsBefore) ++nMoreThreads;
    }
};
std::thread::id Watch::caller;
int Watch::nThreadsBefore, Watch::nTasks, Watch::nElsewhere, Watch::nMoreThreads;

TEST(PackWorkers, NoThreadIsStartedByDefault)
{
    TempDir dir;
    MessageBoxCapture boxes;
    const std::string lib = MakeLibrary(dir, Entries());
    MakeFolder(dir / "m");
    Watch::caller = std::this_thread::get_id();
    Watch::nThreadsBefore = Watch::CountThreads();
    Watch::nTasks = Watch::nElsewhere = Watch::nMoreThreads = 0;
    Plat_SetLoopObserver(Watch::Observe);
    EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "p.pak").c_str(), 0), S_OK);
    EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "m/p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(CVantIndexLib::Unpack((dir / "p.pak").c_str(), (dir / "u.lib").c_str(), 0), S_OK);
    EXPECT_EQ(CVantIndexLib::Unpack((dir / "m/p.pak").c_str(), (dir / "m/u.lib").c_str(), 1), S_OK);
    Plat_SetLoopObserver(nullptr);
    EXPECT_GE(Watch::nTasks, 4 * 3);  // several tasks in each call
    EXPECT_EQ(Watch::nElsewhere, 0);
    EXPECT_EQ(Watch::nMoreThreads, 0);
    if (Watch::nThreadsBefore < 0) std::printf("(threads not counted: the system lists none)\n");
}

// Pack sets aside room for the data by the records' sizes. Records that
// overstate the files change nothing: the packed file holds the files'
// bytes, and keeps no room beyond them.
TEST(PackWorkers, RoomSetAsideByTheRecordsIsGivenBack)
{
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "in memory" : "item by item");
        TempDir dir;
        MessageBoxCapture boxes;
        const std::vector<Entry> entries = {{"a.bin", 2, idxlib_test::Pattern(5000, 1)},
                                            {"b.bin", 1, idxlib_test::Pattern(300000, 2)}};
        idxlib_test::HeaderSpec h;
        h.folder = "items\\";
        h.flags = 0;
        Put(dir / "items.lib", idxlib_test::LibBytes(h, {{"a.bin", 2, 8u << 20}, {"b.bin", 1, 8u << 20}}));
        for (const Entry& e : entries) Put(dir / ("items/" + e.name), e.data);
        const std::string pak = dir / "game.pak";
        ASSERT_EQ(CVantIndexLib::Pack((dir / "items.lib").c_str(), pak.c_str(), mode), S_OK);
        EXPECT_EQ(ReadFile(pak), ExpectedPacked(entries, mode ? "items\\" : "game\\"));
        const int64_t room = idxlib_test::AllocatedBytes(pak);
        ASSERT_GE(room, 0);
        EXPECT_LT(room, static_cast<int64_t>(fs::file_size(pak)) + (1 << 20));
    }
}

}  // namespace
