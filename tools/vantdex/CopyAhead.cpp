// CopyAhead.cpp: copying files side by side ahead of their use.
#include "vantdex/CopyAhead.h"

#include <VantEngineTools.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace vantdex {

CopyAhead::CopyAhead(std::vector<Job> jobs, unsigned nThreads)
    : m_jobs(std::move(jobs)), m_results(m_jobs.size(), CopyResult::Pending), m_taken(m_jobs.size(), 0)
{
    // With more than one thread, the destinations are looked up first, a
    // stretch at a time, side by side: creating them afterwards is quicker
    // (see LookUp). On one thread that would only cost.
    constexpr std::size_t kStretch = 64;
    const std::size_t nStretches = (m_jobs.size() + kStretch - 1) / kStretch;
    if (nThreads > 1) {
        Vant_ParallelFor(
            nStretches,
            [](void* self, std::size_t k, unsigned) {
                const std::vector<Job>& jobs = static_cast<CopyAhead*>(self)->m_jobs;
                for (std::size_t i = k * kStretch; i < std::min((k + 1) * kStretch, jobs.size()); ++i)
                    if (!jobs[i].dst.empty()) LookUp(jobs[i].dst);
                return 1;
            },
            this);
    }
    Vant_ParallelFor(
        m_jobs.size(),
        [](void* self, std::size_t i, unsigned) {
            CopyAhead& c = *static_cast<CopyAhead*>(self);
            const Job& job = c.m_jobs[i];
            c.m_results[i] = job.dst.empty() ? CopyResult::Failed : CopyToNewFile(job.src, job.dst);
            return 1;
        },
        this);
}

CopyAhead::~CopyAhead()
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        if (!m_taken[i] && m_results[i] == CopyResult::Copied) RemoveFile(m_jobs[i].dst);
}

CopyResult CopyAhead::Take(std::size_t i)
{
    // A copy the loop did not reach (it ran out of memory) is made now.
    if (m_results[i] == CopyResult::Pending)
        m_results[i] = m_jobs[i].dst.empty() ? CopyResult::Failed : CopyToNewFile(m_jobs[i].src, m_jobs[i].dst);
    if (m_results[i] == CopyResult::Copied) m_taken[i] = 1;
    return m_results[i];
}

unsigned CopyAhead::Threads()
{
    // VANTDEX_THREADS=N overrides; 0 and 1 work on the main thread alone.
    if (const char* e = std::getenv("VANTDEX_THREADS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(e, &end, 10);
        if (*e && end && !*end) return static_cast<unsigned>(std::max(1ul, std::min(n, 64ul)));
    }
    // More threads than four only wait on the folder's lock; on one core
    // the work is done in turn.
    const unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 1 : std::min(n, 4u);
}

}  // namespace vantdex
