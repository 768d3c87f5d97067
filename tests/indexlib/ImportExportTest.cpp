// Import, Export and ExportAll: the table edits, the copies, the questions
// and what each answer does, and names that must not become paths.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibTestUtil.h"
#include "indexlib/VantIndexLib.h"
#include "platform/VantPlatform.h"
#include "support/VantTestSupport.h"

namespace {

using idxlib_test::HeaderSpec;
using idxlib_test::ItemSpec;
using idxlib_test::OpenLib;
using vant_test::FileExists;
using vant_test::ListDir;
using vant_test::MessageBoxCapture;
using vant_test::ReadFile;
using vant_test::TempDir;
using idxlib_pack_test::MakeFolder;
using idxlib_pack_test::Put;

constexpr unsigned kYesNo = 0x4;

// A new, empty library dir/lib/items.lib with its folder dir/lib/items/.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeFolder(m_dir / "lib");
        ASSERT_EQ(m_lib.New((m_dir / "lib/items.lib").c_str()), S_OK);
    }
    std::string Res(const std::string& name) const { return m_dir / ("lib/items/" + name); }
    std::string Src(const std::string& name, const std::string& bytes)
    {
        Put(m_dir / ("src/" + name), bytes);
        return m_dir / ("src/" + name);
    }

    TempDir m_dir;
    MessageBoxCapture m_boxes{VANT_IDNO};
    OpenLib m_lib;
};

TEST_F(ImportTest, NewFileAppendsAnItemAndCopiesIt)
{
    ASSERT_EQ(m_lib.Import(7, Src("Sword.dds", "0123456789").c_str()), S_OK);
    ASSERT_EQ(m_lib.GetNumber(), 1u);
    const SVantIdxLibItem* item = m_lib.GetItemByIndex(0);
    EXPECT_STREQ(item->GetConstFileName(), "Sword.dds");
    EXPECT_EQ(item->m_dwID, 7u);
    EXPECT_EQ(item->m_dwSize, 10u);
    EXPECT_EQ(item->m_dwOffset, 0u);
    EXPECT_EQ(ReadFile(Res("Sword.dds")), "0123456789");
    EXPECT_TRUE(m_lib.IsDirty());
    EXPECT_TRUE(m_lib.IsSorted());  // one item stays sorted

    ASSERT_EQ(m_lib.Import(3, Src("shield.dds", "abc").c_str()), S_OK);
    EXPECT_EQ(m_lib.GetNumber(), 2u);
    EXPECT_FALSE(m_lib.IsSorted());
    EXPECT_EQ(m_lib.GetItemByIndex(0), item);  // existing items survive the new table
    EXPECT_STREQ(m_lib.GetItemNameByIndex(1), "shield.dds");
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // The library saved and loaded again holds both, in import order.
    ASSERT_EQ(m_lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    CVantIndexLib back;
    ASSERT_EQ(back.Load((m_dir / "lib/items.lib").c_str(), 1), S_OK);
    EXPECT_EQ(back.GetItemID(0), 7u);
    EXPECT_EQ(back.GetItemID(1), 3u);
}

TEST_F(ImportTest, RefusedImportsChangeNothing)
{
    ASSERT_EQ(m_lib.Import(1, Src("a.txt", "a").c_str()), S_OK);
    struct Case {
        const char* what;
        DWORD id;
        std::string path;
    } cases[] = {
        {"ID in use", 1, Src("b.txt", "b")},
        {"pathname of 128 characters", 2, std::string(m_dir / "src/") + std::string(128 - (m_dir / "src/").size(), 'x')},
        {"no file name", 2, m_dir / "src/"},
        {"parent folder", 2, m_dir / "src/.."},
        {"this folder", 2, m_dir / "src/."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_lib.Import(c.id, c.path.c_str()), E_FAIL) << c.what;
        EXPECT_EQ(m_lib.GetNumber(), 1u) << c.what;
    }
    EXPECT_EQ(m_lib.Import(2, nullptr), E_FAIL);
    EXPECT_EQ(ListDir(m_dir / "lib/items"), std::vector<std::string>{"a.txt"});

    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.Import(0, Src("c.txt", "c").c_str()), E_FAIL);
}

TEST_F(ImportTest, PackedLibraryRefusesImport)
{
    ASSERT_EQ(m_lib.Import(1, Src("a.txt", "a").c_str()), S_OK);
    ASSERT_EQ(m_lib.Save(nullptr, nullptr, 1, 0, nullptr, 1), S_OK);
    ASSERT_EQ(CVantIndexLib::Pack((m_dir / "lib/items.lib").c_str(), (m_dir / "lib/p.pak").c_str(), 1), S_OK);
    CVantIndexLib packed;
    ASSERT_EQ(packed.Load((m_dir / "lib/p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(packed.Import(2, Src("b.txt", "b").c_str()), E_FAIL);
    DWORD id = 99;
    EXPECT_EQ(packed.Import(Src("b.txt", "b").c_str(), &id), E_FAIL);
    EXPECT_EQ(packed.Export(1, (m_dir / "out.txt").c_str()), 0);
    EXPECT_EQ(packed.ExportAll(m_dir.Path().c_str()), 0u);
}

// Importing a name that is an item already, in any letter case, replaces
// that item's own file after the question; only Yes lets the copy happen.
TEST_F(ImportTest, SameNameInOtherCaseReplacesTheItemsOwnFile)
{
    ASSERT_EQ(m_lib.Import(4, Src("Sword.dds", "old").c_str()), S_OK);
    const std::string upper = Src("SWORD.DDS", "new bytes");
    for (int answer : {VANT_IDNO, VANT_IDYES}) {
        m_boxes.Clear();
        m_boxes.Answer(answer);
        ASSERT_EQ(m_lib.Import(9, upper.c_str()), S_OK);
        EXPECT_EQ(m_lib.GetNumber(), 1u);
        EXPECT_EQ(m_lib.GetItemID(0), 4u);  // the ID argument is not used
        EXPECT_STREQ(m_lib.GetItemNameByIndex(0), "Sword.dds");
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        const vant_test::BoxRecord& box = m_boxes.Boxes()[0];
        EXPECT_EQ(box.caption, "?");
        EXPECT_EQ(box.style, kYesNo);
        EXPECT_EQ(box.text, "Sword.dds is existent in " + std::string(m_lib.GetResPath()) +
                                ", do you want to replease it?");
        EXPECT_EQ(ReadFile(Res("Sword.dds")), answer == VANT_IDYES ? "new bytes" : "old");
        EXPECT_EQ(ListDir(m_dir / "lib/items"), std::vector<std::string>{"Sword.dds"});
    }
}

TEST_F(ImportTest, ExistingFileOfANewItemIsAskedAbout)
{
    Put(Res("loose.txt"), "was here");
    m_boxes.Answer(VANT_IDNO);
    ASSERT_EQ(m_lib.Import(0, Src("loose.txt", "imported").c_str()), S_OK);
    EXPECT_EQ(m_lib.GetNumber(), 1u);  // the item is added whatever the answer
    EXPECT_EQ(ReadFile(Res("loose.txt")), "was here");
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "?");
}

TEST_F(ImportTest, OwnFileFromTheResourceFolderIsNotCopied)
{
    ASSERT_EQ(m_lib.Import(1, Src("a.txt", "a").c_str()), S_OK);
    m_boxes.Clear();
    ASSERT_EQ(m_lib.Import(5, Res("a.txt").c_str()), S_OK);
    EXPECT_EQ(m_lib.GetNumber(), 1u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(ReadFile(Res("a.txt")), "a");

    // A file put into the folder by hand becomes an item without a copy.
    Put(Res("b.txt"), "bee");
    ASSERT_EQ(m_lib.Import(2, Res("b.txt").c_str()), S_OK);
    EXPECT_EQ(m_lib.GetItem(2)->m_dwSize, 3u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ImportTest, FailedCopyWarnsAndKeepsTheItem)
{
    const std::string missing = m_dir / "src/missing.bin";
    ASSERT_EQ(m_lib.Import(3, missing.c_str()), S_OK);
    ASSERT_EQ(m_lib.GetNumber(), 1u);
    EXPECT_EQ(m_lib.GetItemByIndex(0)->m_dwSize, 0u);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const vant_test::BoxRecord& box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "Warning!");
    EXPECT_EQ(box.style, 0u);
    std::string shown = missing;
    for (char& c : shown) c = c == '/' ? '\\' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(box.text.rfind("Copy " + shown + " to ", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(" filed!\nLastError = "), std::string::npos);
    EXPECT_FALSE(FileExists(Res("missing.bin")));
}

TEST_F(ImportTest, AutomaticIdsTakeTheSmallestFreeOne)
{
    for (DWORD id : {0u, 1u, 3u}) ASSERT_EQ(m_lib.Import(id, Src("f" + std::to_string(id), "x").c_str()), S_OK);
    DWORD got = 77;
    ASSERT_EQ(m_lib.Import(Src("g", "y").c_str(), &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(m_lib.GetItemName(2), std::string("g"));
    ASSERT_EQ(m_lib.Import(Src("h", "z").c_str(), nullptr), S_OK);
    EXPECT_EQ(m_lib.GetItemName(4), std::string("h"));
    // An existing name keeps its own ID; the ID handed out is still stored.
    m_boxes.Answer(VANT_IDNO);
    ASSERT_EQ(m_lib.Import(Src("G", "again").c_str(), &got), S_OK);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(m_lib.GetNumber(), 5u);
}

TEST_F(ImportTest, HostPathsWithSlashesAndBackslashesAgree)
{
    std::string src = Src("slash.txt", "s");
    std::string internal = src;
    for (char& c : internal)
        if (c == '/') c = '\\';
    ASSERT_EQ(m_lib.Import(1, internal.c_str()), S_OK);
    EXPECT_EQ(ReadFile(Res("slash.txt")), "s");
}

// ---------------------------------------------------------------- export
class ExportTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ASSERT_EQ(m_lib.Import(2, Src("a.txt", "alpha").c_str()), S_OK);
        ASSERT_EQ(m_lib.Import(8, Src("b.txt", "bravo").c_str()), S_OK);
        m_boxes.Clear();
    }
};

TEST_F(ExportTest, CopiesTheItemsFile)
{
    EXPECT_EQ(m_lib.Export(8, (m_dir / "out.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(m_dir / "out.txt"), "bravo");
    EXPECT_EQ(m_lib.Export(5, (m_dir / "none.txt").c_str()), 0);  // no such ID
    EXPECT_FALSE(FileExists(m_dir / "none.txt"));
    EXPECT_EQ(m_lib.Export(2, (m_dir / "no/folder/x.txt").c_str()), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ExportTest, OwnFileIsRefusedWithANotice)
{
    std::string own = Res("a.txt");
    for (char& c : own) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The comparison ignores letter case, as on Windows.
    EXPECT_EQ(m_lib.Export(2, own.c_str()), 0);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Warning!");
    EXPECT_EQ(m_boxes.Boxes()[0].style, 0u);
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              "Destination file path name is sameple with lib file!\nNothing will be copied!");
    EXPECT_EQ(ReadFile(Res("a.txt")), "alpha");
}

TEST_F(ExportTest, ExistingDestinationNeedsYes)
{
    Put(m_dir / "out.txt", "keep me");
    for (int answer : {VANT_IDNO, 0, VANT_IDYES}) {
        m_boxes.Clear();
        m_boxes.Answer(answer);
        EXPECT_EQ(m_lib.Export(2, (m_dir / "out.txt").c_str()), answer == VANT_IDYES ? 1 : 0);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].caption, "Warning!");
        EXPECT_EQ(m_boxes.Boxes()[0].style, kYesNo);
        EXPECT_EQ(m_boxes.Boxes()[0].text, "Destination file is existent, do you want to replease it?");
        EXPECT_EQ(ReadFile(m_dir / "out.txt"), answer == VANT_IDYES ? "alpha" : "keep me");
    }
}

TEST_F(ExportTest, ExportAllCopiesEveryItemIntoAnExistingFolder)
{
    Put(m_dir / "out/a.txt", "replaced without asking");
    EXPECT_EQ(m_lib.ExportAll((m_dir / "out").c_str()), 2u);  // no trailing separator
    EXPECT_EQ(ReadFile(m_dir / "out/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(m_dir / "out/b.txt"), "bravo");
    EXPECT_TRUE(m_boxes.Boxes().empty());

    EXPECT_EQ(m_lib.ExportAll((m_dir / "missing").c_str()), 0u);  // the folder is not created
    EXPECT_FALSE(FileExists(m_dir / "missing/a.txt"));
    EXPECT_EQ(m_lib.ExportAll(""), 0u);
    EXPECT_EQ(m_lib.ExportAll(nullptr), 0u);
    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.ExportAll((m_dir / "out").c_str()), 0u);
    EXPECT_EQ(unloaded.Export(2, (m_dir / "x").c_str()), 0);
}

// Item names from a library file that would lead out of the resource folder
// are never used as paths, on either side of a copy.
TEST(ExportHostile, NamesThatLeaveTheFolderAreNotCopied)
{
    TempDir dir;
    MessageBoxCapture boxes;
    Put(dir / "secret.txt", "secret");
    Put(dir / "lib/res/ok.txt", "ok");
    MakeFolder(dir / "out");
    HeaderSpec h;
    h.folder = "res\\";
    std::vector<ItemSpec> items = {{"..\\secret.txt", 1, 0, 0, ""}, {"../secret.txt", 2, 0, 0, ""},
                                   {"..", 3, 0, 0, ""},           {"ok.txt", 4, 0, 0, ""}};
    Put(dir / "lib/evil.lib", idxlib_test::LibBytes(h, items));
    CVantIndexLib lib;
    ASSERT_EQ(lib.Load((dir / "lib/evil.lib").c_str(), 1), S_OK);
    for (DWORD id : {1u, 2u, 3u}) EXPECT_EQ(lib.Export(id, (dir / ("out/e" + std::to_string(id))).c_str()), 0) << id;
    EXPECT_EQ(lib.ExportAll((dir / "out").c_str()), 1u);
    EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"lib", "out", "secret.txt"}));
}

}  // namespace

// ---------------------------------------------------------------- runs of imports
// A run of imports into one library looks names and IDs up in an index;
// whatever else changes the library in between must be seen by the next
// import, exactly as a walk over the table would see it.
class ImportRunTest : public ImportTest {
protected:
    static constexpr DWORD kItems = 80;  // enough for the index to be used
    void SetUp() override
    {
        ImportTest::SetUp();
        for (DWORD i = 0; i < kItems; ++i) {
            DWORD id = VANT_NONE;
            ASSERT_EQ(m_lib.Import(Src("item" + std::to_string(i) + ".bin", "x").c_str(), &id), S_OK);
            ASSERT_EQ(id, i);
        }
    }
    DWORD ImportAuto(const std::string& name, const std::string& bytes = "new")
    {
        DWORD id = VANT_NONE;
        EXPECT_EQ(m_lib.Import(Src(name, bytes).c_str(), &id), S_OK) << name;
        return id;
    }
};

TEST_F(ImportRunTest, EditsBetweenImportsAreSeen)
{
    struct Case {
        const char* what;
        std::function<void(OpenLib&)> edit;
        std::string name;   // imported next, automatic ID
        DWORD newItems;     // items the import adds
        DWORD id;           // the ID it hands out
    } cases[] = {
        {"rename", [](OpenLib& l) { ASSERT_EQ(l.ChangeItemName(7, "Renamed.bin", 0), S_OK); }, "RENAMED.BIN", 0,
         kItems},
        {"rename back", [](OpenLib& l) { ASSERT_EQ(l.ChangeItemName(7, "other.bin", 0), S_OK); }, "item7.bin", 1,
         kItems},
        {"remove", [](OpenLib& l) { ASSERT_EQ(l.Remove(5, 0), S_OK); }, "fresh.bin", 1, 5},
        {"remove then name", [](OpenLib& l) { ASSERT_EQ(l.Remove(6, 0), S_OK); }, "item6.bin", 1, 6},
        {"sort", [](OpenLib& l) { l.Sort(); }, "ITEM3.BIN", 0, kItems},
        {"remove the first", [](OpenLib& l) { ASSERT_EQ(l.RemoveByIndex(0, 0), S_OK); }, "zero.bin", 1, 0},
        {"remove all", [](OpenLib& l) { l.RemoveAll(0); }, "item1.bin", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        m_lib.CleanUp();
        MessageBoxCapture boxes(VANT_IDNO);
        ASSERT_EQ(m_lib.New((m_dir / "lib/items.lib").c_str()), S_OK);
        for (DWORD i = 0; i < kItems; ++i) ImportAuto("item" + std::to_string(i) + ".bin", "x");
        c.edit(m_lib);
        const DWORD before = m_lib.GetNumber();
        EXPECT_EQ(ImportAuto(c.name), c.id);
        EXPECT_EQ(m_lib.GetNumber(), before + c.newItems);
        // An item of that name exists once, whatever the letter case.
        DWORD named = 0;
        for (DWORD i = 0; i < m_lib.GetNumber(); ++i) {
            std::string a = m_lib.GetItemNameByIndex(i), b = c.name;
            for (char& ch : a) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            for (char& ch : b) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            named += a == b;
        }
        EXPECT_EQ(named, 1u);
    }
}

TEST_F(ImportRunTest, AnotherLibraryInTheSamePlaceIsNotTakenForTheFirst)
{
    // A second library with the same number of items and other names, in
    // an object built where the first one was.
    Put(m_dir / "two/.keep", "");
    {
        CVantIndexLib two;
        ASSERT_EQ(two.New((m_dir / "two/two.lib").c_str()), S_OK);
        for (DWORD i = 0; i < kItems; ++i) {
            DWORD id = 0;
            ASSERT_EQ(two.Import(Src("other" + std::to_string(i) + ".bin", "y").c_str(), &id), S_OK);
        }
        ASSERT_EQ(two.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    }
    ASSERT_EQ(m_lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    std::optional<OpenLib> lib;
    lib.emplace();
    ASSERT_EQ(lib->Load((m_dir / "lib/items.lib").c_str(), 1), S_OK);
    DWORD id = 0;
    ASSERT_EQ(lib->Import(Src("a.bin", "a").c_str(), &id), S_OK);
    ASSERT_EQ(lib->Import(Src("b.bin", "b").c_str(), &id), S_OK);
    lib.reset();
    lib.emplace();
    ASSERT_EQ(lib->Load((m_dir / "two/two.lib").c_str(), 1), S_OK);
    lib->Dirty(1);
    ASSERT_EQ(lib->Import(Src("OTHER3.BIN", "z").c_str(), &id), S_OK);
    EXPECT_EQ(lib->GetNumber(), kItems);  // found, not added
    ASSERT_EQ(lib->Import(Src("a.bin", "a").c_str(), &id), S_OK);
    EXPECT_EQ(id, kItems);
    EXPECT_EQ(lib->GetNumber(), kItems + 1);

    // Imports into two libraries in turn each see their own table.
    CVantIndexLib& first = m_lib;
    for (int round = 0; round < 3; ++round) {
        std::string n = "turn" + std::to_string(round) + ".bin";
        ASSERT_EQ(first.Import(Src(n, "1").c_str(), &id), S_OK);
        EXPECT_STREQ(first.GetItemName(id), n.c_str());
        ASSERT_EQ(lib->Import(Src(n, "2").c_str(), &id), S_OK);
        EXPECT_STREQ(lib->GetItemName(id), n.c_str());
    }
}

// Imports grow the table with room to spare; a reload, a removal or a clean-up
// installs a table of its own, and the imports after it must not take the
// room of the old one for theirs.
TEST_F(ImportRunTest, TableWithRoomIsNeverTakenForAnotherTable)
{
    ASSERT_EQ(m_lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    ASSERT_EQ(m_lib.Reload(1), S_OK);  // exactly kItems entries now
    for (DWORD i = 0; i < 50; ++i) EXPECT_EQ(ImportAuto("more" + std::to_string(i) + ".bin"), kItems + i);
    ASSERT_EQ(m_lib.RemoveByIndex(0, 0), S_OK);
    EXPECT_EQ(ImportAuto("again.bin"), 0u);
    ASSERT_EQ(m_lib.GetNumber(), kItems + 50);
    // Every entry holds its own item: the removed first one left, the
    // others in import order, the last import at the end.
    for (DWORD i = 0; i + 1 < m_lib.GetNumber(); ++i) {
        const SVantIdxLibItem* item = m_lib.GetItemByIndex(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->m_dwID, i + 1) << i;
    }
    EXPECT_STREQ(m_lib.GetItemNameByIndex(m_lib.GetNumber() - 1), "again.bin");
}
