// CopyAhead.h: copying files side by side ahead of their use.
//
// Creating and filling files runs side by side on several cores, even
// within one folder. `add` has the files that are new to a library copied
// into its resource folder here, through the library's parallel loop (on
// the threads vantdex gives it), ahead of the imports, which then only
// record them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vantdex/HostFiles.h"

namespace vantdex {

// Copies jobs[i].src to the new file jobs[i].dst for every job, side by
// side when the library has workers, before the caller takes the results
// in order. A job with an empty dst is not copied (Failed). Copies that
// nobody took are deleted when the object goes, so that an interrupted run
// leaves no stray files.
class CopyAhead {
public:
    struct Job {
        std::string src, dst;
    };

    // nThreads: how many threads the library's loop runs on (1: the
    // caller's alone).
    CopyAhead(std::vector<Job> jobs, unsigned nThreads);
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    // The result of job i. A Copied result hands dst over to the caller.
    CopyResult Take(std::size_t i);

    // How many threads vantdex works on in all, the main one among them:
    // VANTDEX_THREADS=N, or one a core up to four.
    static unsigned Threads();

private:
    std::vector<Job> m_jobs;
    std::vector<CopyResult> m_results;
    std::vector<char> m_taken;
};

}  // namespace vantdex
