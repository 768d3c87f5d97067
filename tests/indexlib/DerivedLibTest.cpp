// A derived library with its own item records and extra stream data: every
// hook is reached through the virtual table, also from inside the library.
#include <cstring>
#include <fstream>
#include <map>

#include "indexlib/IndexLibTestUtil.h"

using namespace vant_test;
using namespace idxlib_test;

namespace {

// Goes up in each SItemEx constructor and down in each destructor, so it reads 0 again once a
// library has released all its records through the derived destructor. The tests share it, and
// SetUp puts it back to 0 before each one.
int g_liveItems = 0;  // SItemEx objects alive

struct SItemEx : SVantIdxLibItem {
    SItemEx() { ++g_liveItems; }
    ~SItemEx() override { --g_liveItems; }
    void OnInitFromFile(const char* szResPath) override
    {
        ++initCalls;
        resPath = szResPath;
    }
    void OnUpdateToFile(const char* szResPath) const override
    {
        ++updateCalls;
        resPath = szResPath;
    }
    std::string note = "fresh";  // kept in the stream library's own file
    int initCalls = 0;
    // Mutable, like the path below, because OnUpdateToFile is const and still has to leave a trace
    // of the call.
    mutable int updateCalls = 0;
    mutable std::string resPath;
};

// Counts every hook and call that the library makes through the table.
class CLibEx : public CVantIndexLib {
public:
    // CleanUp must run here, while the object is still a CLibEx. In the base destructor virtual
    // calls no longer reach this class, so its OnDeleteItem would be passed over.
    ~CLibEx() override { CleanUp(); }

    HRESULT OnNewItem(SVantIdxLibItem*& pItem) override
    {
        ++calls["OnNewItem"];
        // The count starts at 1, and a failNewAt of 0 turns the failure off. With failNewAt = 2
        // the first record is made, the second call fails and a third would succeed again.
        if (failNewAt && calls["OnNewItem"] == failNewAt) {
            pItem = nullptr;
            // Two ways to fail: an error code, or S_OK with a null record, which the caller has to
            // notice by itself.
            return nullOnFail ? S_OK : E_OUTOFMEMORY;
        }
        pItem = new SItemEx;
        return S_OK;
    }
    void OnDeleteItem(SVantIdxLibItem*& pItem) override
    {
        // A null pointer is not counted, so the count is the number of records really released.
        if (!pItem) return;
        ++calls["OnDeleteItem"];
        delete static_cast<SItemEx*>(pItem);
        pItem = nullptr;
    }
    HRESULT Reload(int bInitItems) override
    {
        ++calls["Reload"];
        // The qualified name calls the base directly; a plain Reload would come back to this
        // override without end. The other forwarding overrides do the same.
        return CVantIndexLib::Reload(bInitItems);
    }
    HRESULT Save(const char* a, const char* b, int c, int d, DWORD* e, int f) override
    {
        ++calls["Save"];
        return CVantIndexLib::Save(a, b, c, d, e, f);
    }
    HRESULT RemoveByIndex(DWORD dwIndex, int bDeleteFile) override
    {
        ++calls["RemoveByIndex"];
        return CVantIndexLib::RemoveByIndex(dwIndex, bDeleteFile);
    }
    HRESULT ChangeItemNameByIndex(DWORD dwIndex, const char* szName, int bRenameFile) override
    {
        ++calls["ChangeItemNameByIndex"];
        return CVantIndexLib::ChangeItemNameByIndex(dwIndex, szName, bRenameFile);
    }
    DWORD FindFistIndexByItemNameEx(const char* szName, int bPartial, int bNoCase) override
    {
        ++calls["FindFistIndexByItemNameEx"];
        return CVantIndexLib::FindFistIndexByItemNameEx(szName, bPartial, bNoCase);
    }

    // The extra data of a stream library: one note per item, in a file of
    // its own beside the library file.
    void OnSerializeItemsToStreamLib() override
    {
        ++calls["OnSerialize"];
        std::ofstream out(ExtraPath(), std::ios::binary);  // LF lines on every system
        // One line per item in table order, without index or ID. Reading back relies on the same
        // order, and a line break inside a note would shift the notes after it.
        for (DWORD i = 0; i < GetNumber(); ++i) out << Item(i)->note << "\n";
    }
    void OnUnserializeItemsFromStreamLib() override
    {
        ++calls["OnUnserialize"];
        std::ifstream in(ExtraPath(), std::ios::binary);
        // If the file cannot be opened, getline leaves each note as it was.
        for (DWORD i = 0; i < GetNumber(); ++i) std::getline(in, Item(i)->note);
    }

    // The cast is unchecked; it holds because OnNewItem makes nothing but SItemEx records.
    SItemEx* Item(DWORD i) { return static_cast<SItemEx*>(GetItemByIndex(i)); }
    std::string ExtraPath() const
    {
        std::string p = GetLibPathname();
        // File streams outside Windows do not take a backslash as a separator: dir\items.lib
        // becomes dir/items.lib.notes.
        for (char& c : p)
            if (c == '\\') c = '/';
        return p + ".notes";
    }

    // Reading a missing key adds it with 0, so a hook that was never called compares equal to 0.
    std::map<std::string, int> calls;
    int failNewAt = 0;
    bool nullOnFail = false;
};

class DerivedLib : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_liveItems = 0;
        HeaderSpec h;
        h.folder = "items\\";
        WriteFile(dir / "items.lib", LibBytes(h, {{"a.bin", 1}, {"b.bin", 2}, {"c.bin", 3}}));
    }
    TempDir dir;
    MessageBoxCapture boxes;
};

}  // namespace

TEST_F(DerivedLib, CreatesAndReleasesItsOwnRecords)
{
    {
        CLibEx lib;
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
        EXPECT_EQ(lib.calls["Reload"], 1);
        EXPECT_EQ(lib.calls["OnNewItem"], 3);
        EXPECT_EQ(g_liveItems, 3);
        for (DWORD i = 0; i < 3; ++i) {
            EXPECT_EQ(lib.Item(i)->initCalls, 1);
            EXPECT_EQ(lib.Item(i)->resPath, dir.Internal() + "items\\");
        }
        ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
        // Save with a last argument of 1 runs the hook once per item; the Save with 0 below leaves
        // the count at 1.
        for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(lib.Item(i)->updateCalls, 1);
        ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 0), S_OK);
        EXPECT_EQ(lib.Item(0)->updateCalls, 1);

        // Reloading creates the new table before it releases the old one.
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 0), S_OK);
        // The counts add up over both loads: 3 + 3 records made and the first 3 released, which
        // leaves 3 alive.
        EXPECT_EQ(lib.calls["OnNewItem"], 6);
        EXPECT_EQ(lib.calls["OnDeleteItem"], 3);
        EXPECT_EQ(lib.Item(0)->initCalls, 0);
        EXPECT_EQ(g_liveItems, 3);
    }
    EXPECT_EQ(g_liveItems, 0);
}

// A derived library that makes its own records but leaves their release to
// the base: the base OnDeleteItem releases them whole.
TEST_F(DerivedLib, BaseReleaseOfDerivedRecordsIsWhole)
{
    // Has no OnDeleteItem of its own, so unlike CLibEx it needs no CleanUp in a destructor: the
    // base destructor can release the records.
    struct Bare : CVantIndexLib {
        HRESULT OnNewItem(SVantIdxLibItem*& pItem) override
        {
            pItem = new SItemEx;
            return S_OK;
        }
    };
    {
        Bare lib;
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
        EXPECT_EQ(g_liveItems, 3);
        EXPECT_EQ(lib.RemoveByIndex(0, 0), S_OK);
        EXPECT_EQ(g_liveItems, 2);
    }
    EXPECT_EQ(g_liveItems, 0);
}

TEST_F(DerivedLib, StreamLibraryKeepsItsExtraData)
{
    {
        CLibEx lib;
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
        lib.Item(0)->note = "sharp";
        lib.Item(2)->note = "blunt";
        ASSERT_EQ(lib.SaveAsStreamLib(), S_OK);
        EXPECT_EQ(lib.calls["Save"], 1);
        EXPECT_EQ(lib.calls["OnSerialize"], 1);
        EXPECT_EQ(lib.Item(0)->updateCalls, 0);  // no per-item hooks
        EXPECT_EQ(ReadFile(dir / "items.lib.notes"), "sharp\nfresh\nblunt\n");
    }
    {
        // A new object, so the notes can only come from the file, and its calls start at 0.
        CLibEx lib;
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
        EXPECT_EQ(lib.IsStreamLib(), 1);
        EXPECT_EQ(lib.calls["OnUnserialize"], 1);
        // Load was given 1, yet a stream library gets the one OnUnserialize call in place of the
        // per-item hook.
        EXPECT_EQ(lib.Item(0)->initCalls, 0);
        EXPECT_EQ(lib.Item(0)->note, "sharp");
        EXPECT_EQ(lib.Item(2)->note, "blunt");
        // The data image and the held-open file are refused.
        EXPECT_EQ(lib.LoadDataToMem(), E_FAIL);
        EXPECT_EQ(lib.PrepareReadDataFromFile(), E_FAIL);
        ASSERT_EQ(lib.SaveAsUnstreamLib(), S_OK);
        EXPECT_EQ(lib.calls["OnSerialize"], 0);
        EXPECT_EQ(lib.Item(0)->updateCalls, 1);
    }
}

TEST_F(DerivedLib, OperationsReachTheOverridesFromInside)
{
    CLibEx lib;
    ASSERT_EQ(lib.New((dir / "fresh.lib").c_str()), S_OK);
    EXPECT_EQ(lib.calls["Save"], 1);
    ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
    // Still 1 after New and Load together, so New saves through the table but does not reload.
    EXPECT_EQ(lib.calls["Reload"], 1);
    EXPECT_EQ(lib.ChangeItemName(2, "blade.bin", 0), S_OK);
    EXPECT_EQ(lib.calls["ChangeItemNameByIndex"], 1);
    EXPECT_EQ(lib.calls["FindFistIndexByItemNameEx"], 1);
    EXPECT_EQ(lib.Remove(1, 0), S_OK);
    EXPECT_EQ(lib.calls["RemoveByIndex"], 1);
    EXPECT_EQ(lib.calls["OnDeleteItem"], 1);
    EXPECT_EQ(g_liveItems, 2);
    lib.RemoveAll(0);
    // One release from Remove plus the two items that were left.
    EXPECT_EQ(lib.calls["OnDeleteItem"], 3);
    EXPECT_EQ(g_liveItems, 0);
}

TEST_F(DerivedLib, AFailingOnNewItemLeavesThePreviousLibrary)
{
    for (bool nullItem : {false, true}) {
        CLibEx lib;
        ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
        // Drops the three OnNewItem calls of the Load, since failNewAt is compared with the
        // running count and must count from the Reload.
        lib.calls.clear();
        lib.failNewAt = 2;
        lib.nullOnFail = nullItem;
        boxes.Clear();
        // The same error is expected in both rounds, also where the hook itself returned S_OK with
        // a null record.
        EXPECT_EQ(lib.Reload(1), E_OUTOFMEMORY) << nullItem;
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Cannot read data from " + dir.Internal() + "items.lib !\r\nLoad failed!");
        EXPECT_EQ(lib.calls["OnDeleteItem"], 1);  // the one made before
        EXPECT_EQ(lib.GetNumber(), 3u);
        // These are the records of the first Load; the one made by the failed Reload is gone
        // again.
        EXPECT_EQ(g_liveItems, 3);
        EXPECT_EQ(lib.IsLoaded(), 1);
    }
    EXPECT_EQ(g_liveItems, 0);
}
