// CopyAhead.h: copying files on a few threads ahead of their use.
//
// Creating and filling files runs side by side on several cores, even
// within one folder. `add` has the files that are new to a library copied
// into its resource folder here, ahead of the imports, which then only
// record them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vantdex/HostFiles.h"

namespace vantdex {

// Copies jobs[i].src to the new file jobs[i].dst on worker threads, in
// order, while the caller takes the results in the same order. A job with
// an empty dst is not copied (Failed). Copies that nobody took are deleted
// when the object goes, so that an interrupted run leaves no stray files.
class CopyAhead {
public:
    struct Job {
        std::string src, dst;
    };

    CopyAhead(std::vector<Job> jobs, unsigned nThreads);
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    // Waits for job i. A Copied result hands dst over to the caller.
    CopyResult Take(std::size_t i);

    // A thread count that suits this machine.
    static unsigned Threads();

private:
    void Work();

    std::vector<Job> m_jobs;
    std::unique_ptr<std::atomic<CopyResult>[]> m_results;
    std::vector<char> m_taken;  // by the caller, who alone looks at it
    std::atomic<std::size_t> m_nextLookUp{0};
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_finished{0};  // jobs done, in any order
    std::atomic<std::size_t> m_target{0};    // what the sleeping caller waits for
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waiting{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
};

}  // namespace vantdex
