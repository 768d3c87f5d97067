// CObjPool: block growth, first-in-first-out reuse, zero-filled and cleared
// objects, refused returns, and a model-based run against a std::deque of the
// free order (and the set of lent objects, for the walk over them).
#include "support/VantTestSupport.h"

#include "containers/VantContainers.h"
#include "stringtable/VantStringTable.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

namespace {

// A record shaped like the string table's entry: 524 bytes, Clear() gives a
// state that differs from zero bytes.
struct Rec {
    DWORD dwID;
    DWORD dwOffset;
    DWORD dwLen;
    char szText[512];
    void Clear()
    {
        dwID = 0xFFFFFFFFu;
        dwOffset = 0;
        dwLen = 0;
        std::memset(szText, 0, sizeof szText);
    }
};
static_assert(sizeof(Rec) == 524, "test record is 524 bytes");

using Pool = CObjPool<Rec, 1>;

bool AllZero(const Rec* r)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(r);
    for (size_t i = 0; i < sizeof(Rec); ++i)
        if (p[i] != 0) return false;
    return true;
}

bool IsCleared(const Rec* r)
{
    Rec c;
    std::memset(&c, 0x5A, sizeof c);
    c.Clear();
    return std::memcmp(&c, r, sizeof c) == 0;
}

TEST(ObjPool, InitHandsOutTheBlockInAddressOrderThenGrowsByTheGrowCount)
{
    Pool pool;
    ASSERT_EQ(pool.Init(3, 2), 1);
    EXPECT_EQ(pool.GetObjSize(), 524);
    EXPECT_EQ(pool.GetGrowCount(), 2);
    EXPECT_EQ(pool.GetTotalSize(), 3 * 524);
    Rec* a = pool.New();
    Rec* b = pool.New();
    Rec* c = pool.New();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    Rec* d = pool.New();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetTotalSize(), 5 * 524);
    EXPECT_EQ(pool.GetFreeCount(), 1u);  // the second object of the new block
    Rec* e = pool.New();
    EXPECT_EQ(e, d + 1);
    for (Rec* r : {a, b, c, d, e}) EXPECT_TRUE(AllZero(r));
}

TEST(ObjPool, ReturnedObjectsComeBackClearedAndOnlyAfterEveryOtherFreeOne)
{
    Pool pool;
    ASSERT_EQ(pool.Init(4, 4), 1);
    Rec* a = pool.New();
    a->dwID = 7;
    std::strcpy(a->szText, "seven");
    pool.Delete(a);
    EXPECT_TRUE(IsCleared(a));
    // The three never-used objects come first, then a.
    Rec* next[4];
    for (Rec*& r : next) r = pool.New();
    EXPECT_EQ(next[0], a + 1);
    EXPECT_EQ(next[1], a + 2);
    EXPECT_EQ(next[2], a + 3);
    EXPECT_EQ(next[3], a);
    EXPECT_TRUE(IsCleared(next[3]));
    EXPECT_TRUE(AllZero(next[0]));
}

TEST(ObjPool, RefusedReturnsChangeNothing)
{
    Pool pool;
    ASSERT_EQ(pool.Init(2, 1), 1);
    Rec* a = pool.New();
    Rec* b = pool.New();
    a->dwID = 1;
    Rec foreign{};
    struct Case {
        const char* what;
        Rec* p;
    } cases[] = {
        {"null", nullptr},
        {"foreign object", &foreign},
        {"inside an object", reinterpret_cast<Rec*>(reinterpret_cast<char*>(b) + 4)},
        {"one past the block", b + 1},
    };
    for (const Case& c : cases) {
        pool.Delete(c.p);
        EXPECT_EQ(pool.GetFreeCount(), 0u) << c.what;
    }
    EXPECT_EQ(a->dwID, 1u);  // nothing was cleared

    // A double return is ignored: the object is handed out once.
    pool.Delete(a);
    pool.Delete(a);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(pool.New(), a);
    Rec* fresh = pool.New();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
}

TEST(ObjPool, NewWithoutInitOrWithoutGrowCountStillGivesObjects)
{
    struct Case {
        const char* what;
        int init;  // -1: no Init
        int grow;
    } cases[] = {{"no Init", -1, 0}, {"grow 0", 0, 0}, {"grow negative", 1, -5}};
    for (const Case& c : cases) {
        Pool pool;
        if (c.init >= 0) {
            ASSERT_EQ(pool.Init(c.init, c.grow), 1) << c.what;
        }
        std::set<Rec*> seen;
        for (int i = 0; i < 5; ++i) {
            Rec* r = pool.New();
            ASSERT_NE(r, nullptr) << c.what;
            EXPECT_TRUE(seen.insert(r).second) << c.what;
            EXPECT_TRUE(AllZero(r)) << c.what;
        }
    }
}

TEST(ObjPool, UnInitThenInitHandsOutOnlyTheNewBlock)
{
    Pool pool;
    ASSERT_EQ(pool.Init(3, 1), 1);
    pool.New();
    pool.UnInit();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    ASSERT_EQ(pool.Init(2, 1), 1);
    EXPECT_EQ(pool.GetTotalSize(), 2 * 524);
    Rec* a = pool.New();
    Rec* b = pool.New();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // Under the address sanitizer, the old block being freed would show as a
    // use after free here if an object of it were handed out.
    a->dwID = 3;
    b->dwID = 4;
}

// A second Init adds its block behind the objects already free, which keep
// their order also when the free queue has to grow while it wraps around.
TEST(ObjPool, InitOnAnInitialisedPoolAddsItsBlockBehindTheFreeOnes)
{
    Pool pool;
    ASSERT_EQ(pool.Init(16, 1), 1);
    Rec* first[15];
    for (Rec*& r : first) r = pool.New();
    Rec* x = first[3];
    Rec* y = first[9];
    pool.Delete(x);
    pool.Delete(y);
    ASSERT_EQ(pool.Init(4, 1), 1);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetTotalSize(), 4 * 524);  // counted from this Init
    EXPECT_EQ(pool.GetFreeCount(), 7u);
    EXPECT_EQ(pool.New(), first[0] + 15);  // the one object never handed out
    EXPECT_EQ(pool.New(), x);
    EXPECT_EQ(pool.New(), y);
    Rec* nb = pool.New();
    for (int i = 1; i < 4; ++i) EXPECT_EQ(pool.New(), nb + i);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    // Objects of both blocks are still taken back.
    pool.Delete(first[0]);
    pool.Delete(nb);
    EXPECT_EQ(pool.GetFreeCount(), 2u);
}

// Two pools would own one set of blocks: copying is not offered.
static_assert(!std::is_copy_constructible<Pool>::value && !std::is_copy_assignable<Pool>::value,
              "a pool cannot be copied");

TEST(ObjPool, DestructorFreesBlocksWithObjectsStillLent)
{
    // Leaks show under the leak sanitizer.
    Pool pool;
    ASSERT_EQ(pool.Init(10, 10), 1);
    for (int i = 0; i < 25; ++i) pool.New();
}

// Random New/Delete sequences checked step by step against a deque of the
// free order: which object New returns, whether it is fresh or cleared, and
// the counters. A fresh object is known by its block and index; the block's
// address is learnt from the first object New takes from it.
// Reserve adds one block of what is missing behind the free objects, so the
// order stays first in, first out; the string table's pool takes such a
// large block from large pages, which must look and behave like any other.
TEST(ObjPool, ReserveAddsOneBlockOfWhatIsMissing)
{
    Pool pool;
    ASSERT_EQ(pool.Init(3, 2), 1);
    Rec* first = pool.New();
    EXPECT_EQ(pool.Reserve(2), 1);  // two free already
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.Reserve(10), 1);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 10u);
    EXPECT_EQ(pool.GetTotalSize(), 11 * 524);
    EXPECT_EQ(pool.New(), first + 1);  // the first block's free ones come first
    EXPECT_EQ(pool.New(), first + 2);
    Rec* reserved = pool.New();
    for (int i = 1; i < 8; ++i) EXPECT_EQ(pool.New(), reserved + i);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    EXPECT_EQ(pool.Reserve(0), 1);
    EXPECT_EQ(pool.GetBlockCount(), 2u);

    // 6,000 entries: a block of more than 3 MB, all zero, every entry usable
    // and cleared on return; a pointer into it that is no entry is refused.
    CObjPool<SStringData, 1> entries;
    ASSERT_EQ(entries.Init(1, 1), 1);
    ASSERT_EQ(entries.Reserve(6001), 1);
    std::vector<SStringData*> taken;
    for (int i = 0; i < 6001; ++i) taken.push_back(entries.New());
    const SStringData* big = taken[1];
    for (int i = 1; i < 6001; ++i) {
        ASSERT_EQ(taken[static_cast<size_t>(i)], big + (i - 1));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(taken[static_cast<size_t>(i)]);
        ASSERT_TRUE(std::all_of(bytes, bytes + sizeof(SStringData), [](unsigned char b) { return b == 0; })) << i;
        taken[static_cast<size_t>(i)]->dwID = static_cast<DWORD>(i);
        std::memset(taken[static_cast<size_t>(i)]->szString, 'x', 511);
    }
    entries.Delete(reinterpret_cast<SStringData*>(reinterpret_cast<char*>(taken[9]) + 4));
    EXPECT_EQ(entries.GetFreeCount(), 0u);
    entries.Delete(taken[6000]);
    SStringData* again = entries.New();
    EXPECT_EQ(again, taken[6000]);
    EXPECT_EQ(again->dwID, VANT_NONE);
    EXPECT_EQ(again->szString[0], 0);
    entries.UnInit();
    EXPECT_EQ(entries.GetBlockCount(), 0u);
}

TEST(ObjPool, FollowsAFreeOrderModel)
{
    struct Slot {
        Rec* p;        // a returned object, or null for a fresh one
        size_t block;  // fresh: its block and index in it
        size_t index;
    };
    std::mt19937 rng(20261222);
    for (int round = 0; round < 40; ++round) {
        const int first = static_cast<int>(rng() % 6);
        const int grow = static_cast<int>(rng() % 5) - 1;  // below 1 counts as 1
        const size_t growBy = grow < 1 ? 1 : static_cast<size_t>(grow);
        Pool pool;
        ASSERT_EQ(pool.Init(first, grow), 1);
        std::deque<Slot> model;
        std::vector<Rec*> base;  // per block, null until learnt
        size_t objects = 0;
        auto addBlock = [&](size_t n) {
            for (size_t i = 0; i < n; ++i) model.push_back({nullptr, base.size(), i});
            base.push_back(nullptr);
            objects += n;
        };
        if (first > 0) addBlock(static_cast<size_t>(first));
        std::vector<Rec*> lent;
        std::set<Rec*> returned;
        for (int step = 0; step < 400; ++step) {
            const unsigned op = rng() % 10;
            if (op < 6 || lent.empty()) {
                if (model.empty()) addBlock(growBy);
                const Slot want = model.front();
                model.pop_front();
                Rec* r = pool.New();
                ASSERT_NE(r, nullptr);
                if (want.p) {
                    ASSERT_EQ(r, want.p) << "round " << round << " step " << step;
                    EXPECT_TRUE(IsCleared(r));
                } else {
                    if (!base[want.block]) base[want.block] = r - want.index;
                    ASSERT_EQ(r, base[want.block] + want.index) << "round " << round << " step " << step;
                    EXPECT_TRUE(AllZero(r));
                }
                ASSERT_FALSE(returned.count(r) && !want.p);
                r->dwID = static_cast<DWORD>(step);
                lent.push_back(r);
            } else if (op < 9) {
                const size_t at = rng() % lent.size();
                Rec* r = lent[at];
                lent.erase(lent.begin() + static_cast<long>(at));
                pool.Delete(r);
                model.push_back({r, 0, 0});
                returned.insert(r);
            } else if (!lent.empty()) {
                // A second return of an object that is already free is ignored.
                Rec* r = lent[rng() % lent.size()];
                pool.Delete(r);
                model.push_back({r, 0, 0});
                pool.Delete(r);
                lent.erase(std::find(lent.begin(), lent.end(), r));
                returned.insert(r);
            }
            ASSERT_EQ(pool.GetFreeCount(), model.size()) << "round " << round << " step " << step;
            ASSERT_EQ(pool.GetBlockCount(), base.size());
            ASSERT_EQ(static_cast<size_t>(pool.GetTotalSize()), objects * sizeof(Rec));
            // The walk over lent objects meets each lent one once, in address order.
            std::vector<Rec*> visited, want(lent);
            pool.ForEachLent([&visited](Rec* r) { visited.push_back(r); });
            std::sort(want.begin(), want.end());
            ASSERT_EQ(visited, want) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
