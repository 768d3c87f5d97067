// PlatTimeWin32.cpp: clocks and the local date on Windows.
#include <ctime>

#include "platform/PlatTime.h"
#include "platform/PlatWin32.h"

namespace {

// Turns performance counter ticks into seconds since the first reading, and takes tick count,
// sleep, calendar time and local date straight from the system.
int64_t Counter()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

double CounterFrequency()
{
    // Queried once, since the frequency stays fixed while the system runs.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

}  // namespace

double Plat_MonotonicSeconds()
{
    static const int64_t start = Counter();
    // At 10000000 ticks a second, a difference of 5000000 gives 0.5.
    return static_cast<double>(Counter() - start) / CounterFrequency();
}

DWORD Plat_TickCount() { return GetTickCount(); }

void Plat_Sleep(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }

int64_t Plat_Time64() { return static_cast<int64_t>(_time64(nullptr)); }

VantLocalDate Plat_SystemLocalDate()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return VantLocalDate{st.wYear, st.wMonth, st.wDay};
}
