// StartProfile/StopProfile and CPerfSample allocate only on a call path's
// first visit. The test program's global operator new counts allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "timing/VantTiming.h"

namespace {
// Every form of new below adds to this and no delete lowers it. gtest's own allocations count too,
// so only the difference between two readings has a meaning.
size_t g_allocations = 0;

void* Allocate(size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which the throwing form would turn into bad_alloc.
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(size_t n)
{
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
// Blocks come from malloc, so the delete forms must hand them to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(PerfHotPath, AllocatesOnlyOnAPathsFirstVisit)
{
    static const char* const names[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "inner"};
    CPerfManager m;
    // Read once the manager exists, so whatever its constructor allocates is left out.
    const size_t atStart = g_allocations;
    for (int i = 0; i < 8; ++i) {  // eight siblings, and one path below the oldest
        m.StartProfile(names[i]);
        if (i == 0) {
            m.StartProfile(names[8]);
            m.StopProfile();
        }
        m.StopProfile();
    }
    EXPECT_EQ(g_allocations - atStart, 9u);  // one node per path

    // Read after the check above, which keeps gtest's allocations there out of the span. The loop
    // revisits s0, s0/inner and s7, and Reset lies inside the span as well.
    const size_t before = g_allocations;
    for (int i = 0; i < 1000; ++i) {
        m.StartProfile(names[0]);
        m.StartProfile(names[8]);
        m.StopProfile();
        m.StopProfile();
        CPerfSample s(&m, names[7]);
    }
    m.Reset();
    EXPECT_EQ(g_allocations, before);
}
