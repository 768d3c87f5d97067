// Profile data files: the bytes written, appending, migration, starting
// anew, reading back into a tree and the readers' statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "PerfTestSupport.h"
#include "platform/PlatFile.h"
#include "platform/PlatTime.h"

using namespace perf_test;
using vant_test::FileExists;
using vant_test::ReadFile;
using vant_test::TempDir;
using vant_test::WriteFile;

namespace {

// Callers pass the count separately, so a count of 1 uses only the first name.
const char* kUserNames[] = {"objects", "draw calls"};

class PerfFile : public ::testing::Test {
protected:
    // Tests that need several files side by side pass their own names; the others share one path
    // inside the temporary folder.
    std::string Path(const char* name = "run.pfl") const { return m_dir / name; }
    TempDir m_dir;
    // These tests set the tick rate directly or by opening a file, and that rate is shared by all
    // managers.
    TickRateGuard m_rate;
};

// The save time of frame k of a file with N nodes and U user values.
int64_t SaveTimeOf(const std::string& file, int n, int u, int k)
{
    const std::string bytes = ReadFile(file);
    // Skips the header, both tables and k whole frames, then the user values and the 4-byte
    // counter of frame k. With n = 4, u = 2 and k = 1 that is 472 + 68 + 12 = 552.
    size_t off = 40 + 76 * n + 64 * u + k * (4 * u + 12 + 12 * n) + 4 * u + 4;
    int64_t v = 0;
    // The file is little-endian, so the bytes are taken from the last to the first. at() throws if
    // the file is too short to hold them.
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(off + i));
    return v;
}

}  // namespace

TEST_F(PerfFile, SavedFramesAreByteExact)
{
    // All eight bytes differ, so a wrong byte order or a lost half would show in the header.
    Perf_SetTickRate(0x0102030405060708LL);
    CPerfManager m;
    Profile(m, 2);
    CPerfNode* frame = RootOfTree(m)->GetChild();
    CPerfNode* render = frame->GetChild();
    CPerfNode* update = render->GetSibling();

    // The save time cannot be known beforehand, so it is held between two clock readings. Both
    // bounds are inclusive because the clock may not move between them.
    const int64_t before = Plat_Time64();
    const int values[3][2] = {{7, -3}, {0, INT_MAX}, {INT_MIN, 1}};
    // Nothing is profiled or reset between the saves, so the node totals are the same in all three
    // frames. Only user values, frame counter and save time can differ.
    for (int f = 0; f < 3; ++f) {
        m.IncrementFrameCounter();
        int user[2] = {values[f][0], values[f][1]};
        ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 2)) << f;
    }
    const int64_t after = Plat_Time64();

    Bytes want;
    // Update is node 2 and Render node 3, yet Frame's child link is 3 and Render's sibling link is
    // 2. Position in the table and order in the child list are different things.
    want.header(0x0102030405060708LL, 4, 2)
        .node("Root", -1, -1, 1)
        .node("Frame", 0, -1, 3)
        .node("Update", 1, -1, -1)
        .node("Render", 1, 2, -1)
        .name("objects")
        .name("draw calls");
    for (int f = 0; f < 3; ++f) {
        const int64_t saved = SaveTimeOf(Path(), 4, 2, f);
        EXPECT_GE(saved, before);
        EXPECT_LE(saved, after);
        // The save time is copied from the file under test, so the comparison below proves its
        // place in the frame, while its value rests on the two bounds above.
        want.i32(values[f][0]).i32(values[f][1]).i32(f + 1).i64(saved);
        // Root has a record in each frame too, with no calls and no time.
        want.i32(0).i64(0);
        // Records follow the node table, Update before Render, not the child list.
        for (CPerfNode* n : {frame, update, render}) want.i32(n->GetTotalCalls()).i64(n->GetTotalTime());
    }
    const std::string got = ReadFile(Path());
    // 40 + 304 + 128 bytes of header and tables and three frames of 68 make 676. Checking the size
    // first gives a clearer failure than the byte comparison.
    ASSERT_EQ(got.size(), 40u + 76 * 4 + 64 * 2 + 3 * (4 * 2 + 12 + 12 * 4));
    EXPECT_EQ(got, want.s);
    EXPECT_EQ(got.substr(0, 8), "FREP0001");

    int frames = -1, users = -1;
    CPerfManager reader;
    ASSERT_TRUE(reader.OpenDataFile(Path().c_str(), &frames, &users));
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(users, 2);
}

TEST_F(PerfFile, OpenRebuildsTheTreeAndLoadPutsFramesIntoIt)
{
    // Too large for 32 bits, so the rate must be stored and restored in full width.
    Perf_SetTickRate(3000000000LL);
    CPerfManager m;
    std::vector<std::vector<int64_t>> times;
    for (int f = 0; f < 3; ++f) {
        // Reset clears the counts but keeps the nodes. Frame f then holds exactly f + 1 calls per
        // node and a frame counter of 1, and the file still matches the tree.
        m.Reset();
        Profile(m, f + 1);
        m.IncrementFrameCounter();
        int user[2] = {10 * f, -f};
        ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 2));
        CPerfIterator* it = m.GetIterator();
        CPerfNode* frame = it->First();
        // Stored in index order, Frame, Update, Render, so that entry i - 1 belongs to node i.
        // Render heads Frame's child list, so Update is reached as its sibling.
        times.push_back({frame->GetTotalTime(), frame->GetChild()->GetSibling()->GetTotalTime(),
                         frame->GetChild()->GetTotalTime()});
        m.ReleaseIterator(it);
    }

    // Another rate is set first, so the value checked below can only have come from the file.
    Perf_SetTickRate(1);
    CPerfManager r;
    int frames = 0, users = 0;
    ASSERT_TRUE(r.OpenDataFile(Path().c_str(), &frames, &users));
    ASSERT_TRUE(r.OpenDataFile(Path().c_str(), nullptr, nullptr));  // outputs are optional
    EXPECT_EQ(PerfGetTickRate(), 3000000000LL);
    EXPECT_EQ(frames, 3);
    // Still Root and three others after two opens: the second replaced the tree of the first and
    // did not add to it.
    EXPECT_EQ(NodeCount(r), 4);
    // Root has index 0 but is not handed out by GetNode; it is reached as the parent of node 1.
    // The valid indexes here are 1 to 3.
    EXPECT_EQ(r.GetNode(0), nullptr);
    EXPECT_EQ(r.GetNode(4), nullptr);
    EXPECT_STREQ(r.GetNode(1)->GetName(), "Frame");
    EXPECT_STREQ(r.GetNode(2)->GetName(), "Update");
    EXPECT_STREQ(r.GetNode(3)->GetName(), "Render");
    EXPECT_EQ(r.GetNode(1)->GetChild(), r.GetNode(3));
    EXPECT_EQ(r.GetNode(3)->GetSibling(), r.GetNode(2));
    EXPECT_EQ(r.GetNode(2)->GetParent(), r.GetNode(1));
    EXPECT_STREQ(r.GetNode(1)->GetParent()->GetName(), "Root");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(r.GetNode(i)->GetIndex(), i);

    // Loading backwards shows that any frame can be fetched on its own, and that a load replaces
    // totals instead of adding to them: frame 1 must give 2 calls right after frame 2 gave 3.
    for (int f = 2; f >= 0; --f) {
        int user[2] = {};
        int64_t saved = 0;
        ASSERT_TRUE(r.LoadDataFrame(Path().c_str(), f, user, &saved)) << f;
        EXPECT_EQ(user[0], 10 * f);
        EXPECT_EQ(user[1], -f);
        EXPECT_GT(saved, 0);
        EXPECT_EQ(r.GetFrameCountSinceReset(), 1);
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(r.GetNode(i)->GetTotalCalls(), f + 1);
            EXPECT_EQ(r.GetNode(i)->GetTotalTime(), times[f][i - 1]);
        }
    }
    EXPECT_TRUE(r.LoadDataFrame(Path().c_str(), 1, nullptr, nullptr));
    // Three frames have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(r.LoadDataFrame(Path().c_str(), 3, nullptr, nullptr));
    EXPECT_FALSE(r.LoadDataFrame(Path().c_str(), -1, nullptr, nullptr));

    // The loaded tree is walked like a profiled one.
    CPerfIterator* it = r.GetIterator();
    EXPECT_STREQ(it->GetCurrentName(), "Frame");
    // Child 0 is the head of the child list, which is Render, although Update has the lower index.
    it->EnterChild(0);
    EXPECT_STREQ(it->GetCurrentName(), "Render");
    r.ReleaseIterator(it);

    // A copy of an opened manager owns its own tables.
    CPerfManager copy(r);
    ASSERT_NE(copy.GetNode(1), r.GetNode(1));
    EXPECT_STREQ(copy.GetNode(3)->GetName(), "Render");
    // The name text needs storage of its own as well: a pointer into r's tables could not outlive
    // them.
    EXPECT_NE(copy.GetNode(3)->GetName(), r.GetNode(3)->GetName());
    EXPECT_TRUE(copy.LoadDataFrame(Path().c_str(), 0, nullptr, nullptr));
}

TEST_F(PerfFile, LoadNeedsTheOpenedCounts)
{
    // Three files are made: a.pfl has four nodes and no user values, b.pfl has five nodes, and
    // c.pfl has four nodes and one user value. Each of the last two differs from a.pfl in just one
    // count.
    CPerfManager m;
    Profile(m, 1);
    ASSERT_TRUE(m.SaveDataFrame(Path("a.pfl").c_str(), nullptr, nullptr, 0));
    CPerfManager bigger;
    Profile(bigger, 1);
    static const char extra[] = "Extra";
    bigger.StartProfile(extra);
    bigger.StopProfile();
    ASSERT_TRUE(bigger.SaveDataFrame(Path("b.pfl").c_str(), nullptr, nullptr, 0));
    int one[1] = {5};
    ASSERT_TRUE(m.SaveDataFrame(Path("c.pfl").c_str(), one, kUserNames, 1));

    CPerfManager r;
    EXPECT_FALSE(r.LoadDataFrame(Path("a.pfl").c_str(), 0, nullptr, nullptr));  // nothing opened
    ASSERT_TRUE(r.OpenDataFile(Path("a.pfl").c_str(), nullptr, nullptr));
    // A marker that must survive the load, since a file without user values has nothing to put
    // there.
    int user[1] = {99};
    EXPECT_TRUE(r.LoadDataFrame(Path("a.pfl").c_str(), 0, nullptr, nullptr));
    EXPECT_TRUE(r.LoadDataFrame(Path("a.pfl").c_str(), 0, user, nullptr));
    EXPECT_EQ(user[0], 99);  // U = 0: nothing read
    EXPECT_FALSE(r.LoadDataFrame(Path("b.pfl").c_str(), 0, nullptr, nullptr));  // other N
    EXPECT_FALSE(r.LoadDataFrame(Path("c.pfl").c_str(), 0, user, nullptr));     // other U
    EXPECT_FALSE(r.LoadDataFrame(Path("missing.pfl").c_str(), 0, nullptr, nullptr));
    EXPECT_FALSE(r.LoadDataFrame(nullptr, 0, nullptr, nullptr));

    // Profiling on an opened manager adds nodes beside the loaded ones.
    Profile(r, 1);
    EXPECT_EQ(NodeCount(r), 4);
    // The indexes still end at 3 after the profiling, yet the frame that loaded a moment ago is
    // refused from here on.
    EXPECT_EQ(r.GetNode(4), nullptr);
    EXPECT_FALSE(r.LoadDataFrame(Path("a.pfl").c_str(), 0, nullptr, nullptr));
}

TEST_F(PerfFile, OnlyOpenChecksMagicAndVersion)
{
    CPerfManager m;
    Profile(m, 1);
    m.IncrementFrameCounter();
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    // The first and last byte of each of the two four-byte fields at the start of the file.
    for (int at : {0, 3, 4, 7}) {
        std::string bytes = ReadFile(Path());
        // Flipping one bit guarantees a changed byte, whatever its value was.
        bytes[at] ^= 0x20;
        WriteFile(Path("bad.pfl"), bytes);
        CPerfManager r;
        int frames = -1;
        EXPECT_FALSE(r.OpenDataFile(Path("bad.pfl").c_str(), &frames, nullptr)) << at;
        EXPECT_EQ(frames, -1);
        int total = 0;
        // The readers go by the counts in the header and still answer. Both frames have counter 1,
        // which gives 2, and the range end of 10 is cut to the two frames present.
        EXPECT_TRUE(r.GetTotalFrame(Path("bad.pfl").c_str(), total, 0, 10));
        EXPECT_EQ(total, 2);
    }
}

TEST_F(PerfFile, AGrownTreeMigratesTheFile)
{
    CPerfManager m;
    Profile(m, 1);
    int user[1] = {1};
    // The loop also raises the user value, so the frames hold 1 and 2 and the save after the tree
    // has grown writes 3.
    for (int f = 0; f < 2; ++f, ++user[0]) ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 1));
    const std::string old = ReadFile(Path());
    CPerfIterator* it = m.GetIterator();
    // The iterator starts at the first top-level node, Frame, which is node 1 in the file. Its
    // time is not touched again, so each saved frame holds this value.
    const int64_t frameTime = it->GetCurrentTotalTime();
    m.ReleaseIterator(it);

    static const char grown[] = "Physics";
    // Started at top level, so it becomes a sibling of Frame. It gets the next free index, 4, and
    // the older nodes keep theirs.
    m.StartProfile(grown);
    m.StopProfile();
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 1));
    // The backup made during the migration must be gone once the new file is complete.
    EXPECT_FALSE(FileExists(Path() + ".bak.pfl"));

    const std::string now = ReadFile(Path());
    // One more node adds 76 bytes to the tables, 408 to 484, and 12 bytes to each frame, 64 to 76.
    // With the new frame the file has 484 + 3 * 76 = 712 bytes.
    const size_t oldTables = 40 + 76 * 4 + 64, newTables = 40 + 76 * 5 + 64;
    const size_t oldFrame = 4 + 12 + 12 * 4, newFrame = 4 + 12 + 12 * 5;
    ASSERT_EQ(now.size(), newTables + 3 * newFrame);
    for (int f = 0; f < 2; ++f) {
        // Old frames move over byte for byte, with counter and save time unchanged. This works
        // because the new node's record goes after the old ones.
        EXPECT_EQ(now.substr(newTables + f * newFrame, oldFrame), old.substr(oldTables + f * oldFrame, oldFrame));
        // The node did not exist when these frames were saved, so it gets no calls and no time in
        // them.
        EXPECT_EQ(now.substr(newTables + f * newFrame + oldFrame, 12), std::string(12, '\0'));
    }
    CPerfManager r;
    int frames = 0;
    ASSERT_TRUE(r.OpenDataFile(Path().c_str(), &frames, nullptr));
    EXPECT_EQ(frames, 3);
    EXPECT_STREQ(r.GetNode(4)->GetName(), "Physics");
    int64_t total = 0;
    int calls = 0;
    // The range end is exclusive, so 0 to 2 covers just the two migrated frames.
    ASSERT_TRUE(r.GetNodeTotalData(Path().c_str(), 1, total, calls, 0, 2));
    EXPECT_EQ(total, 2 * frameTime);
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(r.GetNodeTotalData(Path().c_str(), 4, total, calls, 0, 3));
    EXPECT_EQ(calls, 1);  // only the frame saved after the node was added
}

TEST_F(PerfFile, MismatchedFilesStartAnew)
{
    // Only a tree that has grown, with the same user count, leads to a migration. Each case breaks
    // one half of that rule, and the old frames are then dropped.
    struct Case {
        const char* what;
        int userCount;
        bool fewerNodes;
    } cases[] = {{"other user count", 1, false}, {"fewer nodes in the tree", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(Path().c_str());
        CPerfManager m;
        Profile(m, 1);
        // Three frames go in first, so that finding a single one later proves a new file and not
        // an append.
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
        // Root and Frame only, two nodes against the four in the file.
        CPerfManager small;
        small.StartProfile(kFrame);
        small.StopProfile();
        CPerfManager& saver = c.fewerNodes ? small : m;
        int user[1] = {4};
        ASSERT_TRUE(saver.SaveDataFrame(Path().c_str(), user, kUserNames, c.userCount));
        CPerfManager r;
        int frames = 0, users = -1;
        ASSERT_TRUE(r.OpenDataFile(Path().c_str(), &frames, &users));
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(users, c.userCount);
    }
    // A file shorter than a header, or shorter than its own tables, too.
    for (const std::string& stub : {std::string("FREP"), Bytes().header(1, 4, 0).s}) {
        // The first stub ends inside the header. The second has a whole header with the right
        // counts for the tree below, so only the absent node table gives it away.
        WriteFile(Path(), stub);
        CPerfManager m;
        Profile(m, 1);
        ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
        // Header, four node records and a single frame: 404 bytes, with nothing left of the stub.
        EXPECT_EQ(ReadFile(Path()).size(), 40u + 76 * 4 + 12 + 48);
    }
}

TEST_F(PerfFile, AppendingAfterATornFrameKeepsEveryWholeFrame)
{
    const size_t tables = 40 + 76 * 4 + 64 * 2, frame = 4 * 2 + 12 + 12 * 4;
    // Bytes of the torn third frame left in the file by an interrupted write.
    for (size_t torn : {size_t{1}, frame / 2, frame - 1}) {
        SCOPED_TRACE(torn);
        std::remove(Path().c_str());
        CPerfManager m;
        Profile(m, 1);
        // The frame with 999 is the one torn below, so that value must not turn up in any frame
        // read back.
        for (int value : {111, 222, 999}) {
            m.IncrementFrameCounter();
            int user[2] = {value, -value};
            ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 2));
        }
        // Keeps two whole frames and 1, 34 or 67 bytes of the third, which has 68.
        WriteFile(Path(), ReadFile(Path()).substr(0, tables + 2 * frame + torn));

        m.IncrementFrameCounter();
        int user[2] = {333, -333};
        ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 2));
        // The new frame has to start where the torn one did. Written behind the leftover bytes, it
        // would be out of step with the frame size and read back as garbage.
        EXPECT_EQ(ReadFile(Path()).size(), tables + 3 * frame);

        CPerfManager r;
        int frames = 0;
        ASSERT_TRUE(r.OpenDataFile(Path().c_str(), &frames, nullptr));
        ASSERT_EQ(frames, 3);
        // The manager went on counting through the lost frame, so the counters read 1, 2 and 4.
        // User value and counter together show which saves survived.
        const int values[] = {111, 222, 333}, counters[] = {1, 2, 4};
        for (int f = 0; f < 3; ++f) {
            int got[2] = {};
            ASSERT_TRUE(r.LoadDataFrame(Path().c_str(), f, got, nullptr)) << f;
            EXPECT_EQ(got[0], values[f]) << f;
            EXPECT_EQ(got[1], -values[f]) << f;
            EXPECT_EQ(r.GetFrameCountSinceReset(), counters[f]) << f;
            EXPECT_EQ(r.GetNode(1)->GetTotalCalls(), 1) << f;
        }
    }
}

TEST_F(PerfFile, ReadersCollectOneValueOverTheFrames)
{
    CPerfManager m;
    Profile(m, 1);
    // Frame counters 2, 0, 1, 4 and user values with ties at the extremes.
    const int counters[] = {2, 0, 1, 4};
    const int values[][2] = {{5, -1}, {9, -7}, {9, -7}, {-2, 3}};
    std::vector<int64_t> frameTimes;
    for (int f = 0; f < 4; ++f) {
        m.Reset();
        for (int i = 0; i < counters[f]; ++i) m.IncrementFrameCounter();
        // The node records exist in frame 1 all the same, because Reset keeps the tree; they just
        // hold zeros.
        if (f != 1) Profile(m, 1);  // frame 1: no time at all
        int user[2] = {values[f][0], values[f][1]};
        ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, kUserNames, 2));
        CPerfIterator* it = m.GetIterator();
        frameTimes.push_back(it->GetCurrentTotalTime());
        m.ReleaseIterator(it);
    }

    // Filled with -1 so that an entry that was skipped cannot pass for a real zero.
    std::vector<int64_t> times(4, -1), averages(4, -1);
    int64_t maxTime, minTime, maxAverage;
    int maxFrame, minFrame;
    ASSERT_TRUE(m.GetNodeTimeArr(Path().c_str(), 1, times.data(), averages.data(), maxTime, minTime, maxFrame,
                                 minFrame, maxAverage));
    int64_t wantMax = INT64_MIN, wantMaxAvg = INT64_MIN;
    int wantMaxFrame = 0;
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(times[f], frameTimes[f]);
        // A frame whose counter is 0 gets the average 0, which avoids a division by zero.
        const int64_t avg = counters[f] >= 1 ? frameTimes[f] / counters[f] : 0;
        EXPECT_EQ(averages[f], avg);
        // The strict comparison keeps the earliest frame when two share the maximum, as the
        // readers do.
        if (frameTimes[f] > wantMax) wantMax = frameTimes[f], wantMaxFrame = f;
        if (avg > wantMaxAvg) wantMaxAvg = avg;
    }
    EXPECT_EQ(maxTime, wantMax);
    EXPECT_EQ(maxFrame, wantMaxFrame);
    EXPECT_EQ(minTime, 0);
    // Frame 1 holds no time. As ties go to the earliest frame, this also needs frame 0 to have
    // measured more than zero ticks.
    EXPECT_EQ(minFrame, 1);
    EXPECT_EQ(maxAverage, wantMaxAvg);

    std::vector<int> v(4);
    int maxValue, minValue;
    ASSERT_TRUE(m.GetUserDataArr(Path().c_str(), 0, v.data(), maxValue, minValue, maxFrame, minFrame));
    EXPECT_EQ(v, (std::vector<int>{5, 9, 9, -2}));
    EXPECT_EQ(maxValue, 9);
    EXPECT_EQ(maxFrame, 1);  // ties keep the earliest frame
    EXPECT_EQ(minValue, -2);
    EXPECT_EQ(minFrame, 3);
    ASSERT_TRUE(m.GetUserDataArr(Path().c_str(), 1, v.data(), maxValue, minValue, maxFrame, minFrame));
    EXPECT_EQ(minValue, -7);
    // The value -7 stands in frames 1 and 2, so the minimum follows the same tie rule as the
    // maximum.
    EXPECT_EQ(minFrame, 1);
    // Two user values allow the indexes 0 and 1, and four nodes allow 0 to 3; the calls below use
    // the first values outside.
    EXPECT_FALSE(m.GetUserDataArr(Path().c_str(), 2, v.data(), maxValue, minValue, maxFrame, minFrame));
    EXPECT_FALSE(m.GetUserDataArr(Path().c_str(), -1, v.data(), maxValue, minValue, maxFrame, minFrame));
    EXPECT_FALSE(m.GetNodeTimeArr(Path().c_str(), 4, times.data(), averages.data(), maxTime, minTime, maxFrame,
                                  minFrame, maxAverage));

    // Ranges include from and exclude to, and are cut to the frames that exist. For 2 to 100,
    // frames 2 and 3 remain: counters 1 + 4 = 5, first user value 9 - 2 = 7, second -7 + 3 = -4.
    // An empty range such as 3 to 2 succeeds with zeros.
    struct Range {
        int from, to, frames;
        int64_t user0, user1;
    } ranges[] = {{0, 4, 7, 21, -12}, {1, 3, 1, 18, -14}, {2, 100, 5, 7, -4}, {-5, 1, 2, 5, -1}, {3, 2, 0, 0, 0}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.from) + ".." + std::to_string(r.to));
        // Outputs start at -1, so an empty range must really write its zeros.
        int total = -1;
        ASSERT_TRUE(m.GetTotalFrame(Path().c_str(), total, r.from, r.to));
        EXPECT_EQ(total, r.frames);
        int64_t totals[2] = {-1, -1};
        ASSERT_TRUE(m.GetTotalUserDataArr(Path().c_str(), totals, r.from, r.to));
        EXPECT_EQ(totals[0], r.user0);
        EXPECT_EQ(totals[1], r.user1);
        int64_t nodeTime = -1;
        int calls = -1;
        ASSERT_TRUE(m.GetNodeTotalData(Path().c_str(), 2, nodeTime, calls, r.from, r.to));
        int wantCalls = 0;
        // Every frame but 1 holds one call of the node. The range 1 to 3 therefore gives 0 + 1 =
        // 1.
        for (int f = std::max(r.from, 0); f < std::min(r.to, 4); ++f) wantCalls += f != 1;
        EXPECT_EQ(calls, wantCalls);
    }

    // The caller provides 64 bytes for each user value, and name i starts at 64 * i.
    std::vector<char> names(128, 'x');
    ASSERT_TRUE(m.GetUserDataName(Path().c_str(), names.data()));
    EXPECT_STREQ(names.data(), "objects");
    EXPECT_STREQ(names.data() + 64, "draw calls");
}

TEST_F(PerfFile, ReadersFailOnlyWithoutAFileOrHeader)
{
    CPerfManager m;
    Profile(m, 1);
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    // Starts like a valid file but ends after 8 of the 40 header bytes.
    WriteFile(Path("short.pfl"), "FREP0001");
    int64_t t[1], a[1], i64;
    int i, j, k;
    char names[64];
    for (const std::string& file : {Path("missing.pfl"), Path("short.pfl")}) {
        EXPECT_FALSE(m.GetNodeTimeArr(file.c_str(), 1, t, a, i64, i64, i, j, i64));
        EXPECT_FALSE(m.GetUserDataArr(file.c_str(), 0, &i, i, j, k, k));
        EXPECT_FALSE(m.GetTotalFrame(file.c_str(), i, 0, 1));
        EXPECT_FALSE(m.GetNodeTotalData(file.c_str(), 1, i64, i, 0, 1));
        EXPECT_FALSE(m.GetTotalUserDataArr(file.c_str(), t, 0, 1));
        EXPECT_FALSE(m.GetUserDataName(file.c_str(), names));
    }
    EXPECT_FALSE(m.GetTotalFrame(nullptr, i, 0, 1));
    EXPECT_FALSE(m.GetNodeTimeArr(Path().c_str(), 1, nullptr, a, i64, i64, i, j, i64));
    EXPECT_FALSE(m.GetTotalUserDataArr(Path().c_str(), nullptr, 0, 1));
    EXPECT_FALSE(m.GetUserDataName(Path().c_str(), nullptr));
    EXPECT_FALSE(m.GetUserDataName(Path().c_str(), names));  // U = 0: nothing to read
    // A file without frames still answers, with the starting extremes.
    CPerfManager empty;
    // Writes the header and tables without a frame, so there is nothing for the readers to visit.
    ASSERT_TRUE(empty.CreateFileHeader(Path("empty.pfl").c_str(), 0, nullptr));
    int64_t maxTime = 0, minTime = 0, maxAverage = 0;
    // Node 0 is accepted here: the readers take table indexes, Root included, unlike GetNode.
    ASSERT_TRUE(empty.GetNodeTimeArr(Path("empty.pfl").c_str(), 0, t, a, maxTime, minTime, i, j, maxAverage));
    // With no frame to compare, the maximum stays below the minimum. Callers can recognise an
    // empty file by that.
    EXPECT_EQ(maxTime, INT64_MIN);
    EXPECT_EQ(minTime, INT64_MAX);
    EXPECT_EQ(maxAverage, INT64_MIN);
}

// ---------------------------------------------------------------- choices where behaviour was open
TEST_F(PerfFile, NullUserDataWithACountIsRefused)
{
    CPerfManager m;
    Profile(m, 1);
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    const std::string before = ReadFile(Path());
    // The file has no user values, so a count of 2 would normally start it anew. The refusal must
    // come before that, or the saved frame would be lost.
    EXPECT_FALSE(m.SaveDataFrame(Path().c_str(), nullptr, kUserNames, 2));
    EXPECT_FALSE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, -1));
    EXPECT_FALSE(m.SaveDataFrame(nullptr, nullptr, nullptr, 0));
    // A count needs an array of names, though a single entry of that array may be null, as the
    // next test shows.
    EXPECT_FALSE(m.CreateFileHeader(Path().c_str(), 1, nullptr));
    EXPECT_FALSE(m.CreateFileHeader(Path().c_str(), -1, nullptr));
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(PerfFile, LongNamesAreCutTo63Characters)
{
    static const std::string longName(100, 'n');
    // The null entry must still take up its full 64-byte field, or everything after it in the file
    // would shift.
    const char* userNames[] = {longName.c_str(), nullptr};
    CPerfManager m;
    m.StartProfile(longName.c_str());
    m.StopProfile();
    int user[2] = {1, 2};
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), user, userNames, 2));
    const std::string bytes = ReadFile(Path());
    // Node 1 starts at byte 116, with its name first: 63 characters and the terminator fill the
    // field.
    EXPECT_EQ(bytes.substr(40 + 76, 64), std::string(63, 'n') + '\0');
    EXPECT_EQ(bytes.substr(40 + 2 * 76, 64), std::string(63, 'n') + '\0');
    EXPECT_EQ(bytes.substr(40 + 2 * 76 + 64, 64), std::string(64, '\0'));  // a null name
    CPerfManager r;
    ASSERT_TRUE(r.OpenDataFile(Path().c_str(), nullptr, nullptr));
    EXPECT_EQ(std::string(r.GetNode(1)->GetName()), std::string(63, 'n'));

    // The caller's array needs an entry for every node, Root included, because the export places
    // each node at its index.
    PERF_NODE_HEADER table[2];
    m.ExportNodeHeader(RootOfTree(m), table);
    EXPECT_EQ(std::string(table[1].szName), std::string(63, 'n'));
    EXPECT_EQ(table[0].nChild, 1);
    EXPECT_EQ(table[1].nParent, 0);
    PERF_NODE_DATA data[2];
    m.ExportNodeData(RootOfTree(m), data);
    EXPECT_EQ(data[1].nTotalCalls, 1);
    // Root is exported with zeros even though the node below it was called.
    EXPECT_EQ(data[0].nTotalCalls, 0);
}

TEST_F(PerfFile, OpenIsRefusedWhileASampleIsOpen)
{
    CPerfManager m;
    Profile(m, 1);
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    CPerfManager r;
    // Opening replaces the whole tree, while an open sample still has a node in the old one to
    // return to. Once StopProfile has closed it, the same call succeeds.
    r.StartProfile(kFrame);
    EXPECT_FALSE(r.OpenDataFile(Path().c_str(), nullptr, nullptr));
    r.StopProfile();
    EXPECT_TRUE(r.OpenDataFile(Path().c_str(), nullptr, nullptr));
}

TEST_F(PerfFile, MigrationThatCannotBackUpKeepsTheFile)
{
    CPerfManager m;
    Profile(m, 1);
    ASSERT_TRUE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    const std::string before = ReadFile(Path());
    static const char grown[] = "Grown";
    // Five nodes against the four in the file, so the next save has to migrate it, and for that it
    // needs the backup.
    m.StartProfile(grown);
    m.StopProfile();

    // The backup name is taken by a folder.
    ASSERT_TRUE(Plat_CreateDirectory((Path() + ".bak.pfl").c_str()));
    EXPECT_FALSE(m.SaveDataFrame(Path().c_str(), nullptr, nullptr, 0));
    // A failed migration must leave the data as it was, down to the last byte.
    EXPECT_EQ(ReadFile(Path()), before);

    // The backup name would not fit in 259 characters.
    const std::string longFile = m_dir / (std::string(255 - m_dir.Path().size(), 'L'));
    // The suffix .bak.pfl adds 8 characters, which makes 263 and exceeds the limit, while the
    // file's own name still fits.
    ASSERT_EQ(longFile.size(), 255u);
    // A separate manager with the ungrown tree creates the file, so that the save through m below
    // is again a migration.
    CPerfManager small;
    Profile(small, 1);
    ASSERT_TRUE(small.SaveDataFrame(longFile.c_str(), nullptr, nullptr, 0));
    const std::string kept = ReadFile(longFile);
    EXPECT_FALSE(m.SaveDataFrame(longFile.c_str(), nullptr, nullptr, 0));
    EXPECT_EQ(ReadFile(longFile), kept);

    // Counts that are not the file's are refused.
    EXPECT_FALSE(m.RecreateDataFile(Path().c_str(), 3, 1, kUserNames));
    // The file has four nodes and the tree in m five, so neither 6 nor 0 fits; the call above
    // fails on its user count as well, as the file has none.
    EXPECT_FALSE(m.RecreateDataFile(Path().c_str(), 6, 0, nullptr));
    EXPECT_FALSE(m.RecreateDataFile(Path().c_str(), 0, 0, nullptr));
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(PerfFile, PathsInEitherForm)
{
    CPerfManager m;
    Profile(m, 1);
    const std::string internal = m_dir.Internal() + "win.pfl";
    ASSERT_TRUE(m.SaveDataFrame(internal.c_str(), nullptr, nullptr, 0));
    ASSERT_TRUE(m.SaveDataFrame(Path("win.pfl").c_str(), nullptr, nullptr, 0));
    int frames = 0;
    CPerfManager r;
    ASSERT_TRUE(r.OpenDataFile(internal.c_str(), &frames, nullptr));
    // Both saves must have reached one file. Had the two forms of the path led to different files,
    // each would hold a single frame.
    EXPECT_EQ(frames, 2);
}
