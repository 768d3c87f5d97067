// Pack, Unpack and LoadFile: byte layout of the files written, both modes,
// round trips, and hostile or failing inputs that must not cost a file.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibTestUtil.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatNewFile.h"
#include "support/VantTestSupport.h"

namespace {

using idxlib_test::HeaderSpec;
using idxlib_test::ItemSpec;
using vant_test::FileExists;
using vant_test::ListDir;
using vant_test::MessageBoxCapture;
using vant_test::ReadFile;
using vant_test::TempDir;
using idxlib_pack_test::MakeFolder;
using idxlib_pack_test::Put;

using idxlib_pack_test::Entry;
using idxlib_pack_test::ExpectedPacked;
using idxlib_pack_test::MakeLibrary;

// The IDs run against the table order, 5 for A and 2 for B, so sorting by ID swaps the two
// records. The lengths 10 and 20 differ too, so a size, an offset or data attached to the wrong
// item shows in the byte checks.
const std::vector<Entry> kAB = {{"A", 5, std::string(10, 'a')}, {"B", 2, std::string(20, 'b')}};

// With no destination, the in-memory mode writes the packed file over the library itself, so the
// checks read the path that was packed. The single fields are checked by their position before the
// whole file is compared, so that a failure names the field.
TEST(Pack, InMemoryInPlaceGivesTheDocumentedBytes)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, kAB);
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), nullptr, 1), S_OK);
    std::string packed = ReadFile(lib);
    // 1160 bytes of header, 2 * 196 of records, then 20 of B and 10 of A: the data starts at 1552,
    // A's at 1572, and the file ends at 1582.
    ASSERT_EQ(packed.size(), 1582u);
    EXPECT_EQ(idxlib_test::GetU32(packed, 136), 0x3u);             // packed and sorted
    EXPECT_EQ(idxlib_test::GetU32(packed, 4), 2u);                 // two items
    EXPECT_EQ(packed.substr(1160, 1), "B");                        // B first, ID 2
    EXPECT_EQ(idxlib_test::GetU32(packed, 1160 + 136), 1552u);     // B's offset
    EXPECT_EQ(idxlib_test::GetU32(packed, 1160 + 132), 20u);       // B's size
    EXPECT_EQ(idxlib_test::GetU32(packed, 1356 + 136), 1572u);     // A's offset
    EXPECT_EQ(idxlib_test::GetU32(packed, 1356 + 132), 10u);       // A's size
    EXPECT_EQ(packed, ExpectedPacked(kAB, "items\\"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The source library is saved sorted by ID, with the offsets and sizes of
// the packed layout, in either mode; a pack that cannot be written leaves
// it as it was.
TEST(Pack, SavesTheSourceSortedWithThePackedLayout)
{
    // Each mode gets its own folder and a new library, since a pack that succeeds rewrites the
    // source and would leave the second mode an already sorted one.
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "in memory" : "item by item");
        TempDir dir;
        MessageBoxCapture boxes;
        const std::string lib = MakeLibrary(dir, kAB), before = ReadFile(lib);
        // Destinations that cannot be created, in a missing folder or where
        // a folder is: the pack fails before the library is saved.
        MakeFolder(dir / "taken.pak");
        for (const char* dst : {"no/such/folder/x.pak", "taken.pak", "taken.pak/"}) {
            EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / dst).c_str(), mode), E_FAIL) << dst;
            EXPECT_EQ(ReadFile(lib), before) << dst;
        }
        // A folder that stands at the destination must not collect a partly written file either.
        EXPECT_TRUE(ListDir(dir / "taken.pak").empty());
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "items.pak").c_str(), mode), S_OK);
        // The header and the two records are the first 1552 bytes of the packed file. The saved
        // library holds the same bytes behind its magic bytes, with bit 0x1 of the flags at 136
        // cleared and the sorted bit 0x2 kept.
        std::string table = ExpectedPacked(kAB, "items\\").substr(0, 1160 + 2 * 196);
        table[136] = static_cast<char>(table[136] & ~0x1);  // not packed
        EXPECT_EQ(ReadFile(lib), idxlib_test::MagicBytes() + table);
    }
}

// An item's file is the resource path followed by its name for every
// reader. A one-character folder name gets no backslash, so the item "X" of
// the folder "a" is the file "aX" beside the library, never "a/X": the
// reads, the measuring of Save, the data image and both modes of packing
// take the same file.
TEST(Pack, EveryReaderTakesTheResourcePathFollowedByTheName)
{
    TempDir dir;
    MessageBoxCapture boxes;
    HeaderSpec h;
    h.folder = "a";
    Put(dir / "items.lib", idxlib_test::LibBytes(h, {{"X", 1, 0, 0, ""}}));
    // The two files hold different texts, so a reader that puts a separator between folder and
    // name returns the wrong text instead of just failing.
    const std::string item = "the file aX", other = "a/X, which is no item's file";
    Put(dir / "aX", item);
    Put(dir / "a/X", other);
    const std::string lib = dir / "items.lib";
    // A null buffer becomes a readable text, so a failed read shows up as a mismatch and no string
    // is built from a null pointer.
    auto text = [](const unsigned char* p, DWORD n) {
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string("(null)");
    };

    CVantIndexLib L;
    ASSERT_EQ(L.Load(lib.c_str(), 1), S_OK);
    // The record is written with size 0, so the 11 bytes of the text have to come from the file.
    // The buffer is fetched in a statement of its own because the size is read after it; two
    // arguments of one call have no fixed order.
    unsigned char* p = L.GetItemDataBuffer(1);
    EXPECT_EQ(text(p, L.GetItem(1)->m_dwSize), item);
    // This buffer goes back through the library object, while the one LoadFile returns further
    // down belongs to the caller, who frees it with delete[].
    L.ReturnItemDataBuffer(p);
    EXPECT_EQ(text(L.QueryItemDataToShareBuffer(1), L.GetItem(1)->m_dwSize), item);
    DWORD size = 0;
    std::unique_ptr<unsigned char[]> whole(CVantIndexLib::LoadFile(lib.c_str(), 1, &size));
    EXPECT_EQ(text(whole.get(), size), item);

    // The reads above have left the right size in the record. Clearing it makes sure that the 11
    // found after Save was measured by Save.
    L.GetItem(1)->m_dwSize = 0;
    ASSERT_EQ(L.Save(nullptr, nullptr, 0, 1, nullptr, 1), S_OK);  // measures the items
    EXPECT_EQ(L.GetItem(1)->m_dwSize, item.size());
    ASSERT_EQ(L.LoadDataToMem(), S_OK);
    EXPECT_EQ(text(L.GetItemDataBuffer(1), L.GetItem(1)->m_dwSize), item);
    L.CleanUp();

    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "in memory" : "item by item");
        const std::string pak = dir / ("p" + std::to_string(mode) + ".pak");
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), mode), S_OK);
        const std::string packed = ReadFile(pak);
        EXPECT_EQ(idxlib_test::GetU32(packed, 1160 + 132), item.size());
        // One record ends at 1160 + 196 = 1356, where the data starts. The comparison runs to the
        // end of the file, so surplus bytes behind the item fail it as well.
        EXPECT_EQ(packed.substr(1160 + 196), item);
    }
}

// The IDs 9, 3, 0, 4 put the data in the order shield.dds, empty.dat, big.raw, Sword.dds. Behind a
// table that ends at 1160 + 4 * 196 = 1944 come 70000 + 0 + 1048593 + 5000 bytes, so an empty item
// sits between two that have data.
TEST(Pack, ItemByItemMatchesInMemoryApartFromTheFolderName)
{
    TempDir dir;
    MessageBoxCapture boxes;
    const std::vector<Entry> entries = {{"Sword.dds", 9, idxlib_test::Pattern(5000, 1)},
                                        {"empty.dat", 3, ""},
                                        {"shield.dds", 0, idxlib_test::Pattern(70000, 2)},
                                        {"big.raw", 4, idxlib_test::Pattern((1u << 20) + 17, 3)}};
    std::string lib = MakeLibrary(dir, entries);
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "mem.pak").c_str(), 1), S_OK);
    // The first pack has saved the library sorted and with its packed layout, so this one starts
    // from that table and must still arrive at the same bytes.
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "other.pak").c_str(), 0), S_OK);
    std::string mem = ReadFile(dir / "mem.pak"), item = ReadFile(dir / "other.pak");
    EXPECT_EQ(mem, ExpectedPacked(entries, "items\\"));
    EXPECT_EQ(item, ExpectedPacked(entries, "other\\"));
    ASSERT_EQ(mem.size(), item.size());
    std::string memNoFolder = mem, itemNoFolder = item;
    // The folder name fills the 128 bytes from 8 up to the flags at 136. Blanking that field in
    // both files leaves everything else to be equal, the offsets and sizes included.
    memNoFolder.replace(8, 128, 128, '\0');
    itemNoFolder.replace(8, 128, 128, '\0');
    EXPECT_EQ(memNoFolder, itemNoFolder);
}

// Item by item, the folder name in the header is the destination's file name without its last
// extension, plus a backslash. Just the last dot cuts, so a.b.c gives a.b, and a dot at the very
// start cuts nothing, so .hidden stays whole.
TEST(Pack, FolderNameOfTheDestination)
{
    struct Case {
        const char* dst;
        const char* folder;
    } cases[] = {{"items.pak", "items\\"}, {"a.b.c", "a.b\\"}, {"noext", "noext\\"}, {".hidden", ".hidden\\"}};
    for (const Case& c : cases) {
        TempDir dir;
        MessageBoxCapture boxes;
        std::string lib = MakeLibrary(dir, kAB);
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / c.dst).c_str(), 0), S_OK) << c.dst;
        // The rest of the field must be zeros: for "items\\", 6 characters are followed by 122 of
        // them.
        EXPECT_EQ(ReadFile(dir / c.dst).substr(8, 128), std::string(c.folder) + std::string(128 - std::strlen(c.folder), '\0'))
            << c.dst;
    }
}

TEST(Pack, RefusesWrongSourcesAndDestinations)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, kAB);
    EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), nullptr, 0), E_FAIL);  // item by item needs a destination
    // This pack has to succeed, as its result is the packed source that the next two calls must
    // refuse.
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(CVantIndexLib::Pack((dir / "p.pak").c_str(), (dir / "q.pak").c_str(), 1), E_FAIL);  // packed
    EXPECT_EQ(CVantIndexLib::Pack((dir / "p.pak").c_str(), (dir / "q.pak").c_str(), 0), E_FAIL);
    EXPECT_EQ(CVantIndexLib::Unpack(lib.c_str(), (dir / "u.lib").c_str(), 1), E_FAIL);  // not packed
    EXPECT_EQ(CVantIndexLib::Unpack(lib.c_str(), (dir / "u.lib").c_str(), 0), E_FAIL);
    // The refused calls must not leave a destination file behind, not even an empty one.
    EXPECT_FALSE(FileExists(dir / "q.pak"));
    EXPECT_FALSE(FileExists(dir / "u.lib"));

    boxes.Clear();
    EXPECT_EQ(CVantIndexLib::Pack((dir / "missing.lib").c_str(), (dir / "m.pak").c_str(), 1), E_FAIL);
    EXPECT_EQ(boxes.Boxes().size(), 1u);  // the loader's message, nothing more
    EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "no/such/folder/x.pak").c_str(), 0), E_FAIL);
    EXPECT_EQ(CVantIndexLib::Pack(lib.c_str(), (dir / "no/such/folder/x.pak").c_str(), 1), E_FAIL);
}

// With no items the table takes 0 * 196 bytes and no data follows, so the packed file and the
// unpacked library are both just the 1160 bytes of the header. They differ in the packed bit,
// which unpacking clears.
TEST(Pack, EmptyLibraryPacksAndUnpacksToBareHeaders)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, {});
    for (int mode = 0; mode < 2; ++mode) {
        std::string pak = dir / ("e" + std::to_string(mode) + ".pak"), out = dir / ("o" + std::to_string(mode) + ".lib");
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), mode), S_OK);
        EXPECT_EQ(ReadFile(pak).size(), 1160u);
        ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), out.c_str(), mode), S_OK);
        std::string unpacked = ReadFile(out);
        EXPECT_EQ(unpacked.size(), 1160u);
        EXPECT_EQ(idxlib_test::GetU32(unpacked, 136) & 0x1u, 0u);
    }
}

// Every mode of packing and of unpacking gives back every item's bytes.
TEST(Unpack, RoundTripsInEveryModeWithTheItemsBytes)
{
    // The IDs are out of order, one item is empty, and notes.txt mixes both kinds of line end, so
    // a file opened in text mode on Windows would change its bytes.
    const std::vector<Entry> entries = {{"Sword.dds", 7, idxlib_test::Pattern(4096, 1)},
                                        {"empty.dat", 1, ""},
                                        {"notes.txt", 30, "hello\r\nworld\n"},
                                        {"shield.dds", 2, idxlib_test::Pattern(123457, 2)}};
    for (int packMode = 0; packMode < 2; ++packMode) {
        for (int unpackMode = 0; unpackMode < 2; ++unpackMode) {
            SCOPED_TRACE("pack " + std::to_string(packMode) + " unpack " + std::to_string(unpackMode));
            TempDir dir;
            MessageBoxCapture boxes;
            std::string lib = MakeLibrary(dir, entries);
            // The names game and copy differ from the library's own folder, items, so each of the
            // three folders the files can land in is told apart from the others.
            std::string pak = dir / "game.pak", out = dir / "copy.lib";
            ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), packMode), S_OK);
            ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), out.c_str(), unpackMode), S_OK);
            // In memory, the resource folder is the packed file's folder
            // name; item by item, it follows the destination's name.
            std::string folder = unpackMode ? (packMode ? "items/" : "game/") : "copy/";
            for (const Entry& e : entries) EXPECT_EQ(ReadFile(dir / (folder + e.name)), e.data) << e.name;

            std::string written = ReadFile(out);
            ASSERT_EQ(written.size(), 1160u + 196u * entries.size());
            // Unpacking keeps the 4 * 196 = 784 bytes of records as they are in the packed file,
            // offsets and sizes included. In the header the flags go from 0x3 to 0x2: still
            // sorted, no longer packed.
            EXPECT_EQ(written.substr(0, 1160 + 196 * 4).substr(1160), ReadFile(pak).substr(1160, 196 * 4));
            EXPECT_EQ(idxlib_test::GetU32(written, 136), 0x2u);

            CVantIndexLib back;
            ASSERT_EQ(back.Load(out.c_str(), 1), S_OK);
            ASSERT_EQ(back.GetNumber(), entries.size());
            for (const Entry& e : entries) {
                // The marker shows whether LoadFile touched the size. For an empty item it returns
                // null and leaves the marker in place, so a caller has to test the pointer before
                // using the size.
                DWORD size = 0xDEADu;
                std::unique_ptr<unsigned char[]> data(CVantIndexLib::LoadFile(out.c_str(), e.id, &size));
                if (e.data.empty()) {
                    EXPECT_EQ(data, nullptr);
                    EXPECT_EQ(size, 0xDEADu);
                } else {
                    ASSERT_NE(data, nullptr) << e.name;
                    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), e.data);
                }
            }
        }
    }
}

// The packed file of 1582 bytes shrinks to the header and table, 1552 bytes, once its data is in
// the item files. They land in p/ because packing item by item to p.pak put that folder name into
// the header.
TEST(Unpack, InPlaceReplacesThePackedFileWithTheLibraryFile)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, kAB);
    std::string pak = dir / "p.pak";
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), 0), S_OK);
    EXPECT_EQ(CVantIndexLib::Unpack(pak.c_str(), nullptr, 0), E_FAIL);  // item by item needs a destination
    ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), nullptr, 1), S_OK);
    EXPECT_EQ(ReadFile(pak).size(), 1160u + 2 * 196u);
    EXPECT_EQ(ReadFile(dir / "p/A"), kAB[0].data);
    EXPECT_EQ(ReadFile(dir / "p/B"), kAB[1].data);
}

// A packed file whose names or offsets would lead elsewhere is refused
// whole: nothing is written, in place the packed file stays.
TEST(Unpack, RefusesHostileItemsAndWritesNothing)
{
    struct Case {
        const char* what;
        std::vector<ItemSpec> items;
        std::vector<std::string> data;
        uint32_t patchOffset;  // nonzero: item 0's offset is set to this
    } cases[] = {
        {"parent name", {{"..", 1, 0, 0, ""}}, {"x"}, 0},
        {"dot name", {{".", 1, 0, 0, ""}}, {"x"}, 0},
        {"slash", {{"../evil.txt", 1, 0, 0, ""}}, {"x"}, 0},
        {"backslash", {{"..\\evil.txt", 1, 0, 0, ""}}, {"x"}, 0},
        {"empty name", {{"", 1, 0, 0, ""}}, {"x"}, 0},
        {"beyond the end", {{"ok.txt", 1, 0, 0, ""}}, {"abc"}, 5000},
        {"inside the table", {{"ok.txt", 1, 0, 0, ""}}, {"abc"}, 100},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(std::string(c.what) + (mode ? " in memory" : " item by item"));
            TempDir dir;
            MessageBoxCapture boxes;
            HeaderSpec h;
            h.folder = "res\\";
            std::string bytes = idxlib_test::PackedBytes(h, c.items, c.data);
            if (c.patchOffset) {
                // With one record the data begins at 1160 + 196 = 1356. The offset 5000 lies past
                // the few bytes of the file and 100 lies in the header, so neither can be where an
                // item's data is.
                std::string off;
                idxlib_test::PutU32(off, c.patchOffset);
                bytes.replace(1160 + 136, 4, off);
            }
            Put(dir / "in/hostile.pak", bytes);
            // The check asks for a failure code of some kind, as HRESULT failures are negative;
            // the exact code is left open.
            EXPECT_LT(CVantIndexLib::Unpack((dir / "in/hostile.pak").c_str(), (dir / "in/out.lib").c_str(), mode), 0);
            // Item by item, a missing destination is refused for that reason alone, so the
            // in-place call would prove nothing about the items in that mode.
            if (mode) {
                EXPECT_LT(CVantIndexLib::Unpack((dir / "in/hostile.pak").c_str(), nullptr, 1), 0);
            }
            // Both levels are listed: a name that climbs out of the resource folder would leave a
            // file in one of them, and a resource folder made before the refusal would show up in
            // the inner one.
            EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"in"});
            EXPECT_EQ(ListDir(dir / "in"), std::vector<std::string>{"hostile.pak"});
            EXPECT_EQ(ReadFile(dir / "in/hostile.pak"), bytes);
        }
    }
}

// When an item's file cannot be written, unpacking in place keeps the
// packed file; to another destination it reports the failure.
TEST(Unpack, FailedItemKeepsThePackedFile)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, kAB);
    std::string pak = dir / "p.pak";
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), 0), S_OK);
    const std::string before = ReadFile(pak);
    // A folder where item B's file would go: it cannot be created.
    Put(dir / "p/B/blocker", "x");
    // Item B cannot be written, so its bytes exist just in the packed file. Replacing that file
    // with the bare library would lose them, which is why it must stay byte for byte the same.
    EXPECT_EQ(CVantIndexLib::Unpack(pak.c_str(), nullptr, 1), E_FAIL);
    EXPECT_EQ(ReadFile(pak), before);
    Put(dir / "out/blocker", "");
    // Item by item, the folder follows the destination, so out/items.lib sends B to out/items/B,
    // where this puts a folder in the way.
    Put(dir / "out/items/B/blocker", "x");
    EXPECT_EQ(CVantIndexLib::Unpack(pak.c_str(), (dir / "out/items.lib").c_str(), 0), E_FAIL);

    // A folder where the library file would go: no item is written either.
    MakeFolder(dir / "f/lib.lib");
    for (int mode = 0; mode < 2; ++mode) {
        EXPECT_EQ(CVantIndexLib::Unpack(pak.c_str(), (dir / "f/lib.lib").c_str(), mode), E_FAIL) << mode;
        // Neither a resource folder nor a temporary file may appear, so the failure at the
        // library's own path has to come out before items are written.
        EXPECT_EQ(ListDir(dir / "f"), std::vector<std::string>{"lib.lib"}) << mode;
    }
}

// The file already there has 43 bytes and the new one 10, so writing over it without cutting it
// would leave an old tail. The listing at the end also shows that no temporary file stays beside
// the items.
TEST(Unpack, ItemFilesThereAlreadyAreReplacedWhole)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, kAB);
    std::string pak = dir / "p.pak";
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), 1), S_OK);
    Put(dir / "u/A", "old contents that are longer than ten bytes");
    ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), (dir / "u.lib").c_str(), 0), S_OK);
    EXPECT_EQ(ReadFile(dir / "u/A"), kAB[0].data);
    EXPECT_EQ(ListDir(dir / "u"), (std::vector<std::string>{"A", "B"}));
}

// Many items are written by several threads, a run of the table each: every
// file whole, a blocked one failing the whole unpack, and names that repeat
// written in table order, the last of a name winning.
TEST(Unpack, ManyItemsOnSeveralThreads)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::vector<Entry> entries;
    // Item 0 is empty, and every 97th from 5 on, eight in all, has a little over 300000 bytes; the
    // others stay below 9000. This mixes long and short writes across the table.
    for (uint32_t i = 0; i < 700; ++i)
        entries.push_back({"f" + std::to_string(i) + ".bin", i,
                           idxlib_test::Pattern(i % 97 == 5 ? 300000 + i : (i * 37) % 9000, i)});
    const std::string lib = MakeLibrary(dir, entries), pak = dir / "many.pak";
    ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), 0), S_OK);
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "in memory" : "item by item");
        const std::string out = dir / ("out" + std::to_string(mode));
        ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), (out + ".lib").c_str(), mode), S_OK);
        const std::string folder = mode ? "many/" : "out0/";
        for (const Entry& e : entries) ASSERT_EQ(ReadFile(dir / (folder + e.name)), e.data) << e.name;
    }
    Put(dir / "out2/f650.bin/blocker", "x");
    EXPECT_EQ(CVantIndexLib::Unpack(pak.c_str(), (dir / "out2.lib").c_str(), 0), E_FAIL);
    // A blocked item fails the call as a whole, yet its neighbour in the table is still written
    // complete.
    EXPECT_EQ(ReadFile(dir / "out2/f649.bin"), entries[649].data);

    std::vector<ItemSpec> items;
    std::vector<std::string> data;
    for (uint32_t i = 0; i < 600; ++i) {
        // 255 and 256 are neighbours, so a table cut between them would give the same name to two
        // threads. The three namesakes have 355, 356 and 550 bytes, so the file's content tells
        // which one was written last.
        items.push_back({i == 255 || i == 256 ? "dup.bin" : (i == 450 ? "DUP.BIN" : "g" + std::to_string(i)), i});
        data.push_back(idxlib_test::Pattern(100 + i, i));
    }
    HeaderSpec h;
    h.folder = "dups\\";
    Put(dir / "dups.pak", idxlib_test::PackedBytes(h, items, data));
    ASSERT_EQ(CVantIndexLib::Unpack((dir / "dups.pak").c_str(), (dir / "d.lib").c_str(), 0), S_OK);
    // Where names are case-blind, DUP.BIN is the same file as dup.bin.
    const bool blind = std::filesystem::equivalent(dir / "d/dup.bin", dir / "d/DUP.BIN");
    // On a case-blind system all three items go to one file and item 450 comes last. Elsewhere
    // dup.bin receives just items 255 and 256, and the later of them must win.
    EXPECT_EQ(ReadFile(dir / "d/dup.bin"), blind ? data[450] : data[256]);
    EXPECT_EQ(ReadFile(dir / "d/DUP.BIN"), data[450]);
    EXPECT_EQ(ReadFile(dir / "d/g1"), data[1]);
}

// LoadFile finds the item by its ID in the library and returns the file's bytes in a new array
// that the caller owns. The size pointer may be null. When it returns null, for an unknown ID or
// an empty file, the caller's size keeps its value, here 77.
TEST(LoadFile, ReadsTheItemsOwnFile)
{
    TempDir dir;
    MessageBoxCapture boxes;
    std::string lib = MakeLibrary(dir, {{"A", 5, "alpha"}, {"B", 2, "bravo!"}, {"E", 3, ""}});
    DWORD size = 77;
    std::unique_ptr<unsigned char[]> data(CVantIndexLib::LoadFile(lib.c_str(), 2, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), "bravo!");
    EXPECT_EQ(std::unique_ptr<unsigned char[]>(CVantIndexLib::LoadFile(lib.c_str(), 5, nullptr)) != nullptr, true);

    size = 77;
    EXPECT_EQ(CVantIndexLib::LoadFile(lib.c_str(), 4, &size), nullptr);  // no such ID
    EXPECT_EQ(CVantIndexLib::LoadFile(lib.c_str(), 3, &size), nullptr);  // empty file
    EXPECT_EQ(size, 77u);
    boxes.Clear();
    // A library that cannot be opened gives a null result too, but with one message box, so the
    // boxes are cleared first to count that one alone.
    EXPECT_EQ(CVantIndexLib::LoadFile((dir / "missing.lib").c_str(), 2, &size), nullptr);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(LoadFile, NamesThatLeaveTheFolderAreNotRead)
{
    TempDir dir;
    MessageBoxCapture boxes;
    Put(dir / "secret.txt", "secret");
    Put(dir / "lib/res/x", "");
    HeaderSpec h;
    h.folder = "res\\";
    const char* names[] = {"..\\secret.txt", "../secret.txt", "..", "."};
    for (const char* name : names) {
        // The library is written anew for each name under the same ID, so each call meets one name
        // and the ID lookup itself succeeds.
        Put(dir / "lib/evil.lib", idxlib_test::LibBytes(h, {{name, 1, 0, 0, ""}}));
        EXPECT_EQ(CVantIndexLib::LoadFile((dir / "lib/evil.lib").c_str(), 1, nullptr), nullptr) << name;
    }
}

}  // namespace

// The two file services packing and importing rest on.
namespace platform_services {

// Creating tells three results apart: Created, Exists when something already has the name, which
// is then left as it was, and Failed. Callers can thus try another name on Exists and give up on
// Failed.
TEST(PlatNewFile, CreatesOnlyWhatIsNotThere)
{
    TempDir dir;
    Put(dir / "src.bin", "source bytes");
    Put(dir / "taken.bin", "mine");
    int64_t size = 0;
    EXPECT_EQ(Plat_CopyToNewFile((dir / "src.bin").c_str(), (dir / "new.bin").c_str(), &size), PlatCreate::Created);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(ReadFile(dir / "new.bin"), "source bytes");
    const std::string big = idxlib_test::Pattern(200000, 9);  // copied in the kernel, not through a buffer
    Put(dir / "big.bin", big);
    EXPECT_EQ(Plat_CopyToNewFile((dir / "big.bin").c_str(), (dir / "big.copy").c_str(), &size), PlatCreate::Created);
    EXPECT_EQ(size, 200000);
    EXPECT_EQ(ReadFile(dir / "big.copy"), big);
    EXPECT_EQ(Plat_CopyToNewFile((dir / "src.bin").c_str(), (dir / "taken.bin").c_str(), &size), PlatCreate::Exists);
    EXPECT_EQ(ReadFile(dir / "taken.bin"), "mine");
    EXPECT_EQ(Plat_CopyToNewFile((dir / "missing").c_str(), (dir / "x.bin").c_str(), &size), PlatCreate::Failed);
    // A failed copy reports -1, so the 200000 of the earlier copy does not linger and an empty
    // file, size 0, stays distinct from a failure.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(Plat_CopyToNewFile(dir.Path().c_str(), (dir / "y.bin").c_str(), &size), PlatCreate::Failed);  // a folder
    EXPECT_FALSE(FileExists(dir / "x.bin"));
    EXPECT_FALSE(FileExists(dir / "y.bin"));

    PlatNewFile f;
    // One object goes through all three results: after Exists and Failed it can still create a
    // file, and Remove then deletes the file it made.
    EXPECT_EQ(f.Create((dir / "taken.bin").c_str()), PlatCreate::Exists);
    EXPECT_EQ(f.Create((dir / "no/folder/z").c_str()), PlatCreate::Failed);
    ASSERT_EQ(f.Create((dir / "made.bin").c_str()), PlatCreate::Created);
    EXPECT_TRUE(f.WriteAll("abc", 3));
    f.Remove();
    EXPECT_FALSE(FileExists(dir / "made.bin"));
}

// Reads and appends take a length and an offset in the source, and return how many bytes there
// were. The replacement is built apart from the destination, which changes at Commit and not
// before.
TEST(PlatNewFile, CopiesStretchesAndReplacesOnlyWhenCommitted)
{
    TempDir dir;
    Put(dir / "src.bin", "0123456789");
    Put(dir / "dst.bin", "old");
    PlatCopySource src;
    ASSERT_TRUE(src.Open((dir / "src.bin").c_str()));
    EXPECT_EQ(src.Size(), 10);
    char piece[8] = {};
    // ReadAt takes the buffer, the length and then the offset. 4 bytes from 6 give 6789, 8 from
    // offset 8 give the 2 that are left, and a start past the end gives 0, not an error.
    EXPECT_EQ(src.ReadAt(piece, 4, 6), 4);
    EXPECT_EQ(std::string(piece, 4), "6789");
    EXPECT_EQ(src.ReadAt(piece, 8, 8), 2);  // the file ends
    EXPECT_EQ(src.ReadAt(piece, 8, 20), 0);
    {
        PlatAtomicFile f;
        ASSERT_TRUE(f.Open((dir / "dst.bin").c_str()));
        EXPECT_TRUE(f.File().WriteAll("<", 1));
        // AppendFrom takes the offset before the length, the other way round from ReadAt. 4 bytes
        // from 3 add 3456 behind the "<", and 100 from 8 add just 89, which makes "<345689".
        EXPECT_EQ(f.File().AppendFrom(src, 3, 4), 4);
        EXPECT_EQ(f.File().AppendFrom(src, 8, 100), 2);  // the source ends
        EXPECT_EQ(ReadFile(dir / "dst.bin"), "old");
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(ReadFile(dir / "dst.bin"), "<345689");
    {
        PlatAtomicFile f;  // never committed: removed, the destination kept
        ASSERT_TRUE(f.Open((dir / "dst.bin").c_str()));
        EXPECT_TRUE(f.File().WriteAll("x", 1));
        f.Abandon();
    }
    EXPECT_EQ(ReadFile(dir / "dst.bin"), "<345689");
    // The listing has just the two files, so neither the committed nor the abandoned replacement
    // leaves a temporary file in the folder.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"dst.bin", "src.bin"}));
    PlatCopySource folder;
    EXPECT_FALSE(folder.Open((dir / "missing").c_str()));
}

}  // namespace platform_services
