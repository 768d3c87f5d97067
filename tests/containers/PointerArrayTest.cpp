// CVantPointerArray: Build and Release, both modes, growth, the shrink test,
// lookups, deep copies, a derived class, and a model-based run against a
// std::vector of slots.
#include "support/PointerArrayModel.h"
#include "support/VantTestSupport.h"

#include "containers/VantContainers.h"

#include <random>
#include <vector>

namespace {

// Distinct, never dereferenced pointers.
void* P(uintptr_t n)
{
    return reinterpret_cast<void*>(0x1000 + 16 * n);
}

std::vector<void*> Slots(CVantPointerArray& a)
{
    std::vector<void*> out;
    for (DWORD i = 0; i < a.GetLength(); ++i) out.push_back(a.GetPointer(i));
    return out;
}

void* const a_ = P(1);
void* const b_ = P(2);
void* const c_ = P(3);
void* const d_ = P(4);

TEST(PointerArray, ConstructionBuildAndRelease)
{
    CVantPointerArray arr;
    EXPECT_EQ(arr.IsBuilt(), 0);
    EXPECT_EQ(arr.GetBuffer(), nullptr);
    EXPECT_EQ(arr.GetGrowStep(), 128u);
    EXPECT_EQ(arr.GetShrinkStep(), 128u);
    EXPECT_EQ(arr.IsPacked(), 0);
    EXPECT_EQ(arr.GetMaxLength(), 0u);
    // Unbuilt: every operation refuses.
    EXPECT_EQ(arr.InsertPointer(a_, 0), VANT_NONE);
    EXPECT_EQ(arr.InsertPointerGrow(a_, 0), VANT_NONE);
    EXPECT_EQ(arr.RemovePointer(a_), 0);
    EXPECT_EQ(arr.RemovePointer(DWORD{0}), 0);
    EXPECT_EQ(arr.GetPointer(0), nullptr);
    EXPECT_EQ(arr.IsInArray(nullptr), 0);
    EXPECT_EQ(arr.GetIndexOfPointer(a_), VANT_NONE);
    arr.RemoveAllPointer();

    ASSERT_EQ(arr.Build(8, 1, 16, 5, 1), S_OK);
    EXPECT_EQ(arr.IsBuilt(), 1);
    EXPECT_EQ(arr.IsPacked(), 1);
    EXPECT_EQ(arr.GetMaxLength(), 8u);
    EXPECT_EQ(arr.GetMinLength(), 8u);
    EXPECT_EQ(arr.GetLength(), 0u);
    EXPECT_EQ(arr.GetNumber(), 0u);
    EXPECT_EQ(arr.GetGrowStep(), 16u);
    EXPECT_EQ(arr.GetShrinkStep(), 100u);  // the fourth argument is not used
    EXPECT_EQ(arr.InsertPointer(a_, 0), 0u);

    // Capacity 0 is refused and leaves the built array as it was.
    EXPECT_EQ(arr.Build(0, 0, 1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(arr.IsPacked(), 1);
    EXPECT_EQ(arr.GetMaxLength(), 8u);
    EXPECT_EQ(Slots(arr), (std::vector<void*>{a_}));

    // A second Build discards the old slots.
    ASSERT_EQ(arr.Build(3, 0, 2, 0, 0), S_OK);
    EXPECT_EQ(arr.GetLength(), 0u);
    EXPECT_EQ(arr.GetMaxLength(), 3u);
    EXPECT_EQ(arr.IsPacked(), 0);

    arr.Release();
    EXPECT_EQ(arr.IsBuilt(), 0);
    EXPECT_EQ(arr.GetGrowStep(), 100u);
    EXPECT_EQ(arr.GetShrinkStep(), 100u);
    EXPECT_EQ(arr.GetMaxLength(), 0u);
    EXPECT_EQ(arr.GetMinLength(), 0u);
}

TEST(PointerArray, PackedModeFillsFailsWhenFullGrowsAndShifts)
{
    CVantPointerArray arr;
    ASSERT_EQ(arr.Build(2, 1, 100, 0, 0), S_OK);
    EXPECT_EQ(arr.InsertPointer(a_, 0), 0u);
    EXPECT_EQ(arr.InsertPointer(b_, 0), 1u);
    EXPECT_EQ(arr.InsertPointer(c_, 0), VANT_NONE);
    EXPECT_EQ(arr.GetNumber(), 2u);
    EXPECT_EQ(arr.InsertPointerGrow(c_, 0), 2u);
    EXPECT_EQ(arr.GetMaxLength(), 102u);
    EXPECT_EQ(arr.GetMinLength(), 2u);
    // With the check, a held pointer gives its index and nothing is added.
    EXPECT_EQ(arr.InsertPointer(b_, 1), 1u);
    EXPECT_EQ(arr.GetLength(), 3u);
    // Without it, a pointer can be held twice.
    EXPECT_EQ(arr.InsertPointer(b_, 0), 3u);
    EXPECT_EQ(arr.GetIndexOfPointer(b_), 1u);  // the lowest

    EXPECT_EQ(arr.RemovePointer(a_), 1);
    EXPECT_EQ(Slots(arr), (std::vector<void*>{b_, c_, b_}));
    EXPECT_EQ(arr.GetLength(), 3u);
    EXPECT_EQ(arr.GetNumber(), 3u);
    EXPECT_EQ(arr.RemovePointer(DWORD{1}), 1);
    EXPECT_EQ(Slots(arr), (std::vector<void*>{b_, b_}));
    EXPECT_EQ(arr.RemovePointer(DWORD{2}), 0);  // at the length
    EXPECT_EQ(arr.RemovePointer(a_), 0);        // not held
    EXPECT_EQ(arr.Shrink(), 1);                 // packed: nothing to do
    EXPECT_EQ(arr.GetMaxLength(), 102u);
    EXPECT_EQ(arr.IsInArray(nullptr), 0);  // no holes in packed mode
}

// Slot counts whose byte size would not fit 32 bits are refused before any
// allocation, by Build and by growth alike, and leave the array as it was.
TEST(PointerArray, RefusesSlotCountsBeyondA32BitBuffer)
{
    struct Case {
        DWORD dwBuild;  // Build's count (0: Build(1) and grow by dwStep)
        DWORD dwStep;
    };
    const Case cases[] = {
        {0x40000000u, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0},  // 4 * n wraps or fills 32 bits
        {0, 0x3FFFFFFFu}, {0, 0x7FFFFFFFu}, {0, 0xFFFFFFFEu},  // 1 + step slots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dwBuild << " " << c.dwStep);
        CVantPointerArray arr;
        ASSERT_EQ(arr.Build(1, 1, c.dwStep, 0, 0), S_OK);
        ASSERT_EQ(arr.InsertPointer(a_, 0), 0u);
        if (c.dwBuild) {
            EXPECT_EQ(arr.Build(c.dwBuild, 1, 1, 0, 0), E_OUTOFMEMORY);
        } else {
            EXPECT_EQ(arr.InsertPointerGrow(b_, 0), VANT_NONE);
        }
        EXPECT_EQ(arr.GetMaxLength(), 1u);
        EXPECT_EQ(Slots(arr), (std::vector<void*>{a_}));
    }
}

TEST(PointerArray, UnpackedModeKeepsIndexesAndFillsTheFirstHole)
{
    CVantPointerArray arr;
    ASSERT_EQ(arr.Build(4, 0, 4, 0, 0), S_OK);
    EXPECT_EQ(arr.InsertPointer(a_, 0), 0u);
    EXPECT_EQ(arr.InsertPointer(b_, 0), 1u);
    EXPECT_EQ(arr.InsertPointer(c_, 0), 2u);
    EXPECT_EQ(arr.RemovePointer(b_), 1);
    EXPECT_EQ(arr.GetPointer(1), nullptr);
    EXPECT_EQ(arr.GetLength(), 3u);
    EXPECT_EQ(arr.GetNumber(), 2u);
    EXPECT_EQ(arr.IsInArray(nullptr), 1);  // a hole exists
    EXPECT_EQ(arr.GetIndexOfPointer(nullptr), 1u);
    EXPECT_EQ(arr.RemovePointer(DWORD{1}), 0);  // a hole: nothing changes
    EXPECT_EQ(arr.GetNumber(), 2u);
    EXPECT_EQ(arr.InsertPointer(d_, 0), 1u);
    EXPECT_EQ(arr.GetPointer(3), nullptr);  // at the length
    EXPECT_EQ(arr.GetIndexOfPointer(b_), VANT_NONE);
    EXPECT_EQ(arr.IsInArray(nullptr), 0);

    // Slots a, hole, c: with the check, c is not found before the hole and is
    // stored a second time there; a, before the hole, is found.
    EXPECT_EQ(arr.RemovePointer(d_), 1);
    EXPECT_EQ(arr.InsertPointer(a_, 1), 0u);
    EXPECT_EQ(arr.GetNumber(), 2u);
    EXPECT_EQ(arr.InsertPointer(c_, 1), 1u);
    EXPECT_EQ(Slots(arr), (std::vector<void*>{a_, c_, c_}));

    // A null pointer cannot be stored: it would be a hole.
    EXPECT_EQ(arr.InsertPointer(nullptr, 0), VANT_NONE);
    EXPECT_EQ(arr.InsertPointerGrow(nullptr, 1), VANT_NONE);
    EXPECT_EQ(arr.RemovePointer(nullptr), 0);
    EXPECT_EQ(arr.GetNumber(), 3u);

    arr.RemoveAllPointer();
    EXPECT_EQ(arr.GetLength(), 0u);
    EXPECT_EQ(arr.GetNumber(), 0u);
    EXPECT_EQ(arr.GetMaxLength(), 4u);
    EXPECT_EQ(arr.InsertPointer(b_, 0), 0u);
}

// Lookups compare whole pointers: slots that share the low 32 bits of the
// one looked for (possible with 64-bit pointers) are no match, wherever
// they stand in the scan.
TEST(PointerArray, LookupsTellPointersApartByAllTheirBits)
{
    if (sizeof(void*) < 8) GTEST_SKIP() << "32-bit pointers";
    const uintptr_t low = 0x12345670u;
    auto alias = [&](uint64_t high) { return reinterpret_cast<void*>(static_cast<uintptr_t>((high << 32) | low)); };
    void* const target = alias(1);
    for (DWORD at : std::initializer_list<DWORD>{0, 5, 7, 8, 13, 16, 19, VANT_NONE}) {
        CVantPointerArray arr;
        ASSERT_EQ(arr.Build(20, 1, 1, 0, 0), S_OK);
        for (DWORD i = 0; i < 20; ++i) arr.InsertPointer(i == at ? target : alias(2 + i), 0);
        EXPECT_EQ(arr.GetIndexOfPointer(target), at) << at;
        EXPECT_EQ(arr.IsInArray(target), at != VANT_NONE ? 1 : 0) << at;
        for (DWORD i = 0; i < 20; ++i) {
            if (i != at) {
                EXPECT_EQ(arr.GetIndexOfPointer(alias(2 + i)), i) << at;
            }
        }
        EXPECT_EQ(arr.RemovePointer(target), at != VANT_NONE ? 1 : 0) << at;
        EXPECT_EQ(arr.GetNumber(), at != VANT_NONE ? 19u : 20u) << at;
    }
}

TEST(PointerArray, AutoShrinkFiresOnMoreHolesThanTheStepAboveTheBuildCapacity)
{
    CVantPointerArray arr;
    ASSERT_EQ(arr.Build(4, 0, 10, 0, 1), S_OK);
    arr.SetShrinkStep(1);
    void* p[6];
    for (int i = 0; i < 6; ++i) {
        p[i] = P(10 + i);
        EXPECT_EQ(arr.InsertPointerGrow(p[i], 0), static_cast<DWORD>(i));
        EXPECT_EQ(arr.GetMaxLength(), i < 4 ? 4u : 14u) << i;
    }
    EXPECT_EQ(arr.RemovePointer(p[1]), 1);
    EXPECT_EQ(arr.GetLength(), 6u);  // one hole, not more than the step
    EXPECT_EQ(arr.GetMaxLength(), 14u);
    EXPECT_EQ(arr.RemovePointer(p[4]), 1);  // two holes: Shrink runs
    EXPECT_EQ(arr.GetLength(), 4u);
    EXPECT_EQ(arr.GetMaxLength(), 4u);
    EXPECT_EQ(Slots(arr), (std::vector<void*>{p[0], p[2], p[3], p[5]}));

    // Full after the shrink: InsertPointer fails, InsertPointerGrow grows.
    EXPECT_EQ(arr.InsertPointer(p[1], 0), VANT_NONE);
    EXPECT_EQ(arr.InsertPointerGrow(p[1], 0), 4u);
    EXPECT_EQ(arr.GetMaxLength(), 14u);

    // At or below the Build capacity the test never fires.
    CVantPointerArray small;
    ASSERT_EQ(small.Build(8, 0, 8, 0, 1), S_OK);
    small.SetShrinkStep(0);
    for (int i = 0; i < 8; ++i) small.InsertPointer(P(20 + i), 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(small.RemovePointer(P(20 + i)), 1);
    EXPECT_EQ(small.GetLength(), 8u);
    EXPECT_EQ(small.GetMaxLength(), 8u);
}

TEST(PointerArray, ShrinkAndTestShrinkResults)
{
    // An unpacked array without pointers is not compacted.
    CVantPointerArray arr;
    ASSERT_EQ(arr.Build(4, 0, 4, 0, 0), S_OK);
    EXPECT_EQ(arr.Shrink(), 0);
    arr.InsertPointer(a_, 0);
    arr.RemovePointer(a_);
    EXPECT_EQ(arr.Shrink(), 0);
    EXPECT_EQ(arr.GetMaxLength(), 4u);

    // TestShrink applies the test without auto-shrink.
    arr.SetShrinkStep(0);
    for (int i = 0; i < 6; ++i) arr.InsertPointerGrow(P(30 + i), 0);  // a takes the hole
    EXPECT_EQ(arr.GetLength(), 6u);
    arr.RemovePointer(P(31));
    EXPECT_EQ(arr.GetLength(), 6u);  // no auto-shrink
    EXPECT_EQ(arr.TestShrink(), 1);
    EXPECT_EQ(arr.GetLength(), 5u);
    EXPECT_EQ(arr.GetMaxLength(), 5u);
    EXPECT_EQ(arr.GetMinLength(), 4u);
    EXPECT_EQ(arr.TestShrink(), 1);  // no hole now: nothing to do

    // Growth that cannot happen.
    struct Case {
        const char* what;
        DWORD capacity, step;
    } cases[] = {{"grow step 0", 2, 0}, {"capacity would pass 32 bits", 2, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        CVantPointerArray full;
        ASSERT_EQ(full.Build(c.capacity, 1, c.step, 0, 0), S_OK);
        for (DWORD i = 0; i < c.capacity; ++i) full.InsertPointer(P(40 + i), 0);
        EXPECT_EQ(full.InsertPointerGrow(a_, 0), VANT_NONE) << c.what;
        EXPECT_EQ(full.GetMaxLength(), c.capacity) << c.what;
        EXPECT_EQ(full.GetLength(), c.capacity) << c.what;
    }
}

// Copies own buffers of their own: destroying both sides frees each buffer
// once (the address sanitizer reports a double free otherwise).
TEST(PointerArray, CopiesAreDeep)
{
    CVantPointerArray* src = new CVantPointerArray;
    ASSERT_EQ(src->Build(4, 0, 3, 0, 1), S_OK);
    src->SetShrinkStep(7);
    src->InsertPointer(a_, 0);
    src->InsertPointer(b_, 0);
    src->RemovePointer(a_);
    CVantPointerArray* copy = new CVantPointerArray(*src);
    CVantPointerArray assigned;
    assigned.Build(9, 1, 1, 0, 0);
    assigned = *src;
    for (CVantPointerArray* c : {copy, &assigned}) {
        EXPECT_NE(c->GetBuffer(), src->GetBuffer());
        EXPECT_EQ(Slots(*c), (std::vector<void*>{nullptr, b_}));
        EXPECT_EQ(c->GetMaxLength(), 4u);
        EXPECT_EQ(c->GetMinLength(), 4u);
        EXPECT_EQ(c->GetNumber(), 1u);
        EXPECT_EQ(c->GetGrowStep(), 3u);
        EXPECT_EQ(c->GetShrinkStep(), 7u);
        EXPECT_EQ(c->IsPacked(), 0);
    }
    src->InsertPointer(c_, 0);
    EXPECT_EQ(copy->GetPointer(0), nullptr);  // independent
    delete src;
    EXPECT_EQ(copy->InsertPointer(d_, 0), 0u);
    delete copy;
    // Self-assignment and copies of an unbuilt array.
    assigned = *&assigned;
    EXPECT_EQ(assigned.GetNumber(), 1u);
    CVantPointerArray unbuilt;
    assigned = unbuilt;
    EXPECT_EQ(assigned.IsBuilt(), 0);
    CVantPointerArray copyOfUnbuilt(unbuilt);
    EXPECT_EQ(copyOfUnbuilt.IsBuilt(), 0);
    EXPECT_EQ(copyOfUnbuilt.GetGrowStep(), 128u);
}

// A host class derives from the array: its overrides are reached through
// the virtual operations, Build calls its Release, and the protected buffer
// helpers serve it.
class CountingArray : public CVantPointerArray {
public:
    int releases = 0;
    int lookups = 0;
    void Release() override
    {
        ++releases;
        CVantPointerArray::Release();
    }
    void* GetPointer(DWORD dwIndex) override
    {
        ++lookups;
        return CVantPointerArray::GetPointer(dwIndex);
    }
    bool OwnBuffer()
    {
        void** b = NewPointerBuffer(3);
        if (!b) return false;
        DeletePointerBuffer(b);
        void** none = NewPointerBuffer(0);
        DeletePointerBuffer(none);  // a null reference is ignored
        return b == nullptr && none == nullptr;
    }
};

TEST(PointerArray, DerivedClassesOverrideTheVirtualOperations)
{
    CountingArray arr;
    CVantPointerArray& base = arr;
    ASSERT_EQ(base.Build(2, 1, 1, 0, 0), S_OK);
    EXPECT_EQ(arr.releases, 1);
    ASSERT_EQ(base.Build(2, 1, 1, 0, 0), S_OK);
    EXPECT_EQ(arr.releases, 2);
    EXPECT_EQ(base.Build(0, 1, 1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(arr.releases, 2);  // a refused Build releases nothing
    base.GetPointer(0);
    EXPECT_EQ(arr.lookups, 1);
    EXPECT_TRUE(arr.OwnBuffer());
    // Destruction through the base pointer runs the derived destructor.
    CVantPointerArray* owned = new CountingArray;
    owned->Build(4, 0, 4, 0, 0);
    delete owned;
}

TEST(PointerArray, FollowsASlotModel)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < 60; ++round) {
        CVantPointerArray arr;
        vant_test::PointerArrayModel m;
        for (int step = 0; step < 300; ++step) {
            void* p = P(rng() % 24);  // few values, so duplicates and misses happen
            const unsigned op = rng() % 20;
            if (op == 0 || !m.built) {
                const DWORD cap = 1 + rng() % 6;
                const bool pk = rng() % 2;
                const DWORD g = rng() % 4;
                const bool as = rng() % 2;
                ASSERT_EQ(arr.Build(cap, pk, g, 99, as), S_OK);
                m.Build(cap, pk, g, as);
            } else if (op < 6) {
                const bool check = rng() % 2;
                ASSERT_EQ(arr.InsertPointer(p, check), m.Insert(p, check, false));
            } else if (op < 10) {
                const bool check = rng() % 2;
                ASSERT_EQ(arr.InsertPointerGrow(p, check), m.Insert(p, check, true));
            } else if (op < 13) {
                const DWORD i = m.Find(p);
                ASSERT_EQ(arr.RemovePointer(p), i == VANT_NONE ? 0 : m.RemoveIndex(i));
            } else if (op < 16) {
                const DWORD i = static_cast<DWORD>(rng() % (m.length + 2));
                ASSERT_EQ(arr.RemovePointer(i), m.RemoveIndex(i));
            } else if (op == 16) {
                ASSERT_EQ(arr.Shrink(), m.Shrink());
            } else if (op == 17) {
                const DWORD s = rng() % 3;
                arr.SetShrinkStep(s);
                m.shrinkStep = s;
                ASSERT_EQ(arr.TestShrink(), m.TestShrink());
            } else if (op == 18 && rng() % 4 == 0) {
                arr.RemoveAllPointer();
                m.RemoveAll();
            } else {
                ASSERT_EQ(arr.GetIndexOfPointer(p), m.Find(p));
                ASSERT_EQ(arr.IsInArray(p), m.Find(p) != VANT_NONE ? 1 : 0);
            }
            ASSERT_EQ(arr.GetLength(), m.length) << "round " << round << " step " << step;
            ASSERT_EQ(arr.GetNumber(), m.number);
            ASSERT_EQ(arr.GetMaxLength(), m.slots.size());
            ASSERT_EQ(arr.GetMinLength(), m.minLength);
            ASSERT_EQ(Slots(arr), std::vector<void*>(m.slots.begin(), m.slots.begin() + m.length));
            ASSERT_EQ(arr.GetPointer(m.length), nullptr);
            ASSERT_EQ(arr.IsInArray(nullptr), m.Find(nullptr) != VANT_NONE ? 1 : 0);
        }
    }
}

}  // namespace
