// Fixtures of the profiler tests: a small profiled tree and a
// little-endian byte writer for expected and crafted files.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "support/VantTestSupport.h"
#include "timing/PerfTree.h"
#include "timing/VantTiming.h"

namespace perf_test {

inline const char* const kFrame = "Frame";
inline const char* const kUpdate = "Update";
inline const char* const kRender = "Render";

// Root 0 -> Frame 1 -> {Render 3, Update 2}, each entered `reps` times.
inline void Profile(CPerfManager& m, int reps)
{
    for (int i = 0; i < reps; ++i) {
        m.StartProfile(kFrame);
        m.StartProfile(kUpdate);
        m.StopProfile();
        m.StartProfile(kRender);
        m.StopProfile();
        m.StopProfile();
    }
}

struct Bytes {
    std::string s;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& i64(int64_t v)
    {
        for (int i = 0; i < 8; ++i) s += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
        return *this;
    }
    Bytes& raw(const std::string& b)
    {
        s += b;
        return *this;
    }
    Bytes& name(const char* n)  // a 64-byte name field
    {
        std::string f(64, '\0');
        if (n) f.replace(0, std::min<size_t>(std::strlen(n), 63), n, std::min<size_t>(std::strlen(n), 63));
        s += f;
        return *this;
    }
    Bytes& header(int64_t rate, int32_t n, int32_t u, uint32_t magic = PERF_FILE_MAGIC)
    {
        u32(magic).u32(PERF_FILE_VERSION).i64(rate).i32(n).i32(u);
        s += std::string(16, '\0');
        return *this;
    }
    Bytes& node(const char* n, int32_t parent, int32_t sibling, int32_t child)
    {
        return name(n).i32(parent).i32(sibling).i32(child);
    }
};

// Keeps the process-wide tick rate as it was around a test.
class TickRateGuard {
public:
    TickRateGuard() : m_rate(PerfGetTickRate()) {}
    ~TickRateGuard() { Perf_SetTickRate(m_rate); }

private:
    int64_t m_rate;
};

inline CPerfNode* RootOfTree(CPerfManager& m)
{
    CPerfIterator* it = m.GetIterator();
    CPerfNode* root = it->Parent();
    m.ReleaseIterator(it);
    return root;
}

// Nodes of an opened manager: the root and GetNode(1) … GetNode(N - 1).
inline int NodeCount(CPerfManager& m)
{
    int n = 1;
    while (m.GetNode(n)) ++n;
    return n;
}

}  // namespace perf_test
