// Index libraries by the names only Windows has: drive letters with either
// separator, \\?\ and \\.\ names that begin with two backslashes, and item
// files found whatever the letter case of their names on disk.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibTestUtil.h"
#include "platform/PlatFile.h"

using namespace vant_test;
using namespace idxlib_test;

namespace {

// Opens, reads and packs one small index library through the path forms and letter cases that
// Windows accepts. The fixture writes records whose names differ in case from the files on disk,
// so an item is found only if the case is ignored. One test loads the library by six spellings of
// its path and reads the items separately and as a whole; the other packs and unpacks it and
// compares the bytes.
std::string Str(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string Replaced(std::string s, char from, char to)
{
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

std::string Upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char may have, so the character goes
    // through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A library whose records name Sword.dds and shield.DDS, while the files on
// disk are SWORD.DDS and Shield.dds.
class IndexLibNativeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(dir.Path().size(), 3u);
        // The path cases build on a drive letter, colon and backslash. A fatal failure in SetUp
        // keeps the test body from running on a folder of another form.
        ASSERT_EQ(dir.Path().substr(1, 2), ":\\") << "not on a drive: " << dir.Path();
        HeaderSpec h;
        h.folder = "Items\\";
        // The IDs stand in the order 7, 2, so the header must not carry the sorted flag.
        h.flags = 0;
        WriteFile(dir / "Items.lib", LibBytes(h, {{"Sword.dds", 7}, {"shield.DDS", 2}}));
        ASSERT_TRUE(Plat_CreateDirectory((dir / "Items").c_str()));
        WriteFile(dir / "Items\\SWORD.DDS", sword);
        WriteFile(dir / "Items\\Shield.dds", shield);
    }

    TempDir dir;
    MessageBoxCapture boxes{1};
    const std::string sword = Pattern(300, 1);
    const std::string shield = Pattern(70, 2);
};

}  // namespace

TEST_F(IndexLibNativeNames, EveryFormOfTheLibrarysPathFindsItsItems)
{
    const std::string native = dir / "Items.lib";
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"drive letter, backslashes", native},
        {"drive letter, slashes", Replaced(native, '\\', '/')},
        {"other letter case", Upper(native)},
        {"lower-case drive, mixed separators", std::string(1, static_cast<char>(std::tolower(native[0]))) +
                                                   native.substr(1, 2) + Replaced(native.substr(3), '\\', '/')},
        {"\\\\?\\ name", "\\\\?\\" + native},
        {"\\\\.\\ name", "\\\\.\\" + native},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.path);
        const std::string internal = Replaced(c.path, '/', '\\');
        // Keeps the last backslash: "C:\t\Items.lib" gives "C:\t\".
        const std::string folder = internal.substr(0, internal.rfind('\\') + 1);
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(c.path.c_str(), 1), S_OK);
        EXPECT_STREQ(lib.GetLibPathname(), internal.c_str());
        EXPECT_STREQ(lib.GetLibPath(), folder.c_str());
        EXPECT_EQ(std::string(lib.GetResPath()), folder + "Items\\");

        unsigned char* p = lib.GetItemDataBuffer(7);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Str(p, 300), sword);
        lib.ReturnItemDataBuffer(p);
        unsigned char* s = lib.QueryItemDataToShareBuffer(2);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Str(s, 70), shield);
        // Loaded last, so that the two reads above have to find the files themselves. The size is
        // 1160 for the header, 392 for two records and 300 + 70 for the data.
        ASSERT_EQ(lib.LoadDataToMem(), S_OK);
        EXPECT_EQ(lib.GetDataBufferSize(), 1160u + 2 * 196 + 370);
        char path[520] = "";
        lib.GetFilePathname(7, path, sizeof path);
        // The name comes from the record, not from the disk, where the file is SWORD.DDS.
        EXPECT_EQ(std::string(path), folder + "Items\\Sword.dds");
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Packing reads the files whatever the case of their names, and writes the
// same bytes as on every other system; unpacking writes the names of the
// records.
TEST_F(IndexLibNativeNames, PackingFindsTheFilesAndWritesTheSameBytes)
{
    const std::vector<idxlib_pack_test::Entry> entries = {{"Sword.dds", 7, sword}, {"shield.DDS", 2, shield}};
    for (int inMemory = 0; inMemory < 2; ++inMemory) {
        SCOPED_TRACE(inMemory ? "in memory" : "item by item");
        const std::string pak = Replaced(dir / "game.pak", '\\', '/');
        ASSERT_EQ(CVantIndexLib::Pack(Upper(dir / "Items.lib").c_str(), pak.c_str(), inMemory), S_OK);
        // The folder name in the packed header depends on the mode: packing in memory keeps the
        // library's "Items\", packing item by item takes "game\" from the packed file's name.
        EXPECT_EQ(ReadFile(dir / "game.pak"),
                  idxlib_pack_test::ExpectedPacked(entries, inMemory ? "Items\\" : "game\\"));
    }
    // Works on the file from the last round, packed in memory. The items go to the folder "out",
    // named after out.lib.
    ASSERT_EQ(CVantIndexLib::Unpack((dir / "game.pak").c_str(), (dir / "out.lib").c_str(), 0), S_OK);
    EXPECT_EQ(ListDir(dir / "out"), (std::vector<std::string>{"Sword.dds", "shield.DDS"}));
    // The file was written as Sword.dds; Windows finds it under the other case too.
    EXPECT_EQ(ReadFile(dir / "out\\SWORD.DDS"), sword);
    EXPECT_TRUE(boxes.Boxes().empty());
}
