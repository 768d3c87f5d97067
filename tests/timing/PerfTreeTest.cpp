// The profiler tree: call paths, recursion, resets, iteration, copies and
// the tick rate.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "PerfTestSupport.h"
#include "support/VantTestSupport.h"
#include "timing/PerfTree.h"
#include "timing/VantTiming.h"

namespace {

// Read during static initialisation, before any test can change it.
const int64_t g_rateAtLoad = PerfGetTickRate();

// One pointer per name serves all the tests, because the tree matches names by address and two
// equal literals could otherwise count as two nodes.
const char* const A = "A";
const char* const B = "B";
const char* const C = "C";

// Works under whatever node is open and leaves that node open again, so a test can add children
// without losing its place.
void Sample(CPerfManager& m, const char* name) { m.StartProfile(name), m.StopProfile(); }

// Names of a node's children in list order.
std::vector<std::string> Children(CPerfNode* n)
{
    // Copying into strings makes the tests compare names by text, although the tree itself tells
    // nodes apart by the address of the name.
    std::vector<std::string> names;
    for (CPerfNode* c = n->GetChild(); c; c = c->GetSibling()) names.push_back(c->GetName());
    return names;
}

// The node stays usable after the helper has released its iterator, since it belongs to the
// manager's tree.
CPerfNode* RootOf(CPerfManager& m) { return perf_test::RootOfTree(m); }

}  // namespace

TEST(PerfTree, CallPathsMakeOneNodeEach)
{
    CPerfManager m;
    // The second and third passes must find the nodes of the first, which is why the call counts
    // reach 3 while the indices stop at 2.
    for (int i = 0; i < 3; ++i) {
        m.StartProfile(A);
        m.StartProfile(B);
        m.StopProfile();
        m.StopProfile();
    }
    CPerfNode* root = RootOf(m);
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetIndex(), 0);
    ASSERT_EQ(Children(root), std::vector<std::string>{"A"});
    CPerfNode* a = root->GetChild();
    CPerfNode* b = a->GetChild();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(a->GetTotalCalls(), 3);
    EXPECT_EQ(b->GetTotalCalls(), 3);
    EXPECT_EQ(b->GetParent(), a);
    // B runs wholly inside A, so A's time includes B's.
    EXPECT_GE(a->GetTotalTime(), b->GetTotalTime());
    EXPECT_GT(b->GetTotalTime(), 0);

    // B straight under the root is another call path; new children come first.
    Sample(m, B);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"B", "A"}));
    // Indices follow creation, not list position: the root is 0, A is 1, the B under A is 2 and
    // this B is 3, though it stands first.
    EXPECT_EQ(root->GetChild()->GetIndex(), 3);
    EXPECT_EQ(m.FindSubNode(root, A), a);
    EXPECT_EQ(m.FindSubNode(a, B), b);
    // Nothing entered the root itself, so its own counters stay at zero even though its children
    // have calls and time.
    EXPECT_EQ(root->GetTotalCalls(), 0);
    EXPECT_EQ(root->GetTotalTime(), 0);
}

TEST(PerfTree, NamesAreMatchedByAddress)
{
    // Two arrays are certain to have different addresses, whereas a compiler may merge two equal
    // literals into one.
    static const char first[] = "same";
    static const char second[] = "same";
    CPerfManager m;
    Sample(m, first);
    Sample(m, second);
    Sample(m, first);
    CPerfNode* root = RootOf(m);
    ASSERT_EQ(Children(root).size(), 2u);
    // EXPECT_EQ compares the pointers here; EXPECT_STREQ would pass for either node, as both names
    // read the same.
    EXPECT_EQ(root->GetChild()->GetName(), second);
    // The older node sits behind the newer one, and the third sample found it again instead of
    // adding a third node.
    EXPECT_EQ(root->GetChild()->GetSibling()->GetTotalCalls(), 2);
}

TEST(PerfTree, DirectRecursionIsTimedOnceAndCountedEveryTime)
{
    CPerfManager m;
    m.StartProfile(A);
    // Names the node that is already open, so the manager goes one level deeper into the same node
    // and makes no child.
    m.StartProfile(A);
    CPerfNode* a = RootOf(m)->GetChild();
    EXPECT_EQ(a->GetChild(), nullptr);
    m.StopProfile();
    EXPECT_EQ(a->GetTotalTime(), 0);  // the inner exit adds nothing
    m.StopProfile();
    // Both starts count as calls, but only the outermost stop adds time, so the time inside is not
    // added twice.
    EXPECT_EQ(a->GetTotalCalls(), 2);
    EXPECT_GT(a->GetTotalTime(), 0);
    Sample(m, B);  // back at the root
    EXPECT_EQ(Children(RootOf(m)), (std::vector<std::string>{"B", "A"}));
}

TEST(PerfTree, UnbalancedStopsStayAtTheRoot)
{
    CPerfManager m;
    // Nothing is open, so these stops must leave the root current; the A sampled next then has to
    // land directly under it.
    m.StopProfile();
    m.StopProfile();
    Sample(m, A);
    CPerfNode* root = RootOf(m);
    EXPECT_EQ(Children(root), std::vector<std::string>{"A"});
    // Entering the root by its own name never leaves the manager without a node.
    m.StartProfile(root->GetName());
    m.StopProfile();
    // One stop more than there were starts, to show that entering the root by name gives a stop no
    // way to climb past it.
    m.StopProfile();
    Sample(m, B);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"B", "A"}));
}

TEST(PerfTree, ResetKeepsNodesAndZeroesCounters)
{
    // Builds Root -> {C, A -> {C, B}}, with C present on two call paths.
    CPerfManager m;
    m.StartProfile(A);
    Sample(m, B);
    Sample(m, C);
    m.StopProfile();
    Sample(m, C);
    m.IncrementFrameCounter();
    m.IncrementFrameCounter();
    EXPECT_EQ(m.GetFrameCountSinceReset(), 2);
    CPerfNode* root = RootOf(m);
    // Only the root's direct children are added up: the time of B and of the inner C is already
    // part of A's.
    int64_t sum = 0;
    for (CPerfNode* c = root->GetChild(); c; c = c->GetSibling()) sum += c->GetTotalTime();
    EXPECT_EQ(m.GetRootTotalTime(), sum);
    EXPECT_GT(sum, 0);

    m.Reset();
    EXPECT_EQ(m.GetFrameCountSinceReset(), 0);
    // The clock restarts with the reset, so the elapsed time may still be zero.
    EXPECT_GE(m.GetTimeSinceReset(), 0);
    int nodes = 0;
    PerfTreeAccess::ForEach(root, [&](CPerfNode& n) {
        ++nodes;
        EXPECT_EQ(n.GetTotalCalls(), 0) << n.GetName();
        EXPECT_EQ(n.GetTotalTime(), 0) << n.GetName();
    });
    // The root, A, the B and C under A, and the C under the root: the walk visits the root too,
    // and the reset removed nothing.
    EXPECT_EQ(nodes, 5);
    EXPECT_EQ(m.GetRootTotalTime(), 0);
    EXPECT_EQ(root->GetChild()->GetIndex(), 4);  // indices kept
}

TEST(PerfTree, IteratorWalksOneLevelNewestFirst)
{
    CPerfManager m;
    Sample(m, A);
    m.StartProfile(B);
    Sample(m, C);
    m.StopProfile();
    CPerfIterator* it = m.GetIterator();
    ASSERT_NE(it, nullptr);
    // Counts the direct children only, B and A; C lies one level further down.
    EXPECT_EQ(it->GetTotalChild(), 2);
    EXPECT_STREQ(it->GetCurrentParentName(), "Root");
    EXPECT_STREQ(it->First()->GetName(), "B");
    EXPECT_STREQ(it->GetCurrentName(), "B");
    EXPECT_EQ(it->GetCurrentTotalCalls(), 1);
    EXPECT_STREQ(it->Next()->GetName(), "A");
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_TRUE(it->IsDone());
    // A finished walk stays finished and answers with nothing.
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_EQ(it->GetCurrentName(), nullptr);
    EXPECT_EQ(it->GetCurrentTotalCalls(), 0);
    EXPECT_EQ(it->GetCurrentTotalTime(), 0);

    it->EnterChild(0);  // into B
    EXPECT_STREQ(it->GetCurrentParentName(), "B");
    EXPECT_EQ(it->GetCurrentParentTotalCalls(), 1);
    // Entering a child puts the cursor on that node's first child, with no call of First().
    EXPECT_STREQ(it->GetCurrentName(), "C");
    CPerfNode* b = it->Parent();
    // B has the single child C at index 0, so 1 is just past the end, 5 is far past it and -1 lies
    // before it. Each ends the walk but keeps B as the parent.
    for (int bad : {1, 5, -1}) {
        it->EnterChild(bad);
        EXPECT_TRUE(it->IsDone()) << bad;
        EXPECT_EQ(it->Parent(), b) << bad;
    }
    // Climbing has to work from the finished cursor that the last bad index left behind.
    it->EnterParent();
    EXPECT_STREQ(it->GetCurrentParentName(), "Root");
    EXPECT_STREQ(it->GetCurrentName(), "B");
    // Moves on to A, so that finding B again below proves the cursor was put back.
    it->Next();
    it->EnterParent();  // at the root: stays, cursor back to the first child
    EXPECT_STREQ(it->GetCurrentParentName(), "Root");
    EXPECT_STREQ(it->GetCurrentName(), "B");
    it->EnterChild(1);  // A has no children
    EXPECT_STREQ(it->GetCurrentParentName(), "A");
    EXPECT_TRUE(it->IsDone());
    EXPECT_EQ(it->First(), nullptr);

    // Assignment copies the position only; both iterators came from GetIterator, and each is
    // released once.
    CPerfIterator* other = m.GetIterator();
    *other = *it;
    EXPECT_EQ(other->Parent(), it->Parent());
    m.ReleaseIterator(other);
    m.ReleaseIterator(it);
}

TEST(PerfTree, GetNodeIsNullUntilAFileIsOpened)
{
    CPerfManager m;
    Sample(m, A);
    // The live tree does hold a root with index 0 and an A with index 1, yet looking up either
    // gives null.
    for (int i : {-1, 0, 1, 2}) EXPECT_EQ(m.GetNode(i), nullptr) << i;
}

TEST(PerfTree, ScopedSamplesStartAndStop)
{
    CPerfManager m;
    {
        CPerfSample outer(&m, A);
        {
            CPerfSample inner(&m, B);
        }
        // The inner sample ended with its block, so this one enters the same B a second time; had
        // it still been open, the call would not count as a second sample under A.
        CPerfSample again(&m, B);
    }
    CPerfNode* a = RootOf(m)->GetChild();
    ASSERT_EQ(Children(RootOf(m)), std::vector<std::string>{"A"});
    EXPECT_EQ(a->GetChild()->GetTotalCalls(), 2);
    EXPECT_EQ(a->GetChild()->GetChild(), nullptr);
    // Lands beside A only if the outer sample has closed A at the end of its block.
    Sample(m, C);
    EXPECT_EQ(Children(RootOf(m)).size(), 2u);

    // Assignment moves the sample's stop to the other manager.
    CPerfManager other;
    {
        CPerfSample s1(&m, A);
        CPerfSample s2(&other, B);
        // Both samples now refer to the other manager, whose two open nodes, B and C, take the two
        // stops at the closing brace.
        s1 = s2;
        other.StartProfile(C);  // closed by s1's stop
    }
    // s1 no longer stops this manager, so the A it opened is closed by hand.
    m.StopProfile();
    EXPECT_EQ(RootOf(other)->GetChild()->GetChild()->GetTotalCalls(), 1);
}

TEST(PerfTree, CopiesNeverShareATree)
{
    CPerfManager m;
    m.StartProfile(A);
    Sample(m, B);
    Sample(m, C);  // A stays open
    m.IncrementFrameCounter();

    CPerfManager copy(m);
    CPerfManager assigned;
    // Gives the target a tree of its own, which the assignment must replace: afterwards only A may
    // stand under its root.
    Sample(assigned, C);
    assigned = m;
    for (CPerfManager* c : {&copy, &assigned}) {
        CPerfNode* root = RootOf(*c);
        // Stops the test if the tree is shared, because the steps below change the copy.
        ASSERT_NE(root, RootOf(m));
        ASSERT_EQ(Children(root), std::vector<std::string>{"A"});
        EXPECT_EQ(Children(root->GetChild()), (std::vector<std::string>{"C", "B"}));
        EXPECT_NE(root->GetChild(), RootOf(m)->GetChild());
        // The parent link must lead to the copied A, not back into the source tree.
        EXPECT_EQ(root->GetChild()->GetChild()->GetParent(), root->GetChild());
        EXPECT_EQ(c->GetFrameCountSinceReset(), 1);
        // The open sample came along: stopping it returns the copy to its root.
        c->StopProfile();
        EXPECT_GT(root->GetChild()->GetTotalTime(), 0);
        Sample(*c, B);
        EXPECT_EQ(Children(root), (std::vector<std::string>{"B", "A"}));
        // Numbering goes on from the source's: A, B and C took 1 to 3, so the next new node gets
        // 4.
        EXPECT_EQ(root->GetChild()->GetIndex(), 4);
    }
    // The source's A was open until here; the stops and samples made on the copies did not reach
    // it.
    m.StopProfile();
    EXPECT_EQ(Children(RootOf(m)), std::vector<std::string>{"A"});

    // Node copies are detached snapshots: values, never links.
    CPerfNode* a = RootOf(m)->GetChild();
    // Assignment onto an existing node and copy construction below must both carry the values and
    // drop the links.
    CPerfNode snapshot(a->GetName());
    snapshot = *a;
    EXPECT_EQ(snapshot.GetTotalCalls(), 1);
    EXPECT_EQ(snapshot.GetIndex(), 1);
    EXPECT_EQ(snapshot.GetChild(), nullptr);
    EXPECT_EQ(snapshot.GetParent(), nullptr);
    CPerfNode copied(*a);
    EXPECT_EQ(copied.GetTotalTime(), a->GetTotalTime());
    EXPECT_EQ(copied.GetSibling(), nullptr);
}

TEST(PerfTree, DeepTreesAreWalkedAndDestroyedWithoutRecursion)
{
    // Deep enough to overflow the stack of a recursive destructor.
    constexpr int kDepth = 300000;
    // Each element's address serves as a name of its own, which yields one long chain of distinct
    // nodes without any text.
    std::vector<char> names(kDepth);
    auto m = std::make_unique<CPerfManager>();
    for (int i = 0; i < kDepth; ++i) m->StartProfile(&names[i]);
    for (int i = 0; i < kDepth; ++i) m->StopProfile();
    // Reset, copy, walk and destruction each have to cope with the full depth.
    m->Reset();
    CPerfManager copy(*m);
    int nodes = 0;
    PerfTreeAccess::ForEach(RootOf(copy), [&](CPerfNode&) { ++nodes; });
    // The chain plus the root.
    EXPECT_EQ(nodes, kDepth + 1);
    // Destroys the source while the copy still lives; the copy's own deep tree goes at the end of
    // the test.
    m.reset();
}

TEST(PerfTree, DefaultManagerExistsFromLoad)
{
    CPerfManager* m = GetDefPerfManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetDefPerfManager(), m);
    CPerfIterator* it = m->GetIterator();
    ASSERT_NE(it, nullptr);
    // Other code may already have added nodes to this shared manager, so only its root is checked.
    EXPECT_STREQ(it->GetCurrentParentName(), "Root");
    m->ReleaseIterator(it);
    CPerfSample s(m, "default manager sample");
}

TEST(PerfTickRate, DefaultUntilMeasured)
{
    EXPECT_EQ(g_rateAtLoad, 2810000000LL);
}

TEST(PerfTickRate, RateFromSamples)
{
    // The rate is the count's advance times 1000 over the milliseconds passed. In the wrapped case
    // 0xF4 - 0xFFFFFF00 is 0x1F4 in 32 bits, that is 500 ms, and 1000000000 counts give 2000000000
    // a second.
    struct Case {
        DWORD t0;
        uint64_t c0;
        DWORD t1;
        uint64_t c1;
        int64_t expected;
    } cases[] = {
        {1000, 0, 1500, 1500000000ull, 3000000000LL},          // 500 ms at 3 GHz
        {0xFFFFFF00u, 10, 0x000000F4u, 1000000010ull, 2000000000LL},  // tick count wrapped
        {42, 100, 42, 900, 7},                                    // no millisecond: unchanged
        {42, 900, 542, 100, 7},                                   // counter went back: unchanged
    };
    for (const Case& c : cases) {
        // The last argument, 7, is the rate to fall back on, so a result of 7 shows that the
        // samples gave none.
        EXPECT_EQ(Perf_RateFromSamples(c.t0, c.c0, c.t1, c.c1, 7), c.expected) << c.t0 << " " << c.t1;
    }
    // Counts too large to multiply by 1000 still give ticks per second.
    EXPECT_EQ(Perf_RateFromSamples(0, 0, 1000, uint64_t{1} << 62, 7), int64_t{1} << 62);
    // 2^62 counts in one millisecond would be 1000 times that per second, more than int64_t holds,
    // so the result stops at the maximum.
    EXPECT_EQ(Perf_RateFromSamples(0, 0, 1, uint64_t{1} << 62, 7), INT64_MAX);
}

TEST(PerfTickRate, CountStoresTheMeasuredRate)
{
    const int64_t before = PerfGetTickRate();
    const int64_t rate = PerfCountTickRate();  // sleeps 500 ms, once in the suite
    EXPECT_GT(rate, 0);
    EXPECT_EQ(PerfGetTickRate(), rate);
    // The rate is shared by the whole process, so it is put back; a failed EXPECT does not leave
    // the test early and cannot skip this.
    Perf_SetTickRate(before);
}
