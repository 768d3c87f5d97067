// Item data: the data image, the packed file held open, item buffers and the
// share buffer; buffers that always hold m_dwSize bytes, and hostile items.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "indexlib/IndexLibTestUtil.h"
#include "platform/PlatFile.h"

using namespace vant_test;
using namespace idxlib_test;

namespace {

std::string Str(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

class IndexLibData : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeaderSpec h;
        h.folder = "items\\";
        WriteFile(dir / "items.lib", LibBytes(h, {{"A.bin", 3}, {"B.bin", 8}}));
        ASSERT_TRUE(Plat_CreateDirectory((dir / "items").c_str()));
        WriteFile(dir / "items/A.bin", a);
        WriteFile(dir / "items/B.bin", b);

        HeaderSpec p;
        p.folder = "pak\\";
        WriteFile(dir / "items.pak", PackedBytes(p, {{"A.bin", 3}, {"B.bin", 8}, {"E.bin", 9}}, {a, b, ""}));
    }
    std::string Path(const char* name) const { return dir / name; }

    TempDir dir;
    MessageBoxCapture boxes{1};
    const std::string a = Pattern(10, 1);
    const std::string b = Pattern(20, 2);
};

}  // namespace

TEST_F(IndexLibData, ImageOfAnUnpackedLibrary)
{
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(Path("items.lib").c_str(), 1), S_OK);
    ASSERT_EQ(lib.LoadDataToMem(), S_OK);
    EXPECT_EQ(lib.IsDataInMem(), 1);
    ASSERT_EQ(lib.GetDataBufferSize(), 1582u);
    EXPECT_EQ(lib.GetItem(3)->m_dwOffset, 1552u);
    EXPECT_EQ(lib.GetItem(8)->m_dwOffset, 1562u);
    EXPECT_EQ(lib.GetItem(8)->m_dwSize, 20u);
    EXPECT_EQ(lib.IsDirty(), 0);

    // The image has the layout of a packed file with the library's flags.
    HeaderSpec h;
    h.folder = "items\\";
    const std::string expected = PackedBytes(h, {{"A.bin", 3}, {"B.bin", 8}}, {a, b});
    std::string image = Str(lib.GetDataBuffer(), lib.GetDataBufferSize());
    EXPECT_EQ(GetU32(image, 136), 0x2u);
    image.replace(136, 4, expected.substr(136, 4));
    EXPECT_EQ(image, expected);

    unsigned char* p = lib.GetItemDataBuffer(8);
    EXPECT_EQ(p, lib.GetDataBuffer() + 1562);
    lib.ReturnItemDataBuffer(p);  // the image's own: nothing happens
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(3), lib.GetDataBuffer() + 1552);
    EXPECT_EQ(lib.QueryItemDataToShareBufferByIndex(1), lib.GetDataBuffer() + 1562);
    EXPECT_EQ(lib.IsHaveItemDataShareBuffer(), 0);

    lib.UnloadDataFromMem();
    EXPECT_EQ(lib.IsDataInMem(), 0);
    EXPECT_EQ(lib.GetDataBufferSize(), 0u);
}

TEST_F(IndexLibData, ImageAndHeldFileExcludeEachOtherAndNeedACleanLibrary)
{
    CVantIndexLib unpacked;
    ASSERT_EQ(unpacked.Load(Path("items.lib").c_str(), 1), S_OK);
    EXPECT_EQ(unpacked.PrepareReadDataFromFile(), E_FAIL);  // not packed
    unpacked.Dirty(1);
    EXPECT_EQ(unpacked.LoadDataToMem(), E_FAIL);
    ASSERT_EQ(unpacked.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    EXPECT_EQ(unpacked.LoadDataToMem(), S_OK);

    CVantIndexLib packed;
    EXPECT_EQ(packed.LoadDataToMem(), E_FAIL);  // not loaded
    EXPECT_EQ(packed.PrepareReadDataFromFile(), E_FAIL);
    ASSERT_EQ(packed.Load(Path("items.pak").c_str(), 1), S_OK);
    ASSERT_EQ(packed.PrepareReadDataFromFile(), S_OK);
    EXPECT_EQ(packed.IsDataFilePrepared(), 1);
    EXPECT_EQ(packed.LoadDataToMem(), E_FAIL);
    ASSERT_EQ(packed.PrepareReadDataFromFile(), S_OK);  // again: reopened
    packed.UnprepareReadDataFromFile();
    EXPECT_EQ(packed.IsDataFilePrepared(), 0);
    ASSERT_EQ(packed.LoadDataToMem(), S_OK);
    EXPECT_EQ(packed.PrepareReadDataFromFile(), E_FAIL);
    EXPECT_EQ(packed.GetDataBufferSize(), 1160u + 3 * 196 + 30);
    EXPECT_EQ(Str(packed.GetItemDataBuffer(3), 10), a);
    packed.Dirty(1);
    packed.UnloadDataFromMem();
    EXPECT_EQ(packed.PrepareReadDataFromFile(), E_FAIL);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Something else put in the packed file's place after the load is refused at
// once: a pipe no one writes, an endless device, a folder, a file another
// handle holds without sharing. Each system makes the ones it has.
namespace {

struct HeldFileCase {
    const char* what;
    // Puts the thing at path (held, when it must stay open); "" or why not.
    std::string (*make)(const std::string& path, std::unique_ptr<HeldOpen>& held);
};

void PrintTo(const HeldFileCase& c, std::ostream* os) { *os << c.what; }

class IndexLibDataHeldFile : public IndexLibData, public ::testing::WithParamInterface<HeldFileCase> {};

}  // namespace

TEST_P(IndexLibDataHeldFile, HoldingThePackedFileOpenRefusesAnythingButAFile)
{
    WriteFile(Path("held.pak"), ReadFile(Path("items.pak")));
    CVantIndexLib packed;
    ASSERT_EQ(packed.Load(Path("held.pak").c_str(), 1), S_OK);
    ASSERT_EQ(std::remove(Path("held.pak").c_str()), 0);
    std::unique_ptr<HeldOpen> held;
    VANT_SKIP_UNLESS(GetParam().make(Path("held.pak"), held));
    EXPECT_EQ(packed.PrepareReadDataFromFile(), E_FAIL);
    EXPECT_EQ(packed.IsDataFilePrepared(), 0);
    held.reset();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(Path("held.pak"), ec)) << ec.message();
}

INSTANTIATE_TEST_SUITE_P(
    InThePackedFilesPlace, IndexLibDataHeldFile,
    ::testing::Values(
        HeldFileCase{"pipe", [](const std::string& p, std::unique_ptr<HeldOpen>&) { return MakeFifo(p); }},
        HeldFileCase{"device", [](const std::string& p, std::unique_ptr<HeldOpen>&) { return MakeDeviceLink(p); }},
        HeldFileCase{"folder",
                     [](const std::string& p, std::unique_ptr<HeldOpen>&) {
                         std::error_code ec;
                         return std::filesystem::create_directory(p, ec) ? std::string() : ec.message();
                     }},
        HeldFileCase{"held",
                     [](const std::string& p, std::unique_ptr<HeldOpen>& held) {
                         WriteFile(p, "a file no one else may open");
                         held.reset(new HeldOpen(p));
                         return held->Reason();
                     }}),
    [](const ::testing::TestParamInfo<HeldFileCase>& info) { return std::string(info.param.what); });

TEST_F(IndexLibData, PackedReadsHeldOpenOrNot)
{
    for (bool held : {false, true}) {
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(Path("items.pak").c_str(), 1), S_OK);
        if (held) {
            ASSERT_EQ(lib.PrepareReadDataFromFile(), S_OK);
        }
        unsigned char* p = lib.GetItemDataBuffer(8);
        ASSERT_NE(p, nullptr) << held;
        EXPECT_EQ(Str(p, 20), b);
        lib.ReturnItemDataBuffer(p);
        p = lib.GetItemDataBufferByIndex(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Str(p, 10), a);
        lib.ReturnItemDataBuffer(p);
        // An item of size 0 gives null from every read.
        EXPECT_EQ(lib.GetItemDataBuffer(9), nullptr);
        EXPECT_EQ(lib.QueryItemDataToShareBuffer(9), nullptr);

        unsigned char* s = lib.QueryItemDataToShareBuffer(3);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Str(s, 10), a);
        EXPECT_EQ(lib.GetItemDataShareBufferSize(), 20u);
        EXPECT_EQ(lib.QueryItemDataToShareBufferByIndex(1), s);  // 20 bytes fit: same buffer
        EXPECT_EQ(Str(lib.GetItemDataShareBuffer(), 20), b);
        EXPECT_EQ(lib.GetItemDataBuffer(77), nullptr);
        EXPECT_EQ(lib.GetItemDataBufferByIndex(3), nullptr);
        EXPECT_EQ(lib.QueryItemDataToShareBufferByIndex(3), nullptr);
    }
}

TEST_F(IndexLibData, UnpackedReadsFollowTheFilesSize)
{
    OpenLib lib;
    ASSERT_EQ(lib.Load(Path("items.lib").c_str(), 1), S_OK);
    // Sizes in the library file are 0: the reads take them from the files.
    unsigned char* p = lib.GetItemDataBufferByIndex(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lib.GetItemByIndex(0)->m_dwSize, 10u);
    EXPECT_EQ(Str(p, 10), a);
    lib.ReturnItemDataBuffer(p);

    // A recorded size that no longer matches the file follows the file.
    struct Case {
        DWORD recorded;
        size_t actual;
    } cases[] = {{5, 20}, {500, 20}, {20, 7}};
    for (const Case& c : cases) {
        WriteFile(Path("items/B.bin"), Pattern(c.actual, 4));
        lib.GetItemByIndex(1)->m_dwSize = c.recorded;
        p = lib.GetItemDataBuffer(8);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(lib.GetItemByIndex(1)->m_dwSize, c.actual);
        EXPECT_EQ(Str(p, c.actual), Pattern(c.actual, 4));
        lib.ReturnItemDataBuffer(p);

        lib.GetItemByIndex(1)->m_dwSize = c.recorded;
        unsigned char* s = lib.QueryItemDataToShareBuffer(8);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(lib.GetItemByIndex(1)->m_dwSize, c.actual);
        EXPECT_GE(lib.GetItemDataShareBufferSize(), c.actual);
        EXPECT_EQ(Str(s, c.actual), Pattern(c.actual, 4));
    }

    // Missing and empty files give null.
    WriteFile(Path("items/B.bin"), "");
    EXPECT_EQ(lib.GetItemDataBuffer(8), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(8), nullptr);
    std::remove(Path("items/A.bin").c_str());
    EXPECT_EQ(lib.GetItemDataBuffer(3), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(3), nullptr);

    // An image of items whose files are gone or shorter holds zeros there.
    WriteFile(Path("items/B.bin"), "xyz");
    ASSERT_EQ(lib.LoadDataToMem(), S_OK);
    EXPECT_EQ(lib.GetItem(3)->m_dwSize, 0u);
    EXPECT_EQ(lib.GetDataBufferSize(), 1552u + 3);
    EXPECT_EQ(Str(lib.GetItemDataBuffer(8), 3), "xyz");
}

// Files that add up to more than 32-bit offsets can reach are refused
// before any record changes: the items keep the sizes and offsets they
// were loaded with. (The files are sparse: nothing is read.)
TEST_F(IndexLibData, ImageBeyond32BitOffsetsLeavesTheRecordsAsTheyWere)
{
    HeaderSpec h;
    h.folder = "big\\";
    WriteFile(Path("big.lib"), LibBytes(h, {{"A.bin", 3, 7, 1000}, {"B.bin", 8, 9, 2000}}));
    ASSERT_TRUE(Plat_CreateDirectory(Path("big").c_str()));
    for (const char* name : {"big/A.bin", "big/B.bin"}) {
        WriteFile(Path(name), "");
        std::error_code ec;
        std::filesystem::resize_file(Path(name), 0xC0000000ull, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(Path("big.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.LoadDataToMem(), E_OUTOFMEMORY);
    EXPECT_EQ(lib.IsDataInMem(), 0);
    EXPECT_EQ(lib.GetItem(3)->m_dwSize, 7u);
    EXPECT_EQ(lib.GetItem(3)->m_dwOffset, 1000u);
    EXPECT_EQ(lib.GetItem(8)->m_dwSize, 9u);
    EXPECT_EQ(lib.GetItem(8)->m_dwOffset, 2000u);
}

TEST_F(IndexLibData, ShareBufferGrowsOnlyWhenNeeded)
{
    CVantIndexLib lib;
    EXPECT_EQ(lib.QueryShareBuffer(0, 2), S_FALSE);
    EXPECT_EQ(lib.IsHaveItemDataShareBuffer(), 0);
    EXPECT_EQ(lib.QueryShareBuffer(100, 2), S_OK);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 200u);
    unsigned char* first = lib.GetItemDataShareBuffer();
    EXPECT_EQ(lib.QueryShareBuffer(150, 2), S_FALSE);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 200u);
    EXPECT_EQ(lib.GetItemDataShareBuffer(), first);
    EXPECT_EQ(lib.QueryShareBuffer(300, 2), S_OK);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 600u);
    EXPECT_EQ(lib.QueryShareBuffer(0, 2), S_FALSE);
    lib.ReleaseItemDataShareBuffer();
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 0u);
    EXPECT_EQ(lib.GetItemDataShareBuffer(), nullptr);

    // A product beyond 32 bits is refused; a multiple of 0 counts as 1.
    EXPECT_EQ(lib.QueryShareBuffer(0x80000000u, 2), E_OUTOFMEMORY);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 0u);
    EXPECT_EQ(lib.QueryShareBuffer(64, 0), S_OK);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 64u);

    // Two items in a row share the buffer; the second overwrites the first.
    ASSERT_EQ(lib.Load(Path("items.lib").c_str(), 1), S_OK);
    unsigned char* s1 = lib.QueryItemDataToShareBuffer(8);
    ASSERT_NE(s1, nullptr);
    unsigned char* s2 = lib.QueryItemDataToShareBuffer(3);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(Str(s2, 10), a);
    EXPECT_EQ(lib.GetItemDataShareBufferSize(), 40u);
    lib.ReturnItemDataBuffer(s2);  // not the host's: kept
    EXPECT_EQ(lib.GetItemDataShareBuffer(), s1);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(4), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBufferByItem(nullptr), nullptr);
}

TEST_F(IndexLibData, SortingAPackedLibraryKeepsItsOffsets)
{
    HeaderSpec p;
    p.folder = "pak\\";
    p.flags = 0;
    WriteFile(Path("u.pak"), PackedBytes(p, {{"B.bin", 8}, {"A.bin", 3}}, {b, a}));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(Path("u.pak").c_str(), 1), S_OK);
    lib.Sort();
    EXPECT_EQ(lib.GetItemID(0), 3u);
    EXPECT_EQ(lib.GetItem(3)->m_dwSize, 10u);
    EXPECT_EQ(lib.GetItem(3)->m_dwOffset, 1552u + 20);
    unsigned char* data = lib.GetItemDataBuffer(3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Str(data, 10), a);
    lib.ReturnItemDataBuffer(data);
}

TEST_F(IndexLibData, ShareReadsOfFilesAtAndBeyondTheBuffersSize)
{
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(Path("items.lib").c_str(), 1), S_OK);
    ASSERT_NE(lib.QueryItemDataToShareBuffer(8), nullptr);
    ASSERT_EQ(lib.GetItemDataShareBufferSize(), 40u);
    // Exactly the buffer's size, then larger, then small again.
    for (size_t n : {40u, 41u, 100u, 3u, 160u, 200u}) {
        WriteFile(Path("items/A.bin"), Pattern(n, 9));
        unsigned char* s = lib.QueryItemDataToShareBuffer(3);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(lib.GetItem(3)->m_dwSize, n);
        EXPECT_GE(lib.GetItemDataShareBufferSize(), n);
        EXPECT_EQ(Str(s, n), Pattern(n, 9)) << n;
    }
}

// Something that is not a file under an item's name gives no data and
// measures as empty, and the reads do not wait for it: a pipe no one writes
// where the system has pipes in folders, else a folder.
TEST_F(IndexLibData, APipeInTheResourceFolderDoesNotHangTheReads)
{
    std::remove(Path("items/A.bin").c_str());
    if (!MakeFifo(Path("items/A.bin")).empty()) {
        ASSERT_TRUE(Plat_CreateDirectory(Path("items/A.bin").c_str()));
    }
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(Path("items.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.GetItemDataBuffer(3), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(3), nullptr);
    ASSERT_NE(lib.QueryItemDataToShareBuffer(8), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(3), nullptr);  // with a share buffer
    ASSERT_EQ(lib.LoadDataToMem(), S_OK);
    EXPECT_EQ(lib.GetItem(3)->m_dwSize, 0u);
    lib.UnloadDataFromMem();
    lib.UpdateItems();
    EXPECT_EQ(lib.GetItem(3)->m_dwSize, 0u);
}

TEST_F(IndexLibData, ItemsBeyondThePackedFileGiveNull)
{
    HeaderSpec p;
    p.folder = "pak\\";
    std::string bytes = PackedBytes(p, {{"A.bin", 3}, {"B.bin", 8}}, {a, b});
    // Item records: offset of B beyond the end; A's size running past it.
    const size_t recA = 1160, recB = 1160 + 196;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        DWORD id;
    } cases[] = {
        {"offset beyond the file", recB + 136, 0xFFFFFF00u, 8},
        {"size beyond the file", recA + 132, 31, 3},
        {"size of 4 GiB - 1", recA + 132, 0xFFFFFFFFu, 3},
        {"offset plus size wraps 32 bits", recB + 136, 0xFFFFFFF0u, 8},
    };
    for (const Case& c : cases) {
        std::string bad = bytes;
        std::string v;
        PutU32(v, c.value);
        bad.replace(c.at, 4, v);
        WriteFile(Path("bad.pak"), bad);
        for (int mode = 0; mode < 3; ++mode) {
            CVantIndexLib lib;
            ASSERT_EQ(lib.Load(Path("bad.pak").c_str(), 1), S_OK);
            if (mode == 1) {
                ASSERT_EQ(lib.PrepareReadDataFromFile(), S_OK);
            }
            if (mode == 2) {
                ASSERT_EQ(lib.LoadDataToMem(), S_OK);
            }
            EXPECT_EQ(lib.GetItemDataBuffer(c.id), nullptr) << c.what << " mode " << mode;
            EXPECT_EQ(lib.QueryItemDataToShareBuffer(c.id), nullptr) << c.what << " mode " << mode;
            // The other item still reads.
            const DWORD other = c.id == 3 ? 8 : 3;
            unsigned char* ok = lib.GetItemDataBuffer(other);
            EXPECT_NE(ok, nullptr) << c.what << " mode " << mode;
            lib.ReturnItemDataBuffer(ok);
        }
    }

    // A packed file cut short after loading: the read comes back short.
    CVantIndexLib lib;
    WriteFile(Path("cut.pak"), bytes);
    ASSERT_EQ(lib.Load(Path("cut.pak").c_str(), 1), S_OK);
    ASSERT_EQ(lib.PrepareReadDataFromFile(), S_OK);
    WriteFile(Path("cut.pak"), bytes.substr(0, bytes.size() - 5));
    EXPECT_EQ(lib.GetItemDataBuffer(8), nullptr);
    EXPECT_EQ(lib.QueryItemDataToShareBuffer(8), nullptr);
    EXPECT_NE(lib.QueryItemDataToShareBuffer(3), nullptr);
}

TEST_F(IndexLibData, NamesThatLeaveTheResourceFolderAreNeverRead)
{
    // A file beside the library that hostile names point at.
    WriteFile(Path("secret.txt"), "secret");
    ASSERT_TRUE(Plat_CreateDirectory(Path("items/sub").c_str()));
    HeaderSpec h;
    h.folder = "items\\";
    WriteFile(Path("evil.lib"),
              LibBytes(h, {{"..\\secret.txt", 1}, {"../secret.txt", 2}, {"..", 3}, {".", 4}, {"sub\\x", 5}, {"A.bin", 6}}));
    OpenLib lib;
    ASSERT_EQ(lib.Load(Path("evil.lib").c_str(), 1), S_OK);
    for (DWORD id = 1; id <= 5; ++id) {
        EXPECT_EQ(lib.GetItemDataBuffer(id), nullptr) << id;
        EXPECT_EQ(lib.QueryItemDataToShareBuffer(id), nullptr) << id;
        char path[520] = "untouched";
        lib.GetFilePathname(id, path, sizeof path);
        EXPECT_STREQ(path, "") << id;
    }
    unsigned char* ok = lib.GetItemDataBuffer(6);
    EXPECT_NE(ok, nullptr);
    lib.ReturnItemDataBuffer(ok);

    // Measuring does not follow them either.
    ASSERT_EQ(lib.LoadDataToMem(), S_OK);
    for (DWORD i = 0; i < 5; ++i) EXPECT_EQ(lib.GetItemByIndex(i)->m_dwSize, 0u);
    EXPECT_EQ(lib.GetDataBufferSize(), 1160u + 6 * 196 + 10);
    lib.UnloadDataFromMem();

    // Removing and renaming with files touch nothing outside.
    EXPECT_EQ(lib.ChangeItemNameByIndex(0, "fine.txt", 1), E_INVALIDARG);
    EXPECT_EQ(lib.ChangeItemNameByIndex(5, "..\\moved.bin", 1), E_INVALIDARG);
    EXPECT_EQ(lib.ChangeItemNameByIndex(5, "..", 1), E_INVALIDARG);
    EXPECT_STREQ(lib.GetItemNameByIndex(5), "A.bin");
    EXPECT_EQ(lib.Remove(1, 1), S_OK);
    EXPECT_EQ(lib.Remove(2, 1), S_OK);
    lib.RemoveAll(1);
    EXPECT_EQ(ReadFile(Path("secret.txt")), "secret");
    EXPECT_TRUE(Plat_IsDirectory(Path("items/sub").c_str()));
    EXPECT_TRUE(boxes.Boxes().empty());
}
