// PlatParallel.cpp: the host's worker setting and the parallel loop.
#include "platform/PlatParallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/VantPlatform.h"

namespace {

std::atomic<unsigned> g_nWorkers{0};
std::atomic<void (*)(std::size_t)> g_observer{nullptr};

// What the threads of one loop share.
class Loop {
public:
    Loop(std::size_t nCount, const PlatLoopTask& work, const PlatLoopTask& inOrder)
        : m_nCount(nCount), m_work(work), m_inOrder(inOrder)
    {
    }

    // Takes tasks until none is left or the loop has failed.
    void Run(unsigned t)
    {
        for (;;) {
            if (m_bFailed.load(std::memory_order_relaxed)) return;
            const std::size_t i = m_next.fetch_add(1);
            if (i >= m_nCount) return;
            if (void (*observe)(std::size_t) = g_observer.load()) observe(i);
            const bool bWorked = Call(m_work, i, t);
            if (!m_inOrder) continue;
            // Every task taken passes its turn on, failed or not, so that
            // the threads holding later tasks never wait for ever.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_turnPassed.wait(lock, [&] { return m_nTurn == i; });
            lock.unlock();
            if (bWorked) Call(m_inOrder, i, t);
            lock.lock();
            m_nTurn = i + 1;
            lock.unlock();
            m_turnPassed.notify_all();
        }
    }

    bool Failed() const { return m_bFailed.load(); }

private:
    // One call; false (and the loop failed) when it fails, or when the loop
    // had failed before it could start.
    bool Call(const PlatLoopTask& task, std::size_t i, unsigned t)
    {
        if (m_bFailed.load()) return false;
        bool bOk = false;
        try {
            bOk = task(i, t);
        } catch (...) {
            bOk = false;
        }
        if (!bOk) m_bFailed = true;
        return bOk;
    }

    const std::size_t m_nCount;
    const PlatLoopTask& m_work;
    const PlatLoopTask& m_inOrder;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_bFailed{false};
    std::mutex m_mutex;
    std::condition_variable m_turnPassed;
    std::size_t m_nTurn = 0;  // the task whose inOrder call is next
};

}  // namespace

void Vant_SetWorkerThreads(unsigned int count) { g_nWorkers = count; }

unsigned Plat_LoopThreads(std::size_t nCount)
{
    // In 64 bits: the caller's thread added to UINT_MAX workers must not
    // wrap to none where size_t has 32.
    const uint64_t nWanted = static_cast<uint64_t>(g_nWorkers.load()) + 1;
    return static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(nWanted, nCount)));
}

bool Plat_ParallelFor(std::size_t nCount, unsigned nThreads, const PlatLoopTask& work,
                      const PlatLoopTask& inOrder)
{
    Loop loop(nCount, work, inOrder);
    const std::size_t nHelpers = std::min<std::size_t>(nThreads > 1 ? nThreads - 1 : 0, nCount > 1 ? nCount - 1 : 0);
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(nHelpers);
        for (std::size_t k = 1; k <= nHelpers; ++k)
            helpers.emplace_back([&loop, k] { loop.Run(static_cast<unsigned>(k)); });
    } catch (const std::exception&) {
        // The threads that did start, and the caller's, share the tasks.
    }
    loop.Run(0);
    for (std::thread& h : helpers) h.join();
    return !loop.Failed();
}

int Vant_ParallelFor(size_t count, VantTaskFn fn, void* user)
{
    if (!fn) return 0;
    return Plat_ParallelFor(count, Plat_LoopThreads(count),
                            [fn, user](std::size_t i, unsigned t) { return fn(user, i, t) != 0; })
               ? 1
               : 0;
}

void Plat_SetLoopObserver(void (*fn)(std::size_t i)) { g_observer = fn; }
