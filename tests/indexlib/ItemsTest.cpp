// Item management: IDs and lookup, names and name searches, removal,
// renaming and item pathnames.
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "indexlib/IndexLibTestUtil.h"
#include "platform/PlatFile.h"

using namespace vant_test;
using namespace idxlib_test;

namespace {

// A loaded library built in memory: items with the given IDs and names.
class MemLib : public OpenLib {
public:
    // Fills the base's protected members directly, with no file read. Names are padded to the
    // number of IDs, and an empty name becomes "item" plus the index, so {"Sword.dds", "",
    // "shield.dds"} gives entry 1 the name "item1".
    MemLib(const std::vector<DWORD>& ids, bool sorted, std::vector<std::string> names = {})
    {
        names.resize(ids.size());
        m_apItems = ids.empty() ? nullptr : new SVantIdxLibItem*[ids.size()];
        for (size_t i = 0; i < ids.size(); ++i) {
            m_apItems[i] = new SVantIdxLibItem;
            m_apItems[i]->m_dwID = ids[i];
            std::strcpy(m_apItems[i]->m_szFileName,
                        names[i].empty() ? ("item" + std::to_string(i)).c_str() : names[i].c_str());
        }
        // The count must match the array just filled, since the loops over GetNumber() index
        // m_apItems with it. The sorted flag is taken as given: the constructor does not check
        // that the IDs really ascend.
        m_LibHeader.m_dwNumber = static_cast<DWORD>(ids.size());
        m_LibHeader.SetSorted(sorted ? 1 : 0);
        // Removal and the pathname calls refuse a library that is not loaded, so a table built by
        // hand has to claim it is. Starting with the dirty flag at 0 lets a test see that an
        // operation set it.
        m_bLoaded = 1;
        m_bDirty = 0;
        std::strcpy(m_szResPath, "C:\\data\\items\\");
    }
    // The same table written to a library file and loaded, so that its
    // records are the ones a load makes.
    struct FromFile {};
    // The empty tag type only selects this constructor. The header's number is left at 0xFFFFFFFF,
    // so HeaderBytes writes the real item count, and bit 0x2 of the flags carries the sorted
    // state.
    MemLib(FromFile, const std::vector<DWORD>& ids, bool sorted)
    {
        std::vector<ItemSpec> items;
        for (size_t i = 0; i < ids.size(); ++i) items.push_back({"item" + std::to_string(i), ids[i]});
        WriteFile(m_dir / "lib.dat", LibBytes(HeaderSpec(1, 1, 0xFFFFFFFFu, "items\\", sorted ? 0x2u : 0u), items));
        // EXPECT and not ASSERT: a fatal assertion returns from the function with a bare return,
        // which a constructor does not allow.
        EXPECT_EQ(Load((m_dir / "lib.dat").c_str(), 1), S_OK);
    }
    // The IDs in table order, read through the public calls. A null entry shows up as VANT_NONE.
    std::vector<DWORD> Ids()
    {
        std::vector<DWORD> ids;
        for (DWORD i = 0; i < GetNumber(); ++i) ids.push_back(GetItemID(i));
        return ids;
    }
    using CVantIndexLib::m_bLoaded;
    using CVantIndexLib::OnDeleteItem;
    using CVantIndexLib::OnNewItem;

private:
    // Holds lib.dat for the FromFile constructor; a library built in memory has the folder too but
    // puts nothing in it.
    TempDir m_dir;
};

}  // namespace

// The answer is the lowest ID no item has, whatever the table's order: for {64, 63, 0, 1, 2} the
// IDs 0 to 2 are taken and 3 is free, and for {1, 2} it is 0.
TEST(IndexLibIds, FindValidIdGivesTheSmallestFreeId)
{
    struct Case {
        std::vector<DWORD> ids;
        DWORD free;
    } cases[] = {
        {{0, 1, 3}, 2},         {{}, 0},           {{1, 2}, 0},
        {{3, 0, 2, 1}, 4},      {{0xFFFFFFFFu}, 0}, {{0, 0x80000000u, 1}, 2},
        {{64, 63, 0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        MemLib lib(c.ids, false);
        EXPECT_EQ(lib.FindValidID(), c.free) << c.ids.size();
    }
    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.FindValidID(), 0u);

    // 100,000 items: every ID but one, in scrambled order; then all of them.
    std::vector<DWORD> ids(100000);
    std::iota(ids.begin(), ids.end(), 0u);
    // Only the first 50,000 entries are reversed, so entry 54321 still holds the ID 54321 when the
    // next line overwrites it with 200000. That makes 54321 the one gap below the item count.
    std::reverse(ids.begin(), ids.begin() + 50000);
    ids[54321] = 200000;
    MemLib big(ids, false);
    EXPECT_EQ(big.FindValidID(), 54321u);
    // The ID is written straight into the record, with no call that tells the library, so the next
    // search must read the IDs as they are now. With 0 to 99999 all taken, the answer equals the
    // item count.
    big.m_apItems[54321]->m_dwID = 54321;
    EXPECT_EQ(big.FindValidID(), 100000u);
}

// One expected index drives all four calls: VANT_NONE means that IsValidID gives 1 (the ID is free
// to use), IsInLib gives 0 and GetItem gives null. Otherwise GetItem must return the very record
// that GetItemByIndex returns.
TEST(IndexLibIds, LookupInSortedAndUnsortedTables)
{
    struct Case {
        std::vector<DWORD> ids;
        bool sorted;
        DWORD id;
        DWORD index;
    } cases[] = {
        {{2, 5, 9}, true, 5, 1},          {{2, 5, 9}, true, 2, 0},           {{2, 5, 9}, true, 9, 2},
        {{2, 5, 9}, true, 0, VANT_NONE},  {{2, 5, 9}, true, 7, VANT_NONE},   {{2, 5, 9}, true, 10, VANT_NONE},
        {{4}, true, 4, 0},                {{4}, true, 3, VANT_NONE},         {{4}, true, 5, VANT_NONE},
        {{9, 2, 5}, false, 5, 2},         {{9, 2, 5}, false, 1, VANT_NONE},  {{}, true, 0, VANT_NONE},
        {{1, 0x80000000u, 0xFFFFFFFFu}, true, 0xFFFFFFFFu, 2},
        {{1, 0x80000000u, 0xFFFFFFFFu}, true, 0x80000000u, 1},
    };
    for (const Case& c : cases) {
        MemLib lib(c.ids, c.sorted);
        EXPECT_EQ(lib.GetIndexFormID(c.id), c.index) << c.id;
        EXPECT_EQ(lib.IsValidID(c.id), c.index == VANT_NONE ? 1 : 0);
        EXPECT_EQ(lib.IsInLib(c.id), c.index == VANT_NONE ? 0 : 1);
        SVantIdxLibItem* item = lib.GetItem(c.id);
        EXPECT_EQ(item, c.index == VANT_NONE ? nullptr : lib.GetItemByIndex(c.index));
    }

    // Every ID of a large sorted table is found, and none between them.
    std::vector<DWORD> ids;
    // The IDs are 1, 4, 7 and so on, all with remainder 1 when divided by 3, so i * 3 + 2 always
    // falls into a gap.
    for (DWORD i = 0; i < 1000; ++i) ids.push_back(i * 3 + 1);
    MemLib big(ids, true);
    for (DWORD i = 0; i < 1000; ++i) {
        ASSERT_EQ(big.GetIndexFormID(i * 3 + 1), i);
        ASSERT_EQ(big.GetIndexFormID(i * 3 + 2), VANT_NONE);
    }

    CVantIndexLib unloaded;
    EXPECT_EQ(unloaded.GetIndexFormID(0), VANT_NONE);
    EXPECT_EQ(unloaded.IsValidID(0), 1);
    EXPECT_EQ(unloaded.GetItemID(0), VANT_NONE);
    EXPECT_EQ(unloaded.GetItemByIndex(0), nullptr);
}

// The search a sorted table is defined by, over the items' current IDs:
// bounds that move to the center unless it is that bound already; a null
// entry met on the way makes it a walk of the whole table.
DWORD DefinedLookup(MemLib& lib, DWORD id)
{
    // The empty table is answered first, because n - 1 below would wrap around to 0xFFFFFFFF.
    const DWORD n = lib.GetNumber();
    if (n == 0) return VANT_NONE;
    SVantIdxLibItem** items = lib.m_apItems;
    // The flag alone chooses the search, not the real order of the IDs. On a table flagged as
    // sorted but out of order, an ID that is present can therefore be missed, and the library must
    // miss it too.
    if (lib.IsSorted()) {
        DWORD low = 0, high = n - 1;
        for (;;) {
            // The exact sequence of centers matters once IDs are duplicated or out of order. With
            // six entries the first center is 2, and a step to the right looks at 3 next, since
            // low becomes 2; a search that set low to 3 would look at 4 and could give another
            // answer.
            const DWORD c = low + (high - low) / 2;
            if (!items[c]) break;
            if (items[c]->m_dwID == id) return c;
            // Looking for 7 in {2, 5, 9}: center 1 holds 5, so low becomes 1; the center is 1
            // again and equal to low, so low becomes 2; center 2 holds 9 and equals low, so the
            // result is VANT_NONE. Each step narrows the range, which ends the loop.
            if (items[c]->m_dwID < id) {
                if (c == high) return VANT_NONE;
                low = c == low ? c + 1 : c;
            } else {
                if (c == low) return VANT_NONE;
                high = c == high ? c - 1 : c;
            }
        }
    }
    // Reached when the flag is off or a center was null. It skips null entries and returns the
    // first match, so with duplicates the lowest index wins, unlike in the search by halves.
    for (DWORD i = 0; i < n; ++i)
        if (items[i] && items[i]->m_dwID == id) return i;
    return VANT_NONE;
}

// Every ID up to past the largest, the extremes and the given ones: the
// library's answer is the defined search's, looked up a few times over so
// that whatever the library keeps beside the table is rebuilt on the way.
void ExpectDefinedLookups(MemLib& lib, const std::vector<DWORD>& extra, const std::string& what)
{
    // The tables start with the IDs 0, 2, 4 up to 2n - 2, so counting to 2n + 2 covers each of
    // them, the odd gaps between and some IDs past the end. IDs that an edit puts elsewhere have
    // to come in through the extra list.
    std::vector<DWORD> ids = extra;
    for (DWORD id = 0; id <= 2 * lib.GetNumber() + 2; ++id) ids.push_back(id);
    ids.push_back(0x7FFFFFFFu);
    ids.push_back(0xFFFFFFFFu);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next edit.
    for (int pass = 0; pass < 3; ++pass)
        for (DWORD id : ids) ASSERT_EQ(lib.GetIndexFormID(id), DefinedLookup(lib, id)) << what << ", ID " << id;
}

// The edits run one after another on the same library, so each starts from the table the earlier
// ones left, and their order matters. Each adds the IDs it brings in to the extra list if the
// plain range might miss them. The answers are compared with DefinedLookup after every edit.
TEST(IndexLibIds, SortedLookupFollowsEveryChangeOfTheTable)
{
    using Edit = void (*)(MemLib&, std::vector<DWORD>&);
    struct Case {
        const char* what;
        Edit edit;
    } edits[] = {
        {"an ID written in order", [](MemLib& l, std::vector<DWORD>& x) {
             // With the IDs at 2 * i, entry k gets an odd ID between its neighbours: with 7 items,
             // entry 3 goes from 6 to 7, still between 4 and 8.
             const DWORD k = l.GetNumber() / 2;
             l.m_apItems[k]->m_dwID = 2 * k + 1;
             x.push_back(2 * k + 1);
         }},
        {"an ID written out of order", [](MemLib& l, std::vector<DWORD>& x) {
             // The first entry now has a larger ID than those after it while the sorted flag stays
             // set, so halving can go wrong. From here on the comparison is with the defined
             // search, not with where an ID really is.
             l.m_apItems[0]->m_dwID = 0xFFFFFFF0u;
             x.push_back(0xFFFFFFF0u);
         }},
        {"a record assigned, making a duplicate", [](MemLib& l, std::vector<DWORD>&) {
             // The whole record is copied, ID included, so two entries share an ID and the answer
             // depends on which one the search meets first. With one item the record is assigned
             // to itself.
             const DWORD n = l.GetNumber();
             *l.m_apItems[n - 1] = *l.m_apItems[n / 3];
         }},
        {"a record read from bytes", [](MemLib& l, std::vector<DWORD>& x) {
             unsigned char rec[196] = {};
             // A record is 196 bytes: a name of 128, then ID, size and offset of 4 each, then 56
             // reserved. Byte 128 is the low byte of the ID, which makes the ID 77.
             rec[128] = 77;
             l.m_apItems[l.GetNumber() / 4]->ReadFromeBuffer(rec);
             x.push_back(77);
         }},
        {"the first and last entries swapped", [](MemLib& l, std::vector<DWORD>&) {
             // Only the pointers change places; no record is written to. The library must notice a
             // change in the table itself as well as one inside a record.
             std::swap(l.m_apItems[0], l.m_apItems[l.GetNumber() - 1]);
         }},
        {"the table reversed", [](MemLib& l, std::vector<DWORD>&) {
             std::reverse(l.m_apItems, l.m_apItems + l.GetNumber());
         }},
        {"Sort", [](MemLib& l, std::vector<DWORD>&) { l.Sort(); }},
        {"a record replaced", [](MemLib& l, std::vector<DWORD>& x) {
             const DWORD k = l.GetNumber() / 2;
             auto* fresh = new SVantIdxLibItem;
             // The new record is allocated while the old one still exists, so its address is sure
             // to differ. The old one is deleted only after its ID has been read.
             fresh->m_dwID = l.m_apItems[k]->m_dwID + 1;
             x.push_back(fresh->m_dwID);
             delete l.m_apItems[k];
             l.m_apItems[k] = fresh;
         }},
        {"a record released and made again", [](MemLib& l, std::vector<DWORD>& x) {
             const DWORD k = l.GetNumber() / 3;
             // The ID is read before the record is given back, since OnDeleteItem ends its life.
             // The ASSERT on OnNewItem leaves the lambda on failure, before the new record is
             // written to.
             const DWORD id = l.m_apItems[k]->m_dwID + 1;
             l.OnDeleteItem(l.m_apItems[k]);
             ASSERT_EQ(l.OnNewItem(l.m_apItems[k]), S_OK);
             l.m_apItems[k]->m_dwID = id;
             x.push_back(id);
         }},
        {"every ID rewritten", [](MemLib& l, std::vector<DWORD>&) {
             // Puts the IDs in ascending order again (1, 4, 7 and so on), so the remaining edits
             // start from a table that matches its flag.
             for (DWORD i = 0; i < l.GetNumber(); ++i) l.m_apItems[i]->m_dwID = 3 * i + 1;
         }},
        {"an entry removed", [](MemLib& l, std::vector<DWORD>&) {
             ASSERT_EQ(l.RemoveByIndex(l.GetNumber() / 2, 0), S_OK);
         }},
        {"the sorted flag cleared", [](MemLib& l, std::vector<DWORD>&) {
             // Comes last because with the flag off the defined search is a plain walk, and an
             // edit after it would no longer test the halving.
             l.m_LibHeader.SetSorted(0);
         }},
    };
    // Tables built in memory, and tables loaded from a file (whose records
    // the load lays out one after another).
    for (bool loaded : {false, true})
        for (DWORD n : {1u, 2u, 3u, 7u, 64u, 1000u, 4099u, 9000u}) {
            if (!loaded && n > 4099) continue;
            std::vector<DWORD> ids;
            // Even IDs leave an odd one free between any two neighbours, both for edits that keep
            // the order and for lookups that must fail.
            for (DWORD i = 0; i < n; ++i) ids.push_back(2 * i);
            const std::string kind = std::string(loaded ? "loaded" : "built") + ", " + std::to_string(n) + " items";
            auto make = [&]() {
                return loaded ? std::make_unique<MemLib>(MemLib::FromFile{}, ids, true)
                              : std::make_unique<MemLib>(ids, true);
            };
            std::unique_ptr<MemLib> lib = make();
            std::vector<DWORD> extra;
            ExpectDefinedLookups(*lib, extra, "as built, " + kind);
            for (const Case& c : edits) {
                if (lib->GetNumber() == 0) break;  // the only item was removed
                c.edit(*lib, extra);
                ExpectDefinedLookups(*lib, extra, std::string(c.what) + ", " + kind);
            }
            // A hole: the defined search walks the table.
            std::unique_ptr<MemLib> holed = make();
            ExpectDefinedLookups(*holed, {}, "before the hole, " + kind);
            // With an odd count entry n / 2 is the first center, so every lookup turns into a
            // walk. With 64 items the first center is 31 and the hole is at 32, so only searches
            // that come upon it walk. The record is kept aside to be put back, so that the library
            // still has it to release.
            SVantIdxLibItem* keep = holed->m_apItems[n / 2];
            holed->m_apItems[n / 2] = nullptr;
            ExpectDefinedLookups(*holed, {}, "with a hole, " + kind);
            holed->m_apItems[n / 2] = keep;
            ExpectDefinedLookups(*holed, {}, "hole filled again, " + kind);
        }
}

// Libraries that make their records themselves, wholly or through the
// default OnNewItem, load large tables whole and look them up exactly.
TEST(IndexLibIds, LoadsThroughTheHostsOwnRecords)
{
    struct Tagged : SVantIdxLibItem {
        int tag = 7;
    };
    // Its own record type, released by its own OnDeleteItem.
    struct OwnLib : OpenLib {
        int made = 0, released = 0;
        HRESULT OnNewItem(SVantIdxLibItem*& p) override
        {
            p = new Tagged;
            ++made;
            return S_OK;
        }
        void OnDeleteItem(SVantIdxLibItem*& p) override
        {
            // Counts real records only, so that a null entry does not upset the totals checked
            // below. Setting the pointer to null keeps the table from holding a deleted record.
            if (p) ++released;
            delete p;
            p = nullptr;
        }
        // The clean-up has to run here: once the base destructor is running, virtual calls no
        // longer reach this class's OnDeleteItem.
        ~OwnLib() override { CleanUp(); }
    };
    // Default records, two asked for per entry and the first given back.
    struct GreedyLib : OpenLib {
        HRESULT OnNewItem(SVantIdxLibItem*& p) override
        {
            // The spare goes back before the second record is asked for, so the library cannot
            // take the n-th record it made to be the one at entry n.
            SVantIdxLibItem* spare = nullptr;
            if (CVantIndexLib::OnNewItem(spare) != S_OK) return E_OUTOFMEMORY;
            CVantIndexLib::OnDeleteItem(spare);
            return CVantIndexLib::OnNewItem(p);
        }
    };
    // Default records, but the load fails half way.
    struct FailingLib : OpenLib {
        DWORD left = 1500;
        HRESULT OnNewItem(SVantIdxLibItem*& p) override
        {
            // Counts down the calls that may succeed: 1500 records are made and the next call
            // fails, half way through the 3000 items.
            if (left-- == 0) return E_OUTOFMEMORY;
            return CVantIndexLib::OnNewItem(p);
        }
    };
    TempDir dir;
    const DWORD n = 3000;
    std::vector<ItemSpec> items;
    // The IDs are 0, 3, 6 and so on, so an ID is present exactly when it divides by 3, and its
    // index is then the quotient. The default header flags mark the table as sorted.
    for (DWORD i = 0; i < n; ++i) items.push_back({"item" + std::to_string(i), 3 * i});
    WriteFile(dir / "lib.dat", LibBytes(HeaderSpec(), items));
    const std::string path = dir / "lib.dat";
    auto expectLookups = [&](OpenLib& lib, const char* what) {
        ASSERT_EQ(lib.GetNumber(), n) << what;
        for (DWORD id = 0; id < 3 * n; ++id)
            ASSERT_EQ(lib.GetIndexFormID(id), id % 3 ? VANT_NONE : id / 3) << what << ", ID " << id;
        // Entry 1500 changes from 4500 to 1. The first center, 1499, holds 4497, so a search for 1
        // goes left and never sees it, while one for 4500 reaches the entry and finds another ID
        // there. The old ID is written back afterwards and must be found again at once.
        lib.m_apItems[n / 2]->m_dwID = 1;  // out of order: the search by halves misses it
        ASSERT_EQ(lib.GetIndexFormID(1), VANT_NONE) << what;
        ASSERT_EQ(lib.GetIndexFormID(3 * (n / 2)), VANT_NONE) << what;
        lib.m_apItems[n / 2]->m_dwID = 3 * (n / 2);
        ASSERT_EQ(lib.GetIndexFormID(3 * (n / 2)), n / 2) << what;
    };
    {
        OwnLib own;
        ASSERT_EQ(own.Load(path.c_str(), 1), S_OK);
        // Exactly one OnNewItem call per entry. The cast that follows is valid only because this
        // library's records are all made as Tagged.
        EXPECT_EQ(own.made, static_cast<int>(n));
        EXPECT_EQ(static_cast<Tagged*>(own.GetItemByIndex(n - 1))->tag, 7);
        expectLookups(own, "own records");
        ASSERT_EQ(own.Reload(1), S_OK);  // the first table released, a second made
        // The reload gives back all n records of the first table through the override, and the
        // clean-up those of the second, which makes 2n.
        EXPECT_EQ(own.released, static_cast<int>(n));
        own.CleanUp();
        EXPECT_EQ(own.released, static_cast<int>(2 * n));
    }
    {
        GreedyLib greedy;
        ASSERT_EQ(greedy.Load(path.c_str(), 1), S_OK);
        expectLookups(greedy, "two records per entry");
        EXPECT_EQ(std::string(greedy.GetItemNameByIndex(n - 1)), "item" + std::to_string(n - 1));
    }
    {
        FailingLib failing;
        vant_test::MessageBoxCapture boxes;
        EXPECT_EQ(failing.Load(path.c_str(), 1), E_OUTOFMEMORY);
        // A load that fails part way leaves no entries, not the 1500 already made.
        EXPECT_EQ(failing.GetNumber(), 0u);
        // Allows exactly as many records as there are items, so the same object must load fully
        // after its failure without asking for one too many.
        failing.left = n;
        ASSERT_EQ(failing.Load(path.c_str(), 1), S_OK);
        expectLookups(failing, "after a failed load");
    }
}

// A loaded record stays whole while anything holds it: given to another
// library, or kept by the host past its library's end.
TEST(IndexLibIds, LoadedRecordsOutliveTheirLibrary)
{
    TempDir dir;
    std::vector<ItemSpec> items;
    for (DWORD i = 0; i < 1000; ++i) items.push_back({"item" + std::to_string(i), i});
    WriteFile(dir / "lib.dat", LibBytes(HeaderSpec(), items));
    SVantIdxLibItem* kept = nullptr;
    // Declared outside the block so that it outlives lib. Its records come from plain new, and the
    // swap below hands one of them to a library whose other records come from a load.
    MemLib other({5, 6}, true);
    {
        OpenLib lib;
        ASSERT_EQ(lib.Load((dir / "lib.dat").c_str(), 1), S_OK);
        kept = lib.m_apItems[10];
        // Clearing the entry takes the record away from lib, whose destructor would otherwise
        // release it along with the table. From here the test owns it.
        lib.m_apItems[10] = nullptr;
        std::swap(lib.m_apItems[20], other.m_apItems[1]);  // records change owners
    }
    OpenLib again;  // a second load while the first one's records live
    ASSERT_EQ(again.Load((dir / "lib.dat").c_str(), 1), S_OK);
    EXPECT_EQ(again.GetIndexFormID(999), 999u);
    EXPECT_EQ(kept->m_dwID, 10u);
    EXPECT_STREQ(kept->m_szFileName, "item10");
    // The record with ID 20 came from the library that is gone. The IDs here are now 5 and 20,
    // still ascending, so the sorted search finds it.
    EXPECT_EQ(other.GetItemID(1), 20u);
    EXPECT_EQ(other.GetIndexFormID(20), 1u);
    // No library holds this record any more, so the test deletes it, with plain delete although a
    // load made it.
    delete kept;
}

// As signed numbers 0x80000001 would be negative and come first; it is expected last. Before the
// sort, ID 5 is found at index 3 by the walk an unsorted table gets.
TEST(IndexLibIds, SortOrdersByUnsignedIdAndMakesTheLibraryDirty)
{
    MemLib lib({9, 0x80000001u, 2, 5}, false);
    EXPECT_EQ(lib.GetIndexFormID(5), 3u);
    lib.Sort();
    EXPECT_EQ(lib.Ids(), (std::vector<DWORD>{2, 5, 9, 0x80000001u}));
    EXPECT_EQ(lib.IsSorted(), 1);
    EXPECT_EQ(lib.IsDirty(), 1);
    EXPECT_EQ(lib.GetIndexFormID(9), 2u);
    // No items: nothing happens, not even the flag.
    MemLib empty({}, false);
    empty.Sort();
    EXPECT_EQ(empty.IsSorted(), 0);
    EXPECT_EQ(empty.IsDirty(), 0);
}

// An index past the end gives a null name, whereas a null entry inside the table gives the text
// "Null Item", which also ends up in its pathname. Looked up by ID, the hole does not exist: ID 5
// went away with its record.
TEST(IndexLibNames, NamesByIdAndIndexAndNullEntries)
{
    MemLib lib({2, 5, 9}, true, {"Sword.dds", "", "shield.dds"});
    EXPECT_STREQ(lib.GetItemName(9), "shield.dds");
    EXPECT_EQ(lib.GetItemName(3), nullptr);
    EXPECT_STREQ(lib.GetItemNameByIndex(0), "Sword.dds");
    EXPECT_EQ(lib.GetItemNameByIndex(3), nullptr);

    SVantIdxLibItem* keep = lib.m_apItems[1];
    lib.m_apItems[1] = nullptr;
    EXPECT_STREQ(lib.GetItemNameByIndex(1), "Null Item");
    EXPECT_EQ(lib.GetItemName(5), nullptr);
    EXPECT_EQ(lib.GetItemID(1), VANT_NONE);
    // The hole is the first center of the three entries, so both lookups fall back to the walk.
    EXPECT_EQ(lib.GetIndexFormID(9), 2u);  // the search steps over the hole
    EXPECT_EQ(lib.GetIndexFormID(2), 0u);
    char path[520] = "";
    lib.GetFilePathnameByIndex(1, path, sizeof path);
    EXPECT_STREQ(path, "C:\\data\\items\\Null Item");
    EXPECT_EQ(lib.FindIndexByItemName("shield.dds"), 2u);
    EXPECT_EQ(lib.FindValidID(), 0u);
    EXPECT_EQ(lib.ChangeItemNameByIndex(1, "x.dds", 0), E_FAIL);
    lib.Sort();  // the hole goes last
    EXPECT_EQ(lib.GetItemByIndex(2), nullptr);
    EXPECT_EQ(lib.GetItemID(1), 9u);
    EXPECT_EQ(lib.RemoveByIndex(2, 1), S_OK);  // no file to delete for a hole
    EXPECT_EQ(lib.GetNumber(), 2u);
    // The record was taken out of the table before the hole was sorted and removed, so the test
    // has to release it.
    delete keep;
}

// The first search leaves its pattern and position in the library, and the next ones go on from
// there; once they run out they keep giving VANT_NONE. An empty pattern matches nothing, even as a
// partial one.
TEST(IndexLibNames, NameSearches)
{
    MemLib lib({1, 2, 3}, true, {"Sword.dds", "LongSword.dds", "shield.dds"});
    EXPECT_EQ(lib.FindFistIndexByItemNameEx("sword", 1, 1), 0u);
    EXPECT_EQ(lib.FindNextIndexByItemNameEx(), 1u);
    EXPECT_EQ(lib.FindNextIndexByItemNameEx(), VANT_NONE);
    EXPECT_EQ(lib.FindNextIndexByItemNameEx(), VANT_NONE);

    struct Case {
        const char* pattern;
        int partial, noCase;
        DWORD first;
    } cases[] = {
        {"SWORD.DDS", 0, 0, VANT_NONE}, {"Sword.dds", 0, 0, 0},     {"SWORD.DDS", 0, 1, 0},
        {"sword", 1, 0, VANT_NONE},     {"Sword", 1, 0, 0},         {".dds", 1, 0, 0},
        {"shield.dds", 0, 0, 2},        {"", 1, 1, VANT_NONE},      {"LONG", 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib.FindFistIndexByItemNameEx(c.pattern, c.partial, c.noCase), c.first) << c.pattern;

    // A failed first search stops the next ones.
    lib.FindFistIndexByItemNameEx("none", 1, 1);
    EXPECT_EQ(lib.FindNextIndexByItemNameEx(), VANT_NONE);
    // A pattern longer than a name field is cut, not overrun.
    std::string longPattern(300, 'x');
    EXPECT_EQ(lib.FindFistIndexByItemNameEx(longPattern.c_str(), 1, 1), VANT_NONE);

    // This lookup takes the whole name and minds the case, unlike the searches above with their
    // two switches.
    EXPECT_EQ(lib.FindIndexByItemName("sword.dds"), VANT_NONE);
    EXPECT_EQ(lib.FindIndexByItemName("Sword.dds"), 0u);
    EXPECT_EQ(lib.FindIndexByItemName(nullptr), VANT_NONE);
}

// Names are compared without regard to case: a new name that differs from the item's own only in
// case gives S_FALSE and changes nothing, and one that another item has gives E_INVALIDARG.
// Neither makes the library dirty.
TEST(IndexLibNames, RenameInTheTable)
{
    MemLib lib({1, 2}, true, {"Sword.dds", "shield.dds"});
    EXPECT_EQ(lib.ChangeItemNameByIndex(0, "SWORD.DDS", 0), S_FALSE);
    EXPECT_STREQ(lib.GetItemNameByIndex(0), "Sword.dds");
    EXPECT_EQ(lib.ChangeItemNameByIndex(1, "sword.dds", 0), E_INVALIDARG);
    EXPECT_EQ(lib.IsDirty(), 0);
    EXPECT_EQ(lib.ChangeItemNameByIndex(1, "buckler.dds", 0), S_OK);
    EXPECT_STREQ(lib.GetItemName(2), "buckler.dds");
    EXPECT_EQ(lib.IsDirty(), 1);
    EXPECT_EQ(lib.ChangeItemName(1, "blade.dds", 0), S_OK);
    EXPECT_STREQ(lib.GetItemNameByIndex(0), "blade.dds");

    struct Refusal {
        DWORD index;
        const char* name;
        HRESULT hr;
    } refusals[] = {{0, "", E_FAIL}, {0, nullptr, E_FAIL}, {2, "x", E_FAIL}};
    for (const Refusal& r : refusals) EXPECT_EQ(lib.ChangeItemNameByIndex(r.index, r.name, 0), r.hr);
    EXPECT_EQ(lib.ChangeItemName(7, "x", 0), E_FAIL);
    // The name field has 128 bytes with the terminator, so 127 characters is the longest name
    // accepted. A refused name leaves the old one in place.
    std::string tooLong(128, 'n');
    EXPECT_EQ(lib.ChangeItemNameByIndex(0, tooLong.c_str(), 0), E_INVALIDARG);
    EXPECT_STREQ(lib.GetItemNameByIndex(0), "blade.dds");
    std::string longest(127, 'n');
    EXPECT_EQ(lib.ChangeItemNameByIndex(0, longest.c_str(), 0), S_OK);
}

TEST(IndexLibNames, RenameAndRemoveWithTheirFiles)
{
    TempDir dir;
    MessageBoxCapture boxes;
    CVantIndexLib lib;
    ASSERT_EQ(lib.New((dir / "items.lib").c_str()), S_OK);
    HeaderSpec h;
    h.folder = "items\\";
    WriteFile(dir / "items.lib", LibBytes(h, {{"a.bin", 2}, {"b.bin", 5}, {"c.bin", 9}}));
    // Each file holds its own original name, so after a rename the contents still tell which file
    // was moved.
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) WriteFile(dir / "items/" + n, n);
    ASSERT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);

    EXPECT_EQ(lib.ChangeItemName(5, "B2.bin", 1), S_OK);
    EXPECT_EQ(ListDir(dir / "items"), (std::vector<std::string>{"B2.bin", "a.bin", "c.bin"}));
    EXPECT_EQ(ReadFile(dir / "items/B2.bin"), "b.bin");
    // A missing file is not reported: only the table changes.
    EXPECT_EQ(lib.ChangeItemName(2, "gone.bin", 1), S_OK);
    // The rename before this took a.bin to gone.bin on disk. Deleting that file means the next
    // rename finds none, and it must still return S_OK and change the table.
    std::remove((dir / "items/gone.bin").c_str());
    EXPECT_EQ(lib.ChangeItemName(2, "a.bin", 1), S_OK);

    EXPECT_EQ(lib.RemoveByIndex(1, 1), S_OK);  // B2.bin with its file
    EXPECT_EQ(lib.GetNumber(), 2u);
    // The entries after the removed one move down, so ID 9 goes from index 2 to index 1.
    EXPECT_EQ(lib.GetItemID(1), 9u);
    EXPECT_EQ(ListDir(dir / "items"), (std::vector<std::string>{"c.bin"}));
    EXPECT_EQ(lib.Remove(9, 0), S_OK);  // without its file
    EXPECT_EQ(ListDir(dir / "items"), (std::vector<std::string>{"c.bin"}));
    EXPECT_EQ(lib.Remove(9, 0), E_FAIL);
    EXPECT_EQ(lib.RemoveByIndex(1, 0), E_FAIL);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Removing an entry also drops the shared buffers asked for just before, but the library stays
// loaded, even when its last item goes. An emptied table counts as sorted, as the unsorted one
// does after RemoveAll.
TEST(IndexLibRemove, RemovalKeepsOrderAndReleasesTheBuffers)
{
    MemLib lib({2, 5, 9}, true);
    ASSERT_EQ(lib.QueryShareBuffer(16, 2), S_OK);
    EXPECT_EQ(lib.RemoveByIndex(1, 0), S_OK);
    EXPECT_EQ(lib.Ids(), (std::vector<DWORD>{2, 9}));
    EXPECT_EQ(lib.IsSorted(), 1);
    EXPECT_EQ(lib.IsDirty(), 1);
    EXPECT_EQ(lib.IsLoaded(), 1);
    EXPECT_EQ(lib.IsHaveItemDataShareBuffer(), 0);
    EXPECT_EQ(lib.RemoveByIndex(2, 0), E_FAIL);
    EXPECT_EQ(lib.RemoveByIndex(0, 0), S_OK);
    EXPECT_EQ(lib.RemoveByIndex(0, 0), S_OK);  // the only item
    EXPECT_EQ(lib.GetNumber(), 0u);
    EXPECT_EQ(lib.IsLoaded(), 1);
    EXPECT_EQ(lib.FindValidID(), 0u);
    EXPECT_EQ(lib.RemoveByIndex(0, 0), E_FAIL);

    MemLib all({4, 1, 3}, false);
    all.RemoveAll(0);
    EXPECT_EQ(all.GetNumber(), 0u);
    EXPECT_EQ(all.IsLoaded(), 1);
    EXPECT_EQ(all.IsDirty(), 1);
    EXPECT_EQ(all.IsSorted(), 1);

    MemLib packed({1, 2}, true);
    // A packed library refuses single removals with E_FAIL; RemoveAll reports nothing, so only the
    // unchanged count shows that it did nothing.
    packed.m_LibHeader.SetPacked(1);
    EXPECT_EQ(packed.RemoveByIndex(0, 0), E_FAIL);
    EXPECT_EQ(packed.Remove(1, 0), E_FAIL);
    packed.RemoveAll(0);
    EXPECT_EQ(packed.GetNumber(), 2u);

    MemLib unloaded({1}, true);
    unloaded.m_bLoaded = 0;
    EXPECT_EQ(unloaded.RemoveByIndex(0, 0), E_FAIL);
    unloaded.RemoveAll(0);
    EXPECT_EQ(unloaded.GetNumber(), 1u);
}

TEST(IndexLibPaths, ItemPathnames)
{
    MemLib lib({2, 5}, true, {"Sword.dds", "shield.dds"});
    char path[520] = "untouched";
    // An unknown ID or an index past the end leaves the caller's buffer as it was, so a caller has
    // to fill it beforehand to tell a miss from a result.
    lib.GetFilePathname(7, path, sizeof path);
    EXPECT_STREQ(path, "untouched");
    lib.GetFilePathnameByIndex(2, path, sizeof path);
    EXPECT_STREQ(path, "untouched");
    lib.GetFilePathname(5, path, sizeof path);
    EXPECT_STREQ(path, "C:\\data\\items\\shield.dds");
    lib.GetFilePathnameByIndex(0, path, sizeof path);
    EXPECT_STREQ(path, "C:\\data\\items\\Sword.dds");
    // A small buffer holds as much as fits, terminated.
    char small[8];
    // Filled with a non-zero byte so that the terminator can only come from the call: the 7
    // characters of "C:\data" and the zero use up all 8 bytes.
    std::memset(small, 'z', sizeof small);
    lib.GetFilePathnameByIndex(0, small, sizeof small);
    EXPECT_STREQ(small, "C:\\data");
    MemLib unloaded({2}, true);
    unloaded.m_bLoaded = 0;
    std::strcpy(path, "untouched");
    unloaded.GetFilePathnameByIndex(0, path, sizeof path);
    EXPECT_STREQ(path, "untouched");
}
