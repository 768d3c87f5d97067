// Creating, loading, reloading and saving library files: exact bytes, both
// forms of file, host paths, refusals with their messages, hostile files and
// saves that cannot complete.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "indexlib/IndexLibSystem.h"
#include "indexlib/IndexLibTestUtil.h"
#include "platform/PlatFile.h"

using namespace vant_test;
using namespace idxlib_test;

namespace {

// Drives CVantIndexLib through real files in a temporary folder and compares the results byte for
// byte with files built by LibBytes and PackedBytes. Most tests write a file, load it, then save,
// reload or reopen it, and check the bytes on disk and the state in memory. A captured message box
// stands for the error report, so a test that provokes several errors clears the capture between
// them. Refused operations are checked twice: for their result and text, and for the library and
// old file they must leave alone.
class IndexLibFile : public ::testing::Test {
protected:
    std::string P(const std::string& name) const { return dir / name; }
    // The path as the library reports it, with backslashes. Only the folder is converted; name is
    // appended as given, so callers write any separator inside it as a backslash, as in
    // I("missing\\x.lib").
    std::string I(const std::string& name) const { return dir.Internal() + name; }

    // A library file of three items (Sword, shield, bow) with their folder.
    std::string WriteThreeItemLib(const std::string& name = "items.lib")
    {
        HeaderSpec h;
        h.folder = "items\\";
        h.custom = 0x11;
        // The fields are name, ID, size, offset and reserved text. Offsets count from the header,
        // without the 16 magic bytes: 1160 for the header plus 3 * 196 for the records gives 1748,
        // then 1748 + 10 = 1758 and 1758 + 20 = 1778.
        std::vector<ItemSpec> items = {{"Sword.dds", 2, 10, 1748, "r1"},
                                       {"shield.dds", 5, 20, 1758, ""},
                                       {"bow.dds", 9, 0, 1778, std::string(56, 'q')}};
        std::string bytes = LibBytes(h, items);
        WriteFile(P(name), bytes);
        return bytes;
    }

    TempDir dir;
    MessageBoxCapture boxes{1};
};

// The only box shown: an "ERROR" box with the error icon and this text.
void ExpectOneError(const MessageBoxCapture& boxes, const std::string& text)
{
    // The size has to be asserted before Boxes()[0] is read. A fatal failure here leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(boxes.Boxes().size(), 1u) << text;
    EXPECT_EQ(boxes.Boxes()[0].text, text);
    EXPECT_EQ(boxes.Boxes()[0].caption, "ERROR");
    EXPECT_EQ(boxes.Boxes()[0].style, 0x10u);
}

}  // namespace

// New derives the item folder from the library's name by replacing the extension with a backslash,
// creates that folder, and leaves the object loaded and not dirty, as if the file had been read
// back.
TEST_F(IndexLibFile, NewWritesTheEmptyLibraryAndItsFolder)
{
    CVantIndexLib lib;
    ASSERT_EQ(lib.New(P("items.lib").c_str()), S_OK);
    HeaderSpec h;
    h.folder = "items\\";
    EXPECT_EQ(ReadFile(P("items.lib")), LibBytes(h, {}));
    // An empty library is 16 magic bytes and a header of 1160, with no records: 1176.
    EXPECT_EQ(ReadFile(P("items.lib")).size(), 1176u);
    EXPECT_TRUE(Plat_IsDirectory(P("items").c_str()));
    EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str());
    EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str());
    EXPECT_STREQ(lib.GetLibPath(), dir.Internal().c_str());
    EXPECT_STREQ(lib.GetFolder(), "items\\");
    EXPECT_EQ(lib.IsDirty(), 0);
    EXPECT_EQ(lib.IsLoaded(), 1);
    EXPECT_EQ(lib.GetLibHeader()->m_wMajorVersion, 1);
    EXPECT_EQ(lib.GetLibHeader()->m_wMinorVersion, 1);
    // 0x2 is the sorted flag; a library without items counts as sorted.
    EXPECT_EQ(lib.GetLibHeader()->m_dwFlags, 0x2u);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Nothing is left beside the library.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"items", "items.lib"}));
}

TEST_F(IndexLibFile, NewOnANameWithoutDotAndOverAnExistingLibrary)
{
    CVantIndexLib lib;
    // Without a dot the folder takes the whole name, so here file and folder would share one path.
    // New still has to succeed, and the path must hold the library file.
    ASSERT_EQ(lib.New(P("items").c_str()), S_OK);
    EXPECT_STREQ(lib.GetFolder(), "items\\");
    EXPECT_EQ(ReadFile(P("items")).size(), 1176u);

    WriteThreeItemLib("old.lib");
    CVantIndexLib again;
    // The three records are gone afterwards: New replaces an existing file and does not take over
    // its items.
    ASSERT_EQ(again.New(P("old.lib").c_str()), S_OK);
    EXPECT_EQ(ReadFile(P("old.lib")).size(), 1176u);
    EXPECT_EQ(again.GetNumber(), 0u);

    boxes.Clear();
    EXPECT_EQ(again.New(P("missing/x.lib").c_str()), E_FAIL);
    // The folder "missing" does not exist and New does not create it. The message shows the path
    // in its internal form, although it was given with a slash.
    ExpectOneError(boxes, "Failed to create or open " + I("missing\\x.lib") + " !\r\nNew failed!");
}

// A round trip through Load and Save must not lose or normalize anything, including the reserved
// bytes and the custom flags, which the library carries along.
TEST_F(IndexLibFile, AHandWrittenFileLoadsAndSavesToTheSameBytes)
{
    const std::string bytes = WriteThreeItemLib();
    OpenLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(lib.GetNumber(), 3u);
    EXPECT_EQ(lib.IsSorted(), 1);
    // The custom flags are 0x11, so the bit 0x10 is found in them.
    EXPECT_EQ(lib.IsHaveCustomFlag(0x10), 1);
    EXPECT_EQ(lib.IsDirty(), 0);
    EXPECT_EQ(lib.IsLoaded(), 1);
    // Indexes follow the table's order and IDs are separate from them: index 1 holds ID 5, index 2
    // holds ID 9.
    EXPECT_STREQ(lib.GetItemNameByIndex(1), "shield.dds");
    EXPECT_EQ(lib.GetItemID(2), 9u);
    EXPECT_EQ(lib.GetItemByIndex(0)->m_dwSize, 10u);
    EXPECT_EQ(lib.GetItemByIndex(1)->m_dwOffset, 1758u);
    EXPECT_EQ(lib.GetItemByIndex(0)->m_byReserved[1], '1');
    EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str());

    // With sorting and updating both 0, Save writes sizes and offsets as loaded. That matters here
    // because the item files do not exist, and measuring them would turn the sizes 10 and 20 into
    // 0.
    ASSERT_EQ(lib.Save(P("copy.lib").c_str(), nullptr, 0, 0, nullptr, 1), S_OK);
    EXPECT_EQ(ReadFile(P("copy.lib")), bytes);
    EXPECT_EQ(ReadFile(P("copy.lib")).size(), 16u + 1160 + 196 * 3);
    // Saving under another name neither moves the items nor their folder.
    EXPECT_STREQ(lib.GetLibPathname(), I("copy.lib").c_str());
    EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str());

    CVantIndexLib back;
    ASSERT_EQ(back.Load(P("copy.lib").c_str(), 1), S_OK);
    EXPECT_STREQ(back.GetResPath(), I("items\\").c_str());
    EXPECT_EQ(back.GetNumber(), 3u);
}

TEST_F(IndexLibFile, BothFormsLoadWithOffsetsFromTheHeader)
{
    HeaderSpec h;
    h.folder = "pak\\";
    std::vector<ItemSpec> items = {{"a.bin", 1}, {"b.bin", 4}};
    // The same header and records are written with the magic field and without it, which shifts
    // everything by 16 bytes; Load has to tell the two apart by itself.
    for (bool magic : {true, false}) {
        WriteFile(P("lib.dat"), LibBytes(h, items, magic));
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("lib.dat").c_str(), 0), S_OK) << magic;
        EXPECT_EQ(lib.GetNumber(), 2u);
        EXPECT_STREQ(lib.GetItemNameByIndex(1), "b.bin");
        EXPECT_STREQ(lib.GetFolder(), "pak\\");
    }
    // A packed file begins with the header; its data is found at offsets
    // counted from the header's first byte.
    WriteFile(P("p.pak"), PackedBytes(h, items, {"AAAA", "BBBBBB"}));
    CVantIndexLib packed;
    ASSERT_EQ(packed.Load(P("p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(packed.IsPacked(), 1);
    // Header and table take 1160 + 2 * 196 = 1552 bytes, so item 1 begins at 1552 and item 4,
    // behind the four bytes of "AAAA", at 1556.
    unsigned char* data = packed.GetItemDataBuffer(4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "BBBBBB");
    // A buffer from GetItemDataBuffer is handed back by the caller, unlike the one from
    // QueryItemDataToShareBuffer further down.
    packed.ReturnItemDataBuffer(data);

    // Behind a magic field the offsets still count from the header.
    WriteFile(P("m.pak"), MagicBytes() + PackedBytes(h, items, {"AAAA", "BBBBBB"}));
    // The three ways to reach item data: mode 0 reads without preparation, mode 1 from a file held
    // open, mode 2 from memory. With the magic field, item 4 lies at 16 + 1556 = 1572 in the file,
    // and missing the shift in one mode would return wrong bytes.
    for (int mode = 0; mode < 3; ++mode) {
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("m.pak").c_str(), 1), S_OK);
        if (mode == 1) {
            ASSERT_EQ(lib.PrepareReadDataFromFile(), S_OK);
        }
        if (mode == 2) {
            ASSERT_EQ(lib.LoadDataToMem(), S_OK);
            // The buffer begins at the header, so the magic field is not counted: 1160 + 392 + 10
            // = 1562. Offsets can then be used in it unchanged.
            EXPECT_EQ(lib.GetDataBufferSize(), 1160u + 2 * 196 + 10);
        }
        unsigned char* b = lib.GetItemDataBuffer(4);
        ASSERT_NE(b, nullptr) << mode;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "BBBBBB") << mode;
        lib.ReturnItemDataBuffer(b);
        unsigned char* a = lib.QueryItemDataToShareBuffer(1);
        ASSERT_NE(a, nullptr) << mode;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 4), "AAAA") << mode;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IndexLibFile, HostPathsMayUseSlashes)
{
    WriteThreeItemLib();
    CVantIndexLib lib;
    std::string slashed = P("items.lib");  // the host's form, with '/'
    // Changes only a host path that has backslashes; where P already gives slashes it does
    // nothing. Either way the assertion below makes sure that a slash is really being tested.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    ASSERT_NE(slashed.find('/'), std::string::npos);
    ASSERT_EQ(lib.Load(slashed.c_str(), 1), S_OK);
    EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str());
    EXPECT_STREQ(lib.GetLibPath(), dir.Internal().c_str());
    EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str());
    EXPECT_EQ(std::string(lib.GetResPath()).find('/'), std::string::npos);

    // Load("/data/game/items.lib") gives the resource path \data\game\items\ .
    CVantIndexLib absent;
    // The path must not exist on the host. The refusal is useful here because its text reveals how
    // the slashes were converted.
    EXPECT_EQ(absent.Load("/data/game/items.lib", 1), E_FAIL);
    ExpectOneError(boxes, "Cannot open \\data\\game\\items.lib to read!\r\nLoad failed!");
    WriteFile(P("game.lib"), LibBytes(HeaderSpec{1, 1, 0xFFFFFFFFu, "items\\"}, {}));
    CVantIndexLib fromSlash;
    ASSERT_EQ(fromSlash.Load((dir.Path() + "game.lib").c_str(), 1), S_OK);
    EXPECT_EQ(std::string(fromSlash.GetResPath()), dir.Internal() + "items\\");
}

// Load appends a backslash to a folder name that lacks one, except where the cases below say
// otherwise. The resource path is the library's folder plus that name, so "a" ends without a
// separator.
TEST_F(IndexLibFile, FolderNamesGetTheirBackslash)
{
    struct Case {
        std::string folder;
        std::string loaded;
    } cases[] = {{"a", "a"}, {"ab", "ab\\"}, {"", ""}, {"res\\", "res\\"}, {std::string(127, 'f'), std::string(127, 'f')}};
    for (const Case& c : cases) {
        HeaderSpec h;
        h.folder = c.folder;
        WriteFile(P("f.lib"), LibBytes(h, {}));
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("f.lib").c_str(), 1), S_OK) << c.folder;
        EXPECT_EQ(std::string(lib.GetFolder()), c.loaded);
        EXPECT_EQ(std::string(lib.GetResPath()), dir.Internal() + c.loaded);
    }
}

// Each round loads the good library first and then a bad file into the same object. Load must
// therefore check the new file completely before it gives up the old paths and items.
TEST_F(IndexLibFile, RefusedLoadsKeepThePreviousLibrary)
{
    WriteThreeItemLib();
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        HRESULT hr;
        const char* text;   // %s is the pathname
    };
    HeaderSpec v12{1, 2}, v20{2, 0};
    HeaderSpec tooMany;
    // Three records are announced while the file holds two, so the table ends before the count
    // does.
    tooMany.number = 3;
    HeaderSpec huge;
    // At 196 bytes a record this count asks for 196 GiB. It is answered with the memory error and
    // not with the read error that a count of 3 gets.
    huge.number = 0x40000000u;
    HeaderSpec escape;
    // The folder name comes from the file and is joined to the library's path, so one that climbs
    // out with ".." makes Load fail.
    escape.folder = "..\\..\\etc\\";
    // The cases keep only a pointer to this text, so it has to outlive them.
    const std::string load = "Cannot read data from %s !\r\nLoad failed!";
    std::vector<Case> cases = {
        {"missing file", "", E_FAIL, "Cannot open %s to read!\r\nLoad failed!"},
        {"version 1.2", LibBytes(v12, {}), E_FAIL, load.c_str()},
        {"version 2.0", LibBytes(v20, {}), E_FAIL, load.c_str()},
        {"empty file", std::string(), E_FAIL, load.c_str()},
        {"header cut short", LibBytes(HeaderSpec{}, {}).substr(0, 1000), E_FAIL, load.c_str()},
        {"magic only", MagicBytes(), E_FAIL, load.c_str()},
        {"count beyond the file", LibBytes(tooMany, {{"a", 1}, {"b", 2}}), E_FAIL, load.c_str()},
        {"record cut short", LibBytes(HeaderSpec{}, {{"a", 1}, {"b", 2}}).substr(0, 1176 + 300), E_FAIL, load.c_str()},
        {"count of 0x40000000", LibBytes(huge, {{"a", 1}}), E_OUTOFMEMORY, "Not enough memory!\r\nLoad failed!"},
        {"folder out of the library's folder", LibBytes(escape, {}), E_FAIL, load.c_str()},
    };
    // The cut cases end inside different parts: 1000 bytes stop within the header, which would
    // reach to 1176, and 1176 + 300 bytes stop within the second record, since 300 = 196 + 104.
    for (const Case& c : cases) {
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
        const std::string target = P("bad.lib");
        std::remove(target.c_str());
        // The missing file and the empty file both have no bytes, so the label decides which of
        // them is left off the disk.
        if (std::string(c.what) != "missing file") WriteFile(target, c.bytes);
        boxes.Clear();
        EXPECT_EQ(lib.Load(target.c_str(), 1), c.hr) << c.what;
        std::string text = c.text;
        // The memory error names no file, so its text has no placeholder to fill.
        size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, I("bad.lib"));
        ExpectOneError(boxes, text);
        EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str()) << c.what;
        EXPECT_STREQ(lib.GetLibPath(), dir.Internal().c_str()) << c.what;
        EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str()) << c.what;
        EXPECT_EQ(lib.GetNumber(), 3u) << c.what;
        EXPECT_EQ(lib.IsLoaded(), 1) << c.what;
        EXPECT_STREQ(lib.GetItemNameByIndex(0), "Sword.dds") << c.what;
    }
}

// The count in the header decides how much is read: one record ends at 1176 + 196 = 1372, and what
// follows is no reason to refuse the file. Too few bytes are an error, too many are not.
TEST_F(IndexLibFile, ExtraBytesBehindTheTableAreNotRead)
{
    std::string bytes = LibBytes(HeaderSpec{}, {{"a", 1}}) + "stream data of a derived library";
    WriteFile(P("x.lib"), bytes);
    CVantIndexLib lib;
    EXPECT_EQ(lib.Load(P("x.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.GetNumber(), 1u);
}

TEST_F(IndexLibFile, ReloadKeepsTheResourcePathAndClosesTheHeldFile)
{
    HeaderSpec h;
    h.folder = "pak\\";
    WriteFile(P("p.pak"), PackedBytes(h, {{"a.bin", 1}}, {"xyz"}));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("p.pak").c_str(), 1), S_OK);
    // Opens the data file and keeps it open, so that the reload has something to close.
    ASSERT_EQ(lib.PrepareReadDataFromFile(), S_OK);
    EXPECT_EQ(lib.IsDataFilePrepared(), 1);
    ASSERT_EQ(lib.Reload(1), S_OK);
    EXPECT_EQ(lib.IsDataFilePrepared(), 0);
    EXPECT_STREQ(lib.GetResPath(), I("pak\\").c_str());
    // A failed reload leaves the library as it was.
    WriteFile(P("p.pak"), "short");
    // Five bytes are too few for a header, so the reload fails; the single item read before must
    // still be there.
    EXPECT_EQ(lib.Reload(1), E_FAIL);
    EXPECT_EQ(lib.GetNumber(), 1u);
    EXPECT_EQ(lib.IsLoaded(), 1);
}

// Checks two things Save adds to the header on its way to disk: the custom flags passed by pointer
// and the backslash missing from the folder name. Both must show in memory as well as in the file.
TEST_F(IndexLibFile, SaveStoresCustomFlagsAndCompletesTheFolderName)
{
    HeaderSpec h;
    h.folder = "ab";
    WriteFile(P("c.lib"), LibBytes(h, {}));
    OpenLib lib;
    ASSERT_EQ(lib.Load(P("c.lib").c_str(), 1), S_OK);
    // Load has already made "ab" into "ab\"; the name set here lacks its backslash again, and only
    // Save can complete it.
    std::strcpy(lib.m_LibHeader.m_szFolder, "cd");  // the host may set it
    DWORD custom = 0x80;
    // A null path saves to the file the library was loaded from. A null pointer in place of
    // &custom would leave the flags as they are.
    ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, &custom, 1), S_OK);
    EXPECT_EQ(lib.GetLibHeader()->m_dwCustomFlags, 0x80u);
    EXPECT_STREQ(lib.GetFolder(), "cd\\");
    const std::string bytes = ReadFile(P("c.lib"));
    EXPECT_EQ(GetU32(bytes, 16 + 140), 0x80u);
    // The length 4 is given because the text contains a zero byte, where a plain C string would
    // end. The comparison thus includes the terminator behind the backslash.
    EXPECT_EQ(bytes.substr(16 + 8, 4), std::string("cd\\\0", 4));
}

// Sorting orders the records by ID, and sizes and offsets are then taken from the item files. The
// 99s are stale values that must not survive.
TEST_F(IndexLibFile, SaveSortsAndMeasuresTheItems)
{
    HeaderSpec h;
    h.folder = "items\\";
    h.flags = 0;
    WriteFile(P("s.lib"), LibBytes(h, {{"A.bin", 5, 99, 99}, {"B.bin", 2, 99, 99}, {"gone.bin", 3, 99, 99}}));
    ASSERT_TRUE(Plat_CreateDirectory(P("items").c_str()));
    WriteFile(P("items/A.bin"), std::string(10, 'a'));
    WriteFile(P("items/B.bin"), std::string(20, 'b'));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("s.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.IsSorted(), 0);
    // The IDs 5, 2, 3 become 2, 3, 5. Data begins at 1160 + 3 * 196 = 1748: B.bin has 20 bytes
    // there, gone.bin has no file and gets size 0 at 1768, and A.bin follows at the same 1768. A
    // missing item file does not make Save fail.
    ASSERT_EQ(lib.Save(nullptr, nullptr, 1, 0, nullptr, 1), S_OK);
    EXPECT_EQ(lib.IsSorted(), 1);
    EXPECT_EQ(lib.IsDirty(), 0);
    HeaderSpec sorted = h;
    // Save sets the sorted flag itself, which the file did not have before.
    sorted.flags = 0x2;
    EXPECT_EQ(ReadFile(P("s.lib")),
              LibBytes(sorted, {{"B.bin", 2, 20, 1748}, {"gone.bin", 3, 0, 1768}, {"A.bin", 5, 10, 1768}}));

    // Update without sorting keeps the order and measures again.
    WriteFile(P("items/A.bin"), std::string(3, 'a'));
    ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 1, nullptr, 1), S_OK);
    EXPECT_EQ(lib.GetItem(5)->m_dwSize, 3u);
}

// Two kinds of refusal: a library that is not loaded or is packed is turned down without a
// message, while a target that cannot be opened is reported in a box.
TEST_F(IndexLibFile, SaveRefusals)
{
    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.Save(P("u.lib").c_str(), nullptr, 1, 0, nullptr, 1), E_FAIL);
    EXPECT_EQ(unloaded.SaveAsStreamLib(), E_FAIL);
    EXPECT_EQ(unloaded.SaveAsUnstreamLib(), E_FAIL);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(FileExists(P("u.lib")));

    WriteFile(P("p.pak"), PackedBytes(HeaderSpec{}, {{"a", 1}}, {"x"}));
    CVantIndexLib packed;
    ASSERT_EQ(packed.Load(P("p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(packed.Save(nullptr, nullptr, 1, 0, nullptr, 1), E_FAIL);
    EXPECT_EQ(packed.SaveAsStreamLib(), E_FAIL);
    EXPECT_EQ(packed.IsStreamLib(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());

    const std::string bytes = WriteThreeItemLib();
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.Save(P("no/such/dir.lib").c_str(), nullptr, 1, 0, nullptr, 1), E_FAIL);
    ExpectOneError(boxes, "Cannot open " + I("no\\such\\dir.lib") + " to wirte!\r\nSave failed!");
    // A successful Save takes over the new pathname; a failed one must not, or the next Save with
    // a null path would go to the wrong place.
    EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str());
    EXPECT_EQ(ReadFile(P("items.lib")), bytes);
}

// A target that is a folder cannot be opened for writing, whether its name
// ends with a separator or not: the "Cannot open" error, the library keeps
// its pathname, and nothing is left inside the folder.
TEST_F(IndexLibFile, SaveOntoAFolderCannotOpenIt)
{
    const std::string bytes = WriteThreeItemLib();
    ASSERT_TRUE(Plat_CreateDirectory(P("folder.lib").c_str()));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    struct Case {
        const char* target;
        const char* shown;
    } cases[] = {{"folder.lib", "folder.lib"}, {"folder.lib/", "folder.lib\\"}};
    for (const Case& c : cases) {
        boxes.Clear();
        EXPECT_EQ(lib.Save(P(c.target).c_str(), nullptr, 1, 0, nullptr, 1), E_FAIL) << c.target;
        ExpectOneError(boxes, "Cannot open " + I(c.shown) + " to wirte!\r\nSave failed!");
        EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str());
        EXPECT_TRUE(ListDir(P("folder.lib")).empty()) << c.target;
    }
    EXPECT_EQ(ReadFile(P("items.lib")), bytes);
}

TEST_F(IndexLibFile, AFailedSaveLeavesTheOldFileAsItWas)
{
    const std::string bytes = WriteThreeItemLib();

    // A null entry half-way through the table.
    {
        OpenLib lib;
        ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
        // Item 0 is valid and item 1 is not, so the failure comes when part of the table has been
        // passed. The pointer is kept to be put back before the library is destroyed.
        SVantIdxLibItem* keep = lib.m_apItems[1];
        lib.m_apItems[1] = nullptr;
        boxes.Clear();
        EXPECT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), E_FAIL);
        ExpectOneError(boxes, "Error: m_apItems[1] == NULL!\r\nSave failed!");
        lib.m_apItems[1] = keep;
        EXPECT_EQ(ReadFile(P("items.lib")), bytes);
        // Any temporary file would show in this list. WriteThreeItemLib writes only the library,
        // so there is no item folder either.
        EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"items.lib"});
    }
}

TEST_F(IndexLibFile, AWriteErrorInASaveLeavesTheOldFileAsItWas)
{
    const std::string bytes = WriteThreeItemLib();

    // A write error half-way: the file system takes no more than 2000 bytes.
    {
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
        // Load leaves the library not dirty, so the mark is set by hand to show that a failed Save
        // does not clear it.
        lib.Dirty(1);
        boxes.Clear();
        {
            // The whole library takes 1764 bytes. With a limit of 1500 the header and the first
            // record fit, up to 1372, and writing breaks off in the second, which would end at
            // 1568. The inner block lifts the limit before the checks.
            FileSizeLimit limit(1500);
            VANT_SKIP_UNLESS(limit.Reason());
            EXPECT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), E_FAIL);
        }
        ExpectOneError(boxes, "Cannot save data to " + I("items.lib") + " !\r\nSave failed!");
        EXPECT_EQ(lib.IsDirty(), 1);
        EXPECT_EQ(ReadFile(P("items.lib")), bytes);
        EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"items.lib"});
    }
}

// The custom flags of the library file at path, or ~0 when it does not load.
DWORD CustomFlagsOf(const std::string& path)
{
    CVantIndexLib lib;
    return lib.Load(path.c_str(), 1) == S_OK ? lib.GetLibHeader()->m_dwCustomFlags : ~DWORD(0);
}

// Saving over a library file keeps what the user had around it.
TEST_F(IndexLibFile, SavingKeepsTheFilesPermissions)
{
    WriteThreeItemLib();
    VANT_SKIP_UNLESS(SetMode(P("items.lib"), 0600));
    DWORD flags = 0x77;
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, &flags, 1), S_OK);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(P("items.lib")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(CustomFlagsOf(P("items.lib")), 0x77u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IndexLibFile, SavingThroughALinkReplacesTheLibraryItLeadsTo)
{
    WriteThreeItemLib();
    // The link's target is relative and is resolved from the link's own folder, where items.lib
    // lies.
    VANT_SKIP_UNLESS(MakeSymlink("items.lib", P("link.lib")));
    DWORD flags = 0x78;
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("link.lib").c_str(), 1), S_OK);
    ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, &flags, 1), S_OK);
    // symlink_status looks at the link itself without following it. Had Save put a regular file in
    // the link's place, this check would fail and items.lib would still have its old flags.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(P("link.lib"))));
    EXPECT_EQ(CustomFlagsOf(P("items.lib")), 0x78u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IndexLibFile, SavingALibraryTheUserMayNotWriteIsRefused)
{
    WriteThreeItemLib();
    // A privileged user may write a read-only file, so the refusal can only be seen without those
    // rights.
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        VANT_SKIP_UNLESS(MakeReadOnly(P("items.lib")));
        const std::string bytes = ReadFile(P("items.lib"));
        DWORD flags = 0x79;
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
        boxes.Clear();
        EXPECT_EQ(lib.Save(nullptr, nullptr, 0, 0, &flags, 1), E_FAIL);
        ExpectOneError(boxes, "Cannot open " + I("items.lib") + " to wirte!\r\nSave failed!");
        // The refusal must come before anything is changed; the flags 0x79 may not reach the file.
        EXPECT_EQ(ReadFile(P("items.lib")), bytes);
        ASSERT_EQ(MakeWritable(P("items.lib")), "");
    });
}

// In such a folder no file can be created or renamed, so writing a temporary and swapping it in is
// impossible. Save has to fall back on writing into the existing file, which is still writable.
TEST_F(IndexLibFile, SavingAWritableLibraryInAReadOnlyFolderWritesItInPlace)
{
    WriteThreeItemLib();
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        CVantIndexLib lib;
        ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
        // Comes after the load, and is undone before the checks so that the folder is back to
        // normal whatever they find.
        VANT_SKIP_UNLESS(MakeReadOnlyFolder(dir.Path()));
        DWORD flags = 0x79;
        boxes.Clear();
        EXPECT_EQ(lib.Save(nullptr, nullptr, 0, 0, &flags, 1), S_OK);
        ASSERT_EQ(MakeWritableFolder(dir.Path()), "");
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(CustomFlagsOf(P("items.lib")), 0x79u);
    });
}

// Names up to the system's limit (on a name, or on Windows on the whole
// path) are libraries like any other.
TEST_F(IndexLibFile, NewTakesLongNames)
{
    // P(".lib") counts the folder and the extension, so the rest is what the name may use. If the
    // longest path were 259 and that part 60, the name would get 199 letters; otherwise 246 plus
    // ".lib" makes 250 characters, which leaves little room for a temporary file's longer name.
    const std::string name = std::string(std::min<size_t>(246, LongestPath() - P(".lib").size()), 'n') + ".lib";
    CVantIndexLib lib;
    ASSERT_EQ(lib.New(P(name).c_str()), S_OK);
    EXPECT_EQ(ReadFile(P(name)).size(), 1176u);
    EXPECT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u);  // the library and its folder: no temporary left
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The file system takes no more than 500 bytes: the empty library is not
// written, and the file New made is gone again.
TEST_F(IndexLibFile, AFailedNewLeavesNothingBehind)
{
    CVantIndexLib failed;
    {
        // 500 bytes are fewer than the 1176 of an empty library, so New can open the file but
        // fails inside the header.
        FileSizeLimit limit(500);
        VANT_SKIP_UNLESS(limit.Reason());
        EXPECT_EQ(failed.New(P("small.lib").c_str()), E_FAIL);
    }
    EXPECT_FALSE(FileExists(P("small.lib")));
}

// The stream flag is the bit 0x4: the stored flags go from 0x2 to 0x6 and back, and the sorted bit
// stays. Asking for the state the library already has returns S_FALSE, a success code that tells
// that nothing had to change.
TEST_F(IndexLibFile, StreamFlagSavesAndRefusals)
{
    WriteThreeItemLib();
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    EXPECT_EQ(lib.SaveAsUnstreamLib(), S_FALSE);
    ASSERT_EQ(lib.SaveAsStreamLib(), S_OK);
    EXPECT_EQ(lib.IsStreamLib(), 1);
    EXPECT_EQ(GetU32(ReadFile(P("items.lib")), 16 + 136), 0x6u);
    EXPECT_EQ(lib.SaveAsStreamLib(), S_FALSE);
    ASSERT_EQ(lib.SaveAsUnstreamLib(), S_OK);
    EXPECT_EQ(GetU32(ReadFile(P("items.lib")), 16 + 136), 0x2u);
}

TEST_F(IndexLibFile, CleanUpKeepsPathsAndFolder)
{
    WriteThreeItemLib();
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    // Gives the library a share buffer, so that the check after CleanUp can see it released.
    ASSERT_EQ(lib.QueryShareBuffer(10, 2), S_OK);
    lib.CleanUp();
    EXPECT_EQ(lib.IsLoaded(), 0);
    // CleanUp marks the library as dirty although it is no longer loaded; a new library, in
    // contrast, starts with both at 0.
    EXPECT_EQ(lib.IsDirty(), 1);
    EXPECT_EQ(lib.GetNumber(), 0u);
    EXPECT_EQ(lib.IsHaveItemDataShareBuffer(), 0);
    EXPECT_STREQ(lib.GetFolder(), "items\\");
    EXPECT_STREQ(lib.GetResPath(), I("items\\").c_str());
    EXPECT_STREQ(lib.GetLibPathname(), I("items.lib").c_str());
    // With no items left even index 0 is out of range, and the answer is null.
    EXPECT_EQ(lib.GetItemByIndex(0), nullptr);
    lib.CleanUp();  // twice is harmless
}

TEST_F(IndexLibFile, ConstructedLibraryIsEmpty)
{
    CVantIndexLib lib;
    EXPECT_EQ(lib.IsLoaded(), 0);
    EXPECT_EQ(lib.IsDirty(), 0);
    EXPECT_EQ(lib.GetNumber(), 0u);
    EXPECT_EQ(lib.IsSorted(), 1);
    EXPECT_STREQ(lib.GetLibPathname(), "");
    EXPECT_STREQ(lib.GetResPath(), "");
    EXPECT_EQ(lib.IsDataInMem(), 0);
    EXPECT_EQ(lib.IsDataFilePrepared(), 0);
    // Continuing a search that was never begun finds nothing.
    EXPECT_EQ(lib.FindNextIndexByItemNameEx(), VANT_NONE);
    // The item table holds pointers, and a memberwise copy would share them between two libraries,
    // so copying has to be ruled out at compile time.
    EXPECT_FALSE(std::is_copy_constructible<CVantIndexLib>::value);
    EXPECT_FALSE(std::is_copy_assignable<CVantIndexLib>::value);
}

TEST_F(IndexLibFile, SaveWritesTheIdHeaderBesideWhenAsked)
{
    WriteThreeItemLib();
    ASSERT_TRUE(Plat_CreateDirectory(P("inc").c_str()));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load(P("items.lib").c_str(), 1), S_OK);
    ASSERT_EQ(lib.Save(nullptr, (dir / "inc").c_str(), 0, 0, nullptr, 1), S_OK);
    // The header's name is the library's full file name with ".h" behind it, extension included.
    EXPECT_TRUE(FileExists(P("inc/items.lib.h")));
    // A header folder that does not exist does not change Save's result.
    boxes.Clear();
    EXPECT_EQ(lib.Save(nullptr, (dir / "none").c_str(), 0, 0, nullptr, 1), S_OK);
}

// A library given by a bare file name lies in the current folder.
class IndexLibBareName : public InTempDir {};

// With no separator in the name the library path is empty and the resource path stays relative,
// "items\". Both therefore depend on the current folder, which has to be m_dir while the test
// runs.
TEST_F(IndexLibBareName, ResourcesAreFoundBesideIt)
{
    MessageBoxCapture boxes;
    HeaderSpec h;
    h.folder = "items\\";
    WriteFile(m_dir / "items.lib", LibBytes(h, {{"a.bin", 1}}));
    ASSERT_TRUE(Plat_CreateDirectory((m_dir / "items").c_str()));
    WriteFile(m_dir / "items/a.bin", "data");
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load("items.lib", 1), S_OK);
    EXPECT_STREQ(lib.GetLibPath(), "");
    EXPECT_STREQ(lib.GetResPath(), "items\\");
    unsigned char* p = lib.QueryItemDataToShareBuffer(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "data");
    // The second bare name goes through Save, the third through New; both files must land in the
    // current folder as well.
    ASSERT_EQ(lib.Save("copy.lib", nullptr, 0, 0, nullptr, 1), S_OK);
    EXPECT_TRUE(FileExists(m_dir / "copy.lib"));
    CVantIndexLib fresh;
    ASSERT_EQ(fresh.New("new.lib"), S_OK);
    // Derived from the new library's own name, as with a full path: "new.lib" gives "new\".
    EXPECT_STREQ(fresh.GetResPath(), "new\\");
    EXPECT_TRUE(Plat_IsDirectory((m_dir / "new").c_str()));
    EXPECT_TRUE(boxes.Boxes().empty());
}
