// Pack and Unpack over items of every size class the copy takes a
// different road for (gathered small pieces, windows of the packed file,
// the kernel's copy where offsets line up within a page, a mapping where
// they do not), and the data image and in-memory packing of items whose
// files are missing or are folders.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibTestUtil.h"
#include "indexlib/VantIndexLib.h"
#include "support/VantTestSupport.h"

namespace {

using idxlib_test::HeaderSpec;
using idxlib_test::ItemSpec;
using vant_test::MessageBoxCapture;
using vant_test::ReadFile;
using vant_test::TempDir;

using Item = idxlib_pack_test::Entry;
using idxlib_pack_test::ExpectedPacked;
using idxlib_pack_test::MakeLibrary;

std::string Bytes(size_t n, unsigned seed) { return idxlib_test::Pattern(n, seed); }

// The table of 1160 + 196 * 2 bytes ends 2544 bytes short of a page: a first
// item of that length puts the second one's data on a page boundary.
constexpr size_t kToPage = 4096 - (1160 + 196 * 2);

struct CopyCase {
    std::string what;
    std::vector<Item> items;
};

// Two items of each pair of sizes; then a run of large items, which are
// opened and mapped ahead of the writer, between small ones and with IDs
// in an order other than the table's.
std::vector<CopyCase> CopyCases()
{
    const struct {
        const char* what;
        size_t first, second;
    } pairs[] = {
        {"small pieces", 1, 4095},
        {"around the gathering size", 65535, 65536},
        {"below and above the direct copy", 262143, 262144 + 5},
        {"large, offsets not lined up", 3, (1u << 20) + 17},
        {"large, offsets lined up", kToPage, (1u << 20) + 4096},
        {"two large", 300001, 700003},
    };
    std::vector<CopyCase> cases;
    for (const auto& p : pairs)
        cases.push_back({p.what, {{"first.bin", 1, Bytes(p.first, 11)}, {"second.bin", 2, Bytes(p.second, 12)}}});
    CopyCase run{"a run of large items", {}};
    for (unsigned i = 0; i < 7; ++i)
        run.items.push_back({"f" + std::to_string(i) + ".bin", 20 - i, Bytes(i % 3 == 1 ? 900 : 262144 + i * 4099, i)});
    cases.push_back(run);
    return cases;
}

TEST(PackCopyPaths, EverySizeClassPacksAndUnpacksByteForByte)
{
    for (const CopyCase& c : CopyCases()) {
        SCOPED_TRACE(c.what);
        const std::vector<Item>& items = c.items;
        for (int packMode = 0; packMode < 2; ++packMode) {
            SCOPED_TRACE("pack in memory " + std::to_string(packMode));
            TempDir dir;
            MessageBoxCapture boxes;
            const std::string lib = MakeLibrary(dir, items), pak = dir / "game.pak";
            ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), packMode), S_OK);
            EXPECT_EQ(ReadFile(pak), ExpectedPacked(items, packMode ? "items\\" : "game\\"));
            for (int unpackMode = 0; unpackMode < 2; ++unpackMode) {
                SCOPED_TRACE("unpack in memory " + std::to_string(unpackMode));
                const std::string out = dir / ("out" + std::to_string(unpackMode) + ".lib");
                ASSERT_EQ(CVantIndexLib::Unpack(pak.c_str(), out.c_str(), unpackMode), S_OK);
                const std::string folder = unpackMode ? (packMode ? "items/" : "game/") : "out0/";
                for (const Item& it : items) EXPECT_EQ(ReadFile(dir / (folder + it.name)), it.data) << it.name;
            }
            EXPECT_TRUE(boxes.Boxes().empty());
        }
    }
}

// An item whose file is missing or is a folder has no data: size 0, and the
// items behind it keep their places, in the packed file and in the image.
TEST(PackCopyPaths, MissingAndFolderItemsAreEmptyInImageAndPackedFile)
{
    TempDir dir;
    MessageBoxCapture boxes;
    const std::vector<Item> items = {{"a.bin", 4, Bytes(5000, 1)},
                                     {"gone.bin", 1, ""},
                                     {"sub", 2, ""},
                                     {"b.bin", 3, Bytes(300000, 2)}};
    const std::string lib = MakeLibrary(dir, items);
    std::remove((dir / "items/gone.bin").c_str());
    std::remove((dir / "items/sub").c_str());
    idxlib_pack_test::MakeFolder(dir / "items/sub");
    const std::string expected = ExpectedPacked(items, "items\\");

    for (int packMode = 0; packMode < 2; ++packMode) {
        SCOPED_TRACE("pack in memory " + std::to_string(packMode));
        const std::string pak = dir / "items.pak";
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), packMode), S_OK);
        EXPECT_EQ(ReadFile(pak), expected);
    }

    // The image of the unpacked library is the packed file but for the
    // packed flag. Freed memory of its size, filled with a marker, is handed
    // out first, so that a byte the image leaves unwritten shows.
    const std::size_t n = expected.size();
    {
        std::unique_ptr<unsigned char[]> used(new unsigned char[n]);
        std::memset(used.get(), 0xA5, n);
    }
    CVantIndexLib back;
    ASSERT_EQ(back.Load(lib.c_str(), 1), S_OK);
    ASSERT_EQ(back.LoadDataToMem(), S_OK);
    ASSERT_EQ(back.GetDataBufferSize(), n);
    std::string image(reinterpret_cast<const char*>(back.GetDataBuffer()), n);
    std::string want = expected;
    want[136] = static_cast<char>(want[136] & ~0x1);  // not packed
    EXPECT_EQ(image, want);
}

// A pipe in the resource folder under an item's name is no file: the item
// packs as empty, in either mode, instead of waiting for a writer. Where the
// system has no pipes in folders, a file another handle holds without
// sharing is the item that cannot be read.
TEST(PackCopyPaths, PipeUnderAnItemsNamePacksAsEmpty)
{
    TempDir dir;
    MessageBoxCapture boxes;
    const std::vector<Item> items = {{"a.bin", 1, Bytes(3000, 1)}, {"pipe", 2, ""}, {"b.bin", 3, Bytes(70000, 2)}};
    const std::string lib = MakeLibrary(dir, items);
    std::remove((dir / "items/pipe").c_str());
    std::unique_ptr<vant_test::HeldOpen> held;
    const std::string noFifo = vant_test::MakeFifo(dir / "items/pipe");
    if (!noFifo.empty()) {
        held.reset(new vant_test::HeldOpen(dir / "items/pipe"));
        if (!held->IsHeld()) GTEST_SKIP() << noFifo << "; " << held->Reason();
    }
    for (int packMode = 0; packMode < 2; ++packMode) {
        SCOPED_TRACE("pack in memory " + std::to_string(packMode));
        const std::string pak = dir / "items.pak";
        ASSERT_EQ(CVantIndexLib::Pack(lib.c_str(), pak.c_str(), packMode), S_OK);
        EXPECT_EQ(ReadFile(pak), ExpectedPacked(items, "items\\"));
    }
}

}  // namespace
