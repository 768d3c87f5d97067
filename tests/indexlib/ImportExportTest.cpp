// Import, Export and ExportAll: the table edits, the copies, the questions
// and what each answer does, and names that must not become paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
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
// A run of imports into one library, one by one or in one ImportFiles call:
// whatever else changes the library in between must be seen by the next
// import, exactly as a walk over the table would see it.
class ImportRunTest : public ImportTest {
protected:
    static constexpr DWORD kItems = 80;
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
    // The run and the import after the edit through Import, or each through
    // one ImportFiles call.
    for (bool batch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (batch ? ", ImportFiles" : ", Import"));
            TearDown();
            m_lib.CleanUp();
            MessageBoxCapture boxes(VANT_IDNO);
            ASSERT_EQ(m_lib.New((m_dir / "lib/items.lib").c_str()), S_OK);
            std::vector<std::string> run;
            for (DWORD i = 0; i < kItems; ++i) run.push_back(Src("item" + std::to_string(i) + ".bin", "x"));
            if (batch) {
                std::vector<const char*> files;
                for (const std::string& f : run) files.push_back(f.c_str());
                ASSERT_EQ(m_lib.ImportFiles(files.data(), kItems, VANT_NONE), S_OK);
            } else {
                for (DWORD i = 0; i < kItems; ++i) ImportAuto("item" + std::to_string(i) + ".bin", "x");
            }
            c.edit(m_lib);
            const DWORD before = m_lib.GetNumber();
            if (batch) {
                const std::string file = Src(c.name, "new");
                const char* files[] = {file.c_str()};
                DWORD id = VANT_NONE;
                EXPECT_EQ(m_lib.ImportFiles(files, 1, VANT_NONE, &id), S_OK);
                EXPECT_EQ(id, c.id);
            } else {
                EXPECT_EQ(ImportAuto(c.name), c.id);
            }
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

// A reload, a removal or a clean-up installs a table of its own, and the
// imports after it must not take room of an older table for theirs.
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

// ---------------------------------------------------------------- direct record edits
// A host may edit records directly, through a pointer it took before a run
// of imports. The import after the edit must answer from the records as
// they are, at any size of table.
namespace {

enum class ImportForm { GivenId, AutoId };

// The ID after the run of imports: items + 3.
constexpr DWORD kNextId = 0xFFFFFFFEu;

struct RecordEdit {
    const char* what;
    std::function<void(SVantIdxLibItem* p0, SVantIdxLibItem* p5, const std::string& res)> edit;
    ImportForm form;
    std::string name;  // the file imported after the edit
    DWORD givenId;     // the ID of the given-ID form
    HRESULT result;
    bool added;        // a new item
    DWORD id;          // the ID of the item of that name afterwards
    DWORD handed;      // the ID the automatic form stores
    const char* asked; // the item named in the question about an existing destination
};

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

void RenameRecordAndFile(SVantIdxLibItem* p5, const std::string& res)
{
    std::strcpy(p5->GetFileName(), "Renamed.bin");
    std::rename((res + "item5.bin").c_str(), (res + "Renamed.bin").c_str());
}

}  // namespace

TEST_F(ImportTest, DirectRecordEditsAreSeenAtAnySize)
{
    using F = ImportForm;
    auto rename = [](SVantIdxLibItem*, SVantIdxLibItem* p5, const std::string& res) { RenameRecordAndFile(p5, res); };
    auto renameRecord = [](SVantIdxLibItem*, SVantIdxLibItem* p5, const std::string&) {
        std::strcpy(p5->GetFileName(), "Renamed.bin");
    };
    auto id1000 = [](SVantIdxLibItem*, SVantIdxLibItem* p5, const std::string&) { p5->m_dwID = 1000; };
    auto free0 = [](SVantIdxLibItem* p0, SVantIdxLibItem*, const std::string&) { p0->m_dwID = 5000; };
    const RecordEdit edits[] = {
        // The new name is the item's: the import finds it and asks before
        // replacing its file; the ID argument is not used.
        {"rename", rename, F::GivenId, "RENAMED.BIN", 7000, S_OK, false, 5, 0, "Renamed.bin"},
        {"rename", rename, F::AutoId, "RENAMED.BIN", 0, S_OK, false, 5, kNextId, "Renamed.bin"},
        // The old name is no item's any more; its file is still there.
        {"old name", renameRecord, F::GivenId, "item5.bin", 7000, S_OK, true, 7000, 0, "item5.bin"},
        {"ID 1000", id1000, F::GivenId, "new.bin", 1000, E_FAIL, false, VANT_NONE, 0, nullptr},
        {"ID 5 freed", id1000, F::AutoId, "new.bin", 0, S_OK, true, 5, 5, nullptr},
        {"ID 5 freed", id1000, F::GivenId, "new.bin", 5, S_OK, true, 5, 0, nullptr},
        {"ID 0 freed", free0, F::AutoId, "zero.bin", 0, S_OK, true, 0, 0, nullptr},
        {"ID 0 freed", free0, F::GivenId, "zero.bin", 0, S_OK, true, 0, 0, nullptr},
    };
    for (DWORD items : {10u, 200u}) {
        for (const RecordEdit& e : edits) {
            // The run and the import after the edit through Import, or each
            // through one ImportFiles call.
            for (bool batch : {false, true}) {
                SCOPED_TRACE(std::string(e.what) + (e.form == F::AutoId ? ", automatic ID, " : ", given ID, ") +
                             (batch ? "ImportFiles, " : "Import, ") + std::to_string(items) + " items");
                TempDir dir;
                MessageBoxCapture boxes(VANT_IDNO);
                OpenLib lib;
                MakeFolder(dir / "lib");
                ASSERT_EQ(lib.New((dir / "lib/items.lib").c_str()), S_OK);
                auto src = [&](const std::string& name) {
                    Put(dir / ("src/" + name), "bytes of " + name);
                    return dir / ("src/" + name);
                };
                for (DWORD i = 0; i < items; ++i)
                    ASSERT_EQ(lib.Import(i, src("item" + std::to_string(i) + ".bin").c_str()), S_OK);
                SVantIdxLibItem* p0 = lib.GetItem(0);
                SVantIdxLibItem* p5 = lib.GetItem(5);
                ASSERT_TRUE(p0 && p5);
                // A run of imports, then the edit.
                if (batch) {
                    const std::string run[] = {src("run0.bin"), src("run1.bin"), src("run2.bin")};
                    const char* files[] = {run[0].c_str(), run[1].c_str(), run[2].c_str()};
                    DWORD ids[3] = {};
                    ASSERT_EQ(lib.ImportFiles(files, 3, VANT_NONE, ids), S_OK);
                    EXPECT_EQ(ids[2], items + 2);
                } else {
                    for (DWORD i = 0; i < 3; ++i) {
                        DWORD id = 0;
                        ASSERT_EQ(lib.Import(src("run" + std::to_string(i) + ".bin").c_str(), &id), S_OK);
                        ASSERT_EQ(id, items + i);
                    }
                }
                const std::string res = dir / "lib/items/";
                e.edit(p0, p5, res);
                boxes.Clear();

                const DWORD before = lib.GetNumber();
                DWORD handed = VANT_NONE;
                const std::string file = src(e.name);
                HRESULT hr;
                if (batch) {
                    const char* files[] = {file.c_str()};
                    HRESULT each = S_FALSE;
                    hr = lib.ImportFiles(files, 1, e.form == F::GivenId ? e.givenId : VANT_NONE, &handed, &each);
                    EXPECT_EQ(each, hr);
                } else {
                    hr = e.form == F::GivenId ? lib.Import(e.givenId, file.c_str()) : lib.Import(file.c_str(), &handed);
                }
                EXPECT_EQ(hr, e.result);
                EXPECT_EQ(lib.GetNumber(), before + (e.added ? 1 : 0));
                if (e.form == F::AutoId) {
                    EXPECT_EQ(handed, e.handed == kNextId ? items + 3 : e.handed);
                }
                DWORD named = 0, id = VANT_NONE;
                for (DWORD i = 0; i < lib.GetNumber(); ++i)
                    if (Upper(lib.GetItemNameByIndex(i)) == Upper(e.name)) ++named, id = lib.GetItemID(i);
                EXPECT_EQ(named, e.result < 0 ? 0u : 1u);
                EXPECT_EQ(id, e.id);
                EXPECT_EQ(boxes.Boxes().size(), e.asked ? 1u : 0u);
                if (e.asked && !boxes.Boxes().empty()) {
                    EXPECT_EQ(boxes.Boxes()[0].text, std::string(e.asked) + " is existent in " + lib.GetResPath() +
                                                         ", do you want to replease it?");
                }
                // Every ID stays unique.
                std::vector<DWORD> ids;
                for (DWORD i = 0; i < lib.GetNumber(); ++i) ids.push_back(lib.GetItemID(i));
                std::sort(ids.begin(), ids.end());
                EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
            }
        }
    }
}

// ---------------------------------------------------------------- ImportFiles
// One ImportFiles call gives what Import gives for each file in turn: the
// results and IDs, the table, the resource folder and the message boxes.
namespace {

// A file of a batch: its path below the test's folder, and its bytes (none:
// the file is missing). "<null>" is a null entry, "<long>" a pathname of
// 128 characters.
struct BatchFile {
    std::string path;
    std::optional<std::string> bytes;
};

struct BatchCase {
    const char* what;
    std::vector<BatchFile> files;
    DWORD firstId;
    int answer;
};

// What a run of imports leaves, with the test's folder written as "<dir>".
struct RunOutcome {
    HRESULT hr = S_FALSE;
    std::vector<HRESULT> results;
    std::vector<DWORD> ids;
    std::vector<std::string> table;  // name, ID, size and offset of each entry
    int sorted = -1, dirty = -1;
    std::vector<std::string> files;  // name=bytes of the resource folder
    std::vector<std::string> boxes;  // caption, style and text
};

std::string Replace(std::string s, const std::string& what, const std::string& with)
{
    for (size_t at = 0; !what.empty() && (at = s.find(what, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

// A sorted, saved library of the items Sword.dds (ID 0), shield.dds (1),
// gap.bin (3), twin.bin (4) and TWIN.BIN (5), the same name in two letter
// cases, and `fillers` more (IDs from 10), with two files in its folder
// that are no item's, loose.txt and stray.bin.
void MakeBatchLibrary(const TempDir& dir, DWORD fillers, OpenLib& lib)
{
    MakeFolder(dir / "lib");
    ASSERT_EQ(lib.New((dir / "lib/items.lib").c_str()), S_OK);
    std::vector<std::pair<std::string, DWORD>> items = {
        {"Sword.dds", 0}, {"shield.dds", 1}, {"gap.bin", 3}, {"twin.bin", 4}, {"twin2.bin", 5}};
    for (DWORD i = 0; i < fillers; ++i) items.push_back({"filler" + std::to_string(i) + ".bin", 10 + i});
    for (const auto& [name, id] : items) {
        Put(dir / ("base/" + name), "base " + name);
        ASSERT_EQ(lib.Import(id, (dir / ("base/" + name)).c_str()), S_OK);
    }
    // Import keeps names unique; a library file need not.
    std::strcpy(lib.GetItem(5)->GetFileName(), "TWIN.BIN");
    std::rename((dir / "lib/items/twin2.bin").c_str(), (dir / "lib/items/TWIN.BIN").c_str());
    ASSERT_EQ(lib.Save(nullptr, nullptr, 1, 1, nullptr, 1), S_OK);
    ASSERT_EQ(lib.Load((dir / "lib/items.lib").c_str(), 1), S_OK);
    Put(dir / "lib/items/loose.txt", "loose");
    Put(dir / "lib/items/stray.bin", "stray");
}

RunOutcome RunBatch(const BatchCase& c, DWORD fillers, bool batch)
{
    RunOutcome out;
    TempDir dir;
    MessageBoxCapture boxes(c.answer);
    OpenLib lib;
    MakeBatchLibrary(dir, fillers, lib);
    std::vector<std::string> paths;
    for (const BatchFile& f : c.files) {
        if (f.path == "<long>") {
            paths.push_back(dir / "src/" + std::string(128 - (dir / "src/").size(), 'x'));
        } else {
            paths.push_back(dir / f.path);
            if (f.bytes) Put(dir / f.path, *f.bytes);
        }
    }
    std::vector<const char*> files;
    for (size_t i = 0; i < paths.size(); ++i) files.push_back(c.files[i].path == "<null>" ? nullptr : paths[i].c_str());
    boxes.Clear();

    const DWORD n = static_cast<DWORD>(files.size());
    out.results.assign(n, S_FALSE);
    out.ids.assign(n, 0xBADu);
    if (batch) {
        out.hr = lib.ImportFiles(files.data(), n, c.firstId, out.ids.data(), out.results.data());
    } else {
        out.hr = S_OK;
        DWORD next = c.firstId;
        for (DWORD i = 0; i < n; ++i) {
            const DWORD before = lib.GetNumber();
            if (c.firstId == VANT_NONE) {
                out.results[i] = lib.Import(files[i], &out.ids[i]);
            } else {
                out.ids[i] = next;
                out.results[i] = lib.Import(next, files[i]);
                if (lib.GetNumber() > before) ++next;
            }
            if (out.results[i] < 0 && out.hr >= 0) out.hr = out.results[i];
        }
    }

    for (DWORD i = 0; i < lib.GetNumber(); ++i) {
        const SVantIdxLibItem* p = lib.GetItemByIndex(i);
        out.table.push_back(p ? std::string(p->GetConstFileName()) + " " + std::to_string(p->m_dwID) + " " +
                                    std::to_string(p->m_dwSize) + " " + std::to_string(p->m_dwOffset)
                              : "null");
    }
    out.sorted = lib.IsSorted();
    out.dirty = lib.IsDirty();
    for (const std::string& name : ListDir(dir / "lib/items"))
        out.files.push_back(name + "=" + ReadFile(dir / ("lib/items/" + name)));
    std::string upper = dir.Internal();
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    for (const vant_test::BoxRecord& b : boxes.Boxes()) {
        std::string text = Replace(Replace(b.text, dir.Internal(), "<dir>"), upper, "<dir>");
        out.boxes.push_back(b.caption + "|" + std::to_string(b.style) + "|" + text);
    }
    return out;
}

}  // namespace

TEST(ImportFiles, GivesWhatImportGivesForEachFileInTurn)
{
    const BatchCase cases[] = {
        {"names repeated in the batch, replaced",
         {{"src/new.bin", "one"}, {"other/NEW.BIN", "two"}, {"src/new.bin", "one"}}, VANT_NONE, VANT_IDYES},
        {"names repeated in the batch, kept", {{"src/new.bin", "one"}, {"other/NEW.BIN", "two"}}, VANT_NONE, VANT_IDNO},
        {"names of items in other letter case",
         {{"other/SWORD.DDS", "S"}, {"other/Shield.DDS", "s"}, {"src/fresh.bin", "f"}}, VANT_NONE, VANT_IDYES},
        {"given IDs running into one in use", {{"src/a", "a"}, {"src/b", "b"}, {"src/c", "c"}}, 2, VANT_IDNO},
        {"given ID in use, then a name of an item", {{"src/a", "a"}, {"other/shield.dds", "s"}}, 0, VANT_IDYES},
        {"automatic IDs fill the gaps", {{"src/a", "a"}, {"src/b", "b"}, {"src/c", "c"}, {"src/d", "d"}}, VANT_NONE,
         VANT_IDNO},
        {"a missing file in the middle", {{"src/a", "a"}, {"src/missing", std::nullopt}, {"src/b", "b"}}, VANT_NONE,
         VANT_IDYES},
        {"refused pathnames", {{"<null>", std::nullopt}, {"<long>", std::nullopt}, {"src/", std::nullopt},
                               {"src/..", std::nullopt}, {"src/ok", "ok"}},
         20, VANT_IDNO},
        {"files of the resource folder and one in the way",
         {{"lib/items/loose.txt", std::nullopt}, {"lib/items/Sword.dds", std::nullopt}, {"src/stray.bin", "new"}},
         VANT_NONE, VANT_IDNO},
        {"a name two items have", {{"other/Twin.bin", "t"}, {"src/twin.BIN", "u"}}, 7, VANT_IDYES},
        {"given IDs past 0xFFFFFFFF", {{"src/a", "a"}, {"src/b", "b"}, {"src/c", "c"}}, 0xFFFFFFFEu, VANT_IDNO},
        {"no files", {}, VANT_NONE, VANT_IDNO},
    };
    for (DWORD fillers : {0u, 100u}) {
        for (const BatchCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(fillers + 5) + " items");
            const RunOutcome one = RunBatch(c, fillers, false), all = RunBatch(c, fillers, true);
            EXPECT_EQ(all.hr, one.hr);
            EXPECT_EQ(all.results, one.results);
            EXPECT_EQ(all.ids, one.ids);
            EXPECT_EQ(all.table, one.table);
            EXPECT_EQ(all.sorted, one.sorted);
            EXPECT_EQ(all.dirty, one.dirty);
            EXPECT_EQ(all.files, one.files);
            EXPECT_EQ(all.boxes, one.boxes);
        }
    }
}

// The host's step runs before each file, sees what the files before it
// did, and may set the file's entry itself.
TEST_F(ImportTest, ImportFilesStepsBeforeEachFile)
{
    struct Steps {
        OpenLib* lib;
        const char** files;
        std::vector<std::string> late;
        HRESULT* results;
        std::vector<std::string> seen;
    };
    HRESULT results[3] = {S_FALSE, S_FALSE, S_FALSE};
    DWORD ids[3] = {};
    const char* files[3] = {nullptr, nullptr, nullptr};
    Steps steps{&m_lib, files, {Src("one.bin", "1"), Src("two.bin", "2"), m_dir / "src/missing.bin"}, results, {}};
    auto step = [](void* user, DWORD i) {
        Steps& s = *static_cast<Steps*>(user);
        s.seen.push_back(std::to_string(i) + ": " + std::to_string(s.lib->GetNumber()) + " items, before " +
                         (i ? std::to_string(s.results[i - 1]) : "-"));
        s.files[i] = s.late[i].c_str();
    };
    EXPECT_EQ(m_lib.ImportFiles(files, 3, VANT_NONE, ids, results, step, &steps), S_OK);
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"0: 0 items, before -", "1: 1 items, before 0",
                                                    "2: 2 items, before 0"}));
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[2], 2u);
    EXPECT_STREQ(m_lib.GetItemName(1), "two.bin");
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);  // the missing file's copy
}

TEST_F(ImportTest, ImportFilesRefusesWhatImportRefuses)
{
    const std::string a = Src("a.bin", "a"), b = Src("b.bin", "b");
    const char* files[] = {a.c_str(), b.c_str()};
    EXPECT_EQ(m_lib.ImportFiles(nullptr, 2, VANT_NONE), E_INVALIDARG);
    EXPECT_EQ(m_lib.ImportFiles(nullptr, 0, VANT_NONE), S_OK);
    EXPECT_EQ(m_lib.GetNumber(), 0u);

    // Unloaded and packed libraries refuse every file, as Import does; the
    // automatic IDs are FindValidID's.
    HRESULT results[2] = {S_OK, S_OK};
    DWORD ids[2] = {7, 7};
    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.ImportFiles(files, 2, VANT_NONE, ids, results), E_FAIL);
    EXPECT_EQ(results[0], E_FAIL);
    EXPECT_EQ(results[1], E_FAIL);
    EXPECT_EQ(ids[1], 0u);

    ASSERT_EQ(m_lib.Import(4, a.c_str()), S_OK);
    ASSERT_EQ(m_lib.Save(nullptr, nullptr, 1, 0, nullptr, 1), S_OK);
    ASSERT_EQ(CVantIndexLib::Pack((m_dir / "lib/items.lib").c_str(), (m_dir / "lib/p.pak").c_str(), 1), S_OK);
    CVantIndexLib packed;
    ASSERT_EQ(packed.Load((m_dir / "lib/p.pak").c_str(), 1), S_OK);
    EXPECT_EQ(packed.ImportFiles(files, 2, VANT_NONE, ids, results), E_FAIL);
    EXPECT_EQ(results[1], E_FAIL);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(packed.GetNumber(), 1u);
}

// A step that replaces the table all the same (here by a removal) leaves
// the call to go on with the table as it is, nothing of the old one used.
TEST_F(ImportTest, ImportFilesGoesOnWithATableReplacedByAStep)
{
    const std::string a = Src("a.bin", "a"), b = Src("b.bin", "b"), c = Src("c.bin", "c");
    const char* files[] = {a.c_str(), b.c_str(), c.c_str()};
    DWORD ids[3] = {};
    auto step = [](void* user, DWORD i) {
        if (i == 2) {
            ASSERT_EQ(static_cast<OpenLib*>(user)->Remove(0, 0), S_OK);
        }
    };
    ASSERT_EQ(m_lib.ImportFiles(files, 3, VANT_NONE, ids, nullptr, step, &m_lib), S_OK);
    EXPECT_EQ(ids[2], 0u);
    ASSERT_EQ(m_lib.GetNumber(), 2u);
    EXPECT_STREQ(m_lib.GetItemNameByIndex(0), "b.bin");
    EXPECT_STREQ(m_lib.GetItemNameByIndex(1), "c.bin");
    EXPECT_EQ(m_lib.GetItemID(1), 0u);
}

// A table flagged sorted but out of order: the ID 9 that a search by
// halves misses is still found in use, by both import calls.
TEST(ImportIds, InUseEvenWhereTheSortedFlagIsWrong)
{
    TempDir dir;
    MessageBoxCapture boxes;
    HeaderSpec h;
    h.folder = "res\\";
    h.flags = 0x2;
    Put(dir / "lib/out.lib", idxlib_test::LibBytes(h, {{"a", 9}, {"b", 1}, {"c", 5}}));
    Put(dir / "src/new.bin", "new");
    const std::string file = dir / "src/new.bin";
    OpenLib lib;
    ASSERT_EQ(lib.Load((dir / "lib/out.lib").c_str(), 1), S_OK);
    ASSERT_EQ(lib.GetIndexFormID(9), VANT_NONE);  // the search by halves
    EXPECT_EQ(lib.Import(9, file.c_str()), E_FAIL);
    const char* files[] = {file.c_str()};
    EXPECT_EQ(lib.ImportFiles(files, 1, 9), E_FAIL);
    EXPECT_EQ(lib.GetNumber(), 3u);
}
