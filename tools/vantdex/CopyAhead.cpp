// CopyAhead.cpp: copying files on a few threads ahead of their use.
#include "vantdex/CopyAhead.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace vantdex {

CopyAhead::CopyAhead(std::vector<Job> jobs, unsigned nThreads)
    : m_jobs(std::move(jobs)),
      m_results(new std::atomic<CopyResult>[m_jobs.size()]),
      m_taken(m_jobs.size(), 0)
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i) m_results[i].store(CopyResult::Pending, std::memory_order_relaxed);
    nThreads = static_cast<unsigned>(std::min<std::size_t>(nThreads, m_jobs.size()));
    try {
        for (unsigned t = 0; t < nThreads; ++t) m_threads.emplace_back(&CopyAhead::Work, this);
    } catch (const std::system_error&) {
        // Fewer threads; with none, Take makes each copy itself.
    }
}

CopyAhead::~CopyAhead()
{
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        if (!m_taken[i] && m_results[i].load() == CopyResult::Copied) RemoveFile(m_jobs[i].dst);
}

void CopyAhead::Work()
{
    // The destinations are looked up first, a stretch at a time, side by
    // side: creating them afterwards is quicker (see LookUp).
    constexpr std::size_t kStretch = 64;
    for (std::size_t from; (from = m_nextLookUp.fetch_add(kStretch)) < m_jobs.size() && !m_stop;)
        for (std::size_t i = from; i < std::min(from + kStretch, m_jobs.size()); ++i)
            if (!m_jobs[i].dst.empty()) LookUp(m_jobs[i].dst);
    for (;;) {
        if (m_stop) return;
        const std::size_t i = m_next.fetch_add(1);
        if (i >= m_jobs.size()) return;
        const Job& job = m_jobs[i];
        m_results[i].store(job.dst.empty() ? CopyResult::Failed : CopyToNewFile(job.src, job.dst));
        const std::size_t finished = m_finished.fetch_add(1) + 1;
        // The caller is woken only when it sleeps and what it waits for is
        // there; seeing m_waiting false means it has yet to look.
        if (m_waiting.load() && finished >= m_target.load()) {
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_done.notify_all();
        }
    }
}

CopyResult CopyAhead::Take(std::size_t i)
{
    CopyResult r = m_results[i].load();
    if (r == CopyResult::Pending && m_threads.empty()) {
        // No worker runs: the copy is made here, in order.
        const Job& job = m_jobs[i];
        r = job.dst.empty() ? CopyResult::Failed : CopyToNewFile(job.src, job.dst);
        m_results[i].store(r);
    }
    if (r == CopyResult::Pending) {
        // Asleep, the caller waits for a batch of further jobs as well, so
        // that it is woken once a batch instead of once a file.
        constexpr std::size_t kBatch = 64;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_target = std::min(m_jobs.size(), m_finished.load() + kBatch);
        m_waiting = true;
        m_done.wait(lock, [&] {
            return (r = m_results[i].load()) != CopyResult::Pending && m_finished.load() >= m_target.load();
        });
        m_waiting = false;
    }
    if (r == CopyResult::Copied) m_taken[i] = 1;
    return r;
}

unsigned CopyAhead::Threads()
{
    // VANTDEX_THREADS=N overrides; 0 copies in turn as the caller asks.
    if (const char* e = std::getenv("VANTDEX_THREADS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(e, &end, 10);
        if (*e && end && !*end) return static_cast<unsigned>(std::min(n, 64ul));
    }
    // More threads than four only wait on the folder's lock; on one core
    // the copies are made in turn.
    const unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 0 : std::min(n, 4u);
}

}  // namespace vantdex
