// The parallel loop and the host's worker setting: every task once, the
// in-order step in order on the task's own thread, failures and exceptions
// stopping the loop without escaping, and the caller's thread alone when
// there are no workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatParallel.h"
#include "platform/VantPlatform.h"

namespace {

// What one loop did: per task, how often work and inOrder ran and on which
// thread number; the inOrder calls in the order they came.
struct Record {
    explicit Record(std::size_t n) : work(new std::atomic<int>[n]), workThread(n), inOrderThread(n)
    {
        for (std::size_t i = 0; i < n; ++i) work[i] = 0;
    }
    std::unique_ptr<std::atomic<int>[]> work;
    std::vector<unsigned> workThread, inOrderThread;
    std::vector<std::size_t> inOrder;  // written by the in-order step alone
    std::atomic<unsigned> maxThread{0};
};

TEST(ParallelLoop, RunsEveryTaskOnceAndTheInOrderStepInOrder)
{
    for (unsigned nThreads : {0u, 1u, 2u, 4u, 9u}) {
        for (std::size_t nCount : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(500)}) {
            for (bool bInOrder : {false, true}) {
                SCOPED_TRACE(std::to_string(nThreads) + " threads, " + std::to_string(nCount) + " tasks" +
                             (bInOrder ? ", in order" : ""));
                Record r(nCount);
                auto work = [&](std::size_t i, unsigned t) {
                    // Some tasks take longer, so that later ones end first.
                    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                    ++r.work[i];
                    r.workThread[i] = t;
                    unsigned m = r.maxThread;
                    while (t > m && !r.maxThread.compare_exchange_weak(m, t)) {
                    }
                    return true;
                };
                auto inOrder = [&](std::size_t i, unsigned t) {
                    EXPECT_EQ(r.work[i].load(), 1) << i;  // its work is done
                    r.inOrder.push_back(i);
                    r.inOrderThread[i] = t;
                    return true;
                };
                EXPECT_TRUE(bInOrder ? Plat_ParallelFor(nCount, nThreads, work, inOrder)
                                     : Plat_ParallelFor(nCount, nThreads, work));
                for (std::size_t i = 0; i < nCount; ++i) ASSERT_EQ(r.work[i].load(), 1) << i;
                EXPECT_LT(r.maxThread.load(), std::max(1u, nThreads));
                if (!bInOrder) continue;
                ASSERT_EQ(r.inOrder.size(), nCount);
                for (std::size_t i = 0; i < nCount; ++i) {
                    EXPECT_EQ(r.inOrder[i], i);
                    EXPECT_EQ(r.inOrderThread[i], r.workThread[i]) << i;
                }
            }
        }
    }
}

// On one thread the loop is the plain loop: the caller's thread, every call
// in turn.
TEST(ParallelLoop, OneThreadIsTheCallersInTurn)
{
    for (unsigned nThreads : {0u, 1u}) {
        std::vector<std::string> calls;
        const std::thread::id caller = std::this_thread::get_id();
        bool bElsewhere = false;
        auto note = [&](const char* what) {
            return [&, what](std::size_t i, unsigned t) {
                calls.push_back(what + std::to_string(i) + "/" + std::to_string(t));
                bElsewhere |= std::this_thread::get_id() != caller;
                return true;
            };
        };
        ASSERT_TRUE(Plat_ParallelFor(3, nThreads, note("w"), note("o")));
        EXPECT_EQ(calls, (std::vector<std::string>{"w0/0", "o0/0", "w1/0", "o1/0", "w2/0", "o2/0"}));
        EXPECT_FALSE(bElsewhere);
    }
}

// A call that fails or throws fails the loop; no exception leaves it, no
// task runs twice, no call starts after the failure on one thread, and the
// in-order calls that ran are the first ones, without a gap.
TEST(ParallelLoop, FailuresAndExceptionsStopTheLoop)
{
    enum Where { kWorkFalse, kWorkThrows, kInOrderFalse, kInOrderThrows };
    constexpr std::size_t kCount = 200, kBad = 37;
    for (Where where : {kWorkFalse, kWorkThrows, kInOrderFalse, kInOrderThrows}) {
        for (unsigned nThreads : {1u, 4u}) {
            SCOPED_TRACE("case " + std::to_string(where) + ", " + std::to_string(nThreads) + " threads");
            Record r(kCount);
            auto fail = [](bool bThrow) {
                if (bThrow) throw std::runtime_error("task failed");
                return false;
            };
            auto work = [&](std::size_t i, unsigned) {
                ++r.work[i];
                if (i == kBad && (where == kWorkFalse || where == kWorkThrows)) return fail(where == kWorkThrows);
                return true;
            };
            auto inOrder = [&](std::size_t i, unsigned) {
                r.inOrder.push_back(i);
                if (i == kBad && (where == kInOrderFalse || where == kInOrderThrows))
                    return fail(where == kInOrderThrows);
                return true;
            };
            bool bResult = true;
            EXPECT_NO_THROW(bResult = Plat_ParallelFor(kCount, nThreads, work, inOrder));
            EXPECT_FALSE(bResult);
            std::size_t nRun = 0;
            for (std::size_t i = 0; i < kCount; ++i) {
                ASSERT_LE(r.work[i].load(), 1) << i;
                nRun += r.work[i].load();
            }
            EXPECT_EQ(r.work[kBad].load(), 1);
            for (std::size_t k = 0; k < r.inOrder.size(); ++k) EXPECT_EQ(r.inOrder[k], k);
            const bool bInOrderFails = where == kInOrderFalse || where == kInOrderThrows;
            EXPECT_LE(r.inOrder.size(), bInOrderFails ? kBad + 1 : kBad);
            if (nThreads == 1) {
                EXPECT_EQ(nRun, kBad + 1);
                EXPECT_EQ(r.inOrder.size(), bInOrderFails ? kBad + 1 : kBad);
            }
        }
    }
    // Without an in-order step, likewise.
    std::atomic<int> nCalls{0};
    EXPECT_FALSE(Plat_ParallelFor(10, 1, [&](std::size_t i, unsigned) {
        ++nCalls;
        if (i == 4) throw std::bad_alloc();
        return true;
    }));
    EXPECT_EQ(nCalls.load(), 5);
}

// Asked for four threads, the loop has four tasks run side by side: each
// task waits (up to a generous bound) until all four have started.
TEST(ParallelLoop, RunsTasksSideBySide)
{
    std::mutex m;
    std::condition_variable cv;
    int nIn = 0;
    std::set<std::thread::id> ids;
    auto work = [&](std::size_t, unsigned) {
        std::unique_lock<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
        ++nIn;
        cv.notify_all();
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return nIn == 4; });
    };
    EXPECT_TRUE(Plat_ParallelFor(4, 4, work));
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);
}

// The setting gives the caller's thread and one per worker, never more than
// the tasks; 0 (the default) gives the caller's alone.
TEST(ParallelLoop, ThreadsFollowTheWorkerSetting)
{
    struct Case {
        unsigned workers;
        std::size_t tasks;
        unsigned threads;
    } cases[] = {{0, 0, 1},  {0, 1, 1},       {0, 1000, 1},   {3, 0, 1},
                 {3, 2, 2},  {3, 1000, 4},    {1, 1000, 2},   {UINT_MAX, 5, 5}};
    EXPECT_EQ(Plat_LoopThreads(1000), 1u);  // the default
    for (const Case& c : cases) {
        Vant_SetWorkerThreads(c.workers);
        EXPECT_EQ(Plat_LoopThreads(c.tasks), c.threads) << c.workers << " workers, " << c.tasks << " tasks";
    }
    Vant_SetWorkerThreads(0);
}

// The exported loop follows the setting: every task once, on the caller's
// thread alone by default; a task that returns 0 fails it.
TEST(ParallelLoop, HostsLoopFollowsTheSetting)
{
    struct Tasks {
        std::unique_ptr<std::atomic<int>[]> runs{new std::atomic<int>[300]()};
        std::atomic<int> elsewhere{0};
        std::thread::id caller = std::this_thread::get_id();
        std::size_t stopAt = 300;
    };
    auto task = [](void* user, std::size_t i, unsigned) {
        Tasks& t = *static_cast<Tasks*>(user);
        ++t.runs[i];
        if (std::this_thread::get_id() != t.caller) ++t.elsewhere;
        return i == t.stopAt ? 0 : 1;
    };
    for (unsigned workers : {0u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Vant_SetWorkerThreads(workers);
        Tasks t;
        EXPECT_EQ(Vant_ParallelFor(300, task, &t), 1);
        for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(t.runs[i].load(), 1) << i;
        if (workers == 0) {
            EXPECT_EQ(t.elsewhere.load(), 0);
        }
        Tasks stopped;
        stopped.stopAt = 10;
        EXPECT_EQ(Vant_ParallelFor(300, task, &stopped), 0);
        EXPECT_EQ(stopped.runs[10].load(), 1);
    }
    Vant_SetWorkerThreads(0);
    EXPECT_EQ(Vant_ParallelFor(3, nullptr, nullptr), 0);
}

}  // namespace
