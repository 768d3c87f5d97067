// Damaged and hostile profile data files: refused or read within bounds,
// never followed past a buffer, into a loop or into a huge allocation.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "PerfTestSupport.h"

using namespace perf_test;
using vant_test::TempDir;
using vant_test::WriteFile;

namespace {

// One node record as the tests spell it. The three links are indexes into the same table, with -1
// for none; on disk a record takes 76 bytes, a 64-byte name and three 32-bit links.
struct Rec {
    const char* name;
    int32_t parent, sibling, child;
};

// A file of the given node records, one user value named "u" and `frames`
// frames whose node k holds k calls and 1000 * k + frame ticks.
std::string MakeFile(const std::vector<Rec>& recs, int frames, int64_t rate = 5000)
{
    Bytes b;
    b.header(rate, static_cast<int32_t>(recs.size()), 1);
    for (const Rec& r : recs) b.node(r.name, r.parent, r.sibling, r.child);
    b.name("u");
    for (int f = 0; f < frames; ++f) {
        // The frame counter is f + 1, so it is never 0 and the counters of the first two frames
        // add up to 1 + 2 = 3.
        b.i32(f * 10).i32(f + 1).i64(1700000000 + f);
        for (size_t k = 0; k < recs.size(); ++k) b.i32(static_cast<int32_t>(k)).i64(1000 * k + f);
    }
    return b.s;
}

// A plain chain, Root to A to B, which the damaged tables below vary by a link or two.
const std::vector<Rec> kGood = {{"Root", -1, -1, 1}, {"A", 0, -1, 2}, {"B", 1, -1, -1}};

class Hostile : public ::testing::Test {
protected:
    // With the default name a second call replaces the file of the call before it.
    std::string Write(const std::string& bytes, const char* name = "h.pfl")
    {
        std::string path = m_dir / name;
        WriteFile(path, bytes);
        return path;
    }
    TempDir m_dir;
    // Opening a file changes the tick rate that the free function PerfGetTickRate reports. That
    // rate belongs to no manager, so it would outlive the one that opened the file.
    TickRateGuard m_rate;
};

}  // namespace

TEST_F(Hostile, DamagedNodeTablesAreRefusedAndTheManagerKept)
{
    // Each table has three nodes, so valid links run from 0 to 2. Some cases keep every index in
    // range and break only the agreement between links: in "orphan", B names A as its parent but A
    // has no child, and in "node reached twice", A's sibling and child are both 2.
    struct Case {
        const char* what;
        std::vector<Rec> recs;
    } cases[] = {
        {"child past the table", {{"Root", -1, -1, 1}, {"A", 0, -1, 3}, {"B", 1, -1, -1}}},
        {"negative sibling", {{"Root", -1, -1, 1}, {"A", 0, -2, 2}, {"B", 1, -1, -1}}},
        {"parent past the table", {{"Root", -1, -1, 1}, {"A", 0, -1, 2}, {"B", 3, -1, -1}}},
        {"node is its own child", {{"Root", -1, -1, 1}, {"A", 0, -1, 1}, {"B", 1, -1, -1}}},
        {"sibling cycle", {{"Root", -1, -1, 1}, {"A", 0, 2, -1}, {"B", 0, 1, -1}}},
        {"non-root without parent", {{"Root", -1, -1, 1}, {"A", 0, -1, 2}, {"B", -1, -1, -1}}},
        {"parent disagrees with links", {{"Root", -1, -1, 1}, {"A", 0, -1, 2}, {"B", 0, -1, -1}}},
        {"node reached twice", {{"Root", -1, -1, 1}, {"A", 0, 2, 2}, {"B", 1, -1, -1}}},
        {"orphan", {{"Root", -1, -1, 1}, {"A", 0, -1, -1}, {"B", 1, -1, -1}}},
        {"root without child", {{"Root", -1, -1, -1}, {"A", 0, -1, 2}, {"B", 1, -1, -1}}},
        {"root as a child", {{"Root", -1, -1, 0}, {"A", 0, -1, 2}, {"B", 1, -1, -1}}},
        {"child of the root is the root", {{"Root", -1, -1, 1}, {"A", 0, -1, 0}, {"B", 1, -1, -1}}},
    };
    CPerfManager m;
    int frames = 0, users = 0;
    // The good file carries rate 777 and the damaged ones 999, so reading 777 after a refusal
    // shows that nothing was taken over from the refused header.
    ASSERT_TRUE(m.OpenDataFile(Write(MakeFile(kGood, 2, 777), "good.pfl").c_str(), &frames, &users));
    ASSERT_EQ(frames, 2);
    // Kept to compare addresses later: a refused open must leave the same node objects in place,
    // not rebuild equal ones.
    CPerfNode* a = m.GetNode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value -7 is no possible count, so finding it again proves that the outputs were not
        // written.
        int f = -7, u = -7;
        EXPECT_FALSE(m.OpenDataFile(Write(MakeFile(c.recs, 2, 999)).c_str(), &f, &u));
        EXPECT_EQ(f, -7);
        EXPECT_EQ(u, -7);
        EXPECT_EQ(PerfGetTickRate(), 777);
        EXPECT_EQ(m.GetNode(1), a);
        EXPECT_STREQ(m.GetNode(1)->GetName(), "A");
        EXPECT_EQ(NodeCount(m), 3);
        // The tree that was kept must still accept a frame of its own file. This call overwrites
        // u, so it has to follow the check of u above.
        EXPECT_TRUE(m.LoadDataFrame((m_dir / "good.pfl").c_str(), 1, &u, nullptr));
    }
}

TEST_F(Hostile, CountsTheFileCannotHoldAreRefused)
{
    const std::string good = MakeFile(kGood, 2);
    struct Case {
        const char* what;
        int32_t n, u;
        // SIZE_MAX keeps everything, since substr stops at the end of the string. Three node
        // records need 228 bytes, so 100 cuts into the second one; 3 * 76 + 10 leaves 10 of the 64
        // bytes of the user name.
        size_t keep;  // bytes of the good file kept after the header
    } cases[] = {
        {"no nodes", 0, 1, SIZE_MAX},          {"negative nodes", -1, 1, SIZE_MAX},
        {"negative users", 3, -1, SIZE_MAX},   {"huge node count", INT_MAX, 1, SIZE_MAX},
        {"huge user count", 3, INT_MAX, SIZE_MAX}, {"smallest int nodes", INT_MIN, 0, SIZE_MAX},
        {"node table cut short", 3, 1, 100},   {"name table cut short", 3, 1, 3 * 76 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        b.header(5000, c.n, c.u);
        // Skips the 40-byte header of the good file, so its tables and frames follow a header with
        // other counts.
        b.raw(good.substr(40, c.keep));
        const std::string path = Write(b.s);
        CPerfManager m;
        int frames = -7;
        EXPECT_FALSE(m.OpenDataFile(path.c_str(), &frames, nullptr));
        EXPECT_EQ(frames, -7);
        EXPECT_EQ(m.GetNode(1), nullptr);

        // The readers answer without reading or allocating by those counts.
        std::vector<int64_t> t(4), a(4), totals(4);
        // Room for four frames or values is more than the two real frames need, but far less than
        // the huge counts claim.
        std::vector<int> v(4);
        char names[4 * 64];
        int64_t i64;
        // Starts at -1 so that the check below accepts both an untouched output and a sum over no
        // frames.
        int i, j, total = -1;
        m.GetNodeTimeArr(path.c_str(), 1, t.data(), a.data(), i64, i64, i, j, i64);
        m.GetUserDataArr(path.c_str(), 0, v.data(), i, i, j, j);
        // Results of these readers are not compared, as they may differ from case to case. The
        // range end of INT_MAX must be cut to the frames present.
        m.GetNodeTotalData(path.c_str(), 1, i64, i, 0, INT_MAX);
        m.GetTotalFrame(path.c_str(), total, 0, INT_MAX);
        EXPECT_LE(total, 0);
        m.GetTotalUserDataArr(path.c_str(), totals.data(), 0, INT_MAX);
        EXPECT_FALSE(m.GetUserDataName(path.c_str(), names));
        EXPECT_FALSE(m.LoadDataFrame(path.c_str(), 0, nullptr, nullptr));
    }
}

TEST_F(Hostile, PartialLastFrameIsNeverVisited)
{
    const std::string whole = MakeFile(kGood, 3);
    // One user value, then a 4-byte frame counter and an 8-byte save time, then 12 bytes for each
    // of three nodes: 52 bytes. Every cut below is from 1 to 51 bytes, so two whole frames remain.
    const size_t frameSize = 4 + 12 + 12 * 3;
    // Cut inside the last frame at several points, node records included.
    for (size_t cut : {size_t{1}, size_t{4}, size_t{16}, frameSize - 12, frameSize - 1}) {
        SCOPED_TRACE(cut);
        const std::string path = Write(whole.substr(0, whole.size() - cut));
        CPerfManager m;
        int frames = 0;
        ASSERT_TRUE(m.OpenDataFile(path.c_str(), &frames, nullptr));
        ASSERT_EQ(frames, 2);
        // Arrays sized exactly by the count: any write past them is caught.
        std::unique_ptr<int64_t[]> times(new int64_t[frames]), averages(new int64_t[frames]);
        std::unique_ptr<int[]> values(new int[frames]);
        int64_t maxTime, minTime, maxAverage;
        int maxFrame, minFrame, maxValue, minValue;
        ASSERT_TRUE(m.GetNodeTimeArr(path.c_str(), 2, times.get(), averages.get(), maxTime, minTime, maxFrame,
                                     minFrame, maxAverage));
        // Node 2 in frame 1 holds 1000 * 2 + 1 ticks.
        EXPECT_EQ(times[1], 2001);
        EXPECT_EQ(maxFrame, 1);
        EXPECT_EQ(averages[1], 1000);  // 2001 ticks over 2 counted frames
        // The best average belongs to frame 0, 2000 ticks over 1 counted frame, although frame 1
        // has the longer time.
        EXPECT_EQ(maxAverage, 2000);
        ASSERT_TRUE(m.GetUserDataArr(path.c_str(), 0, values.get(), maxValue, minValue, maxFrame, minFrame));
        EXPECT_EQ(maxValue, 10);
        int total = 0;
        ASSERT_TRUE(m.GetTotalFrame(path.c_str(), total, 0, 100));
        // The counters 1 and 2 of the whole frames; the cut frame would have added 3.
        EXPECT_EQ(total, 3);
        EXPECT_TRUE(m.LoadDataFrame(path.c_str(), 1, nullptr, nullptr));
        EXPECT_FALSE(m.LoadDataFrame(path.c_str(), 2, nullptr, nullptr));
    }
}

TEST_F(Hostile, UnterminatedNamesStayInsideTheirFields)
{
    // The record below keeps only a pointer into this string, so it must outlive recs.
    const std::string full(64, 'x');
    std::vector<Rec> recs = {{"Root", -1, -1, 1}, {full.c_str(), 0, -1, -1}};
    std::string bytes = MakeFile(recs, 1);
    // MakeFile cuts at 63: put the 64th byte back, and fill the user name too.
    bytes[40 + 76 + 63] = 'x';
    // The user name table starts after the header and two node records, at byte 192. All 64 bytes
    // are filled, so no terminator is left in the field.
    bytes.replace(40 + 2 * 76, 64, std::string(64, 'y'));
    const std::string path = Write(bytes);
    CPerfManager m;
    ASSERT_TRUE(m.OpenDataFile(path.c_str(), nullptr, nullptr));
    // The last byte of the field is given up for the terminator, which leaves 63 characters.
    EXPECT_EQ(std::string(m.GetNode(1)->GetName()), std::string(63, 'x'));
    char names[64];
    ASSERT_TRUE(m.GetUserDataName(path.c_str(), names));
    EXPECT_EQ(std::string(names), std::string(63, 'y'));
}

TEST_F(Hostile, DeepChainsOpenAndRelease)
{
    // Code that recursed once per level would need 200000 nested calls here, so opening, loading,
    // resetting, saving and releasing must all cope with this depth.
    constexpr int kNodes = 200000;
    std::vector<Rec> recs;
    recs.reserve(kNodes);
    recs.push_back({"Root", -1, -1, 1});
    // Each node is the only child of the one before it; the last gets -1 so that its link stays
    // inside the table.
    for (int i = 1; i < kNodes; ++i) recs.push_back({"n", i - 1, -1, i + 1 < kNodes ? i + 1 : -1});
    const std::string path = Write(MakeFile(recs, 1));
    // Held by pointer so that the release is a step of the test, made by the reset at the end.
    auto m = std::make_unique<CPerfManager>();
    int frames = 0;
    ASSERT_TRUE(m->OpenDataFile(path.c_str(), &frames, nullptr));
    EXPECT_EQ(frames, 1);
    ASSERT_TRUE(m->LoadDataFrame(path.c_str(), 0, nullptr, nullptr));
    // Node k was written with k calls, so the far end of the chain proves that the load got all
    // the way down.
    EXPECT_EQ(m->GetNode(kNodes - 1)->GetTotalCalls(), kNodes - 1);
    m->Reset();
    ASSERT_TRUE(m->SaveDataFrame((m_dir / "again.pfl").c_str(), nullptr, nullptr, 0));
    ASSERT_TRUE(m->OpenDataFile(path.c_str(), nullptr, nullptr));  // replaces the deep tree
    m.reset();
}
