// PlatTimePosix.cpp: clocks and the local date on a POSIX system.
#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/PlatTime.h"

namespace {

// Reads the monotonic clock for intervals and ticks, and the system clock for calendar time and
// the local date.
int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

// Seconds since the first call in this process.
double Plat_MonotonicSeconds()
{
    // Set before the second reading is taken, so the first result is close to zero and not
    // negative.
    static const int64_t start = MonotonicNanoseconds();
    return static_cast<double>(MonotonicNanoseconds() - start) * 1e-9;
}

DWORD Plat_TickCount()
{
    // Divided in 64 bits before narrowing, so 4294967296 ms wraps to 0.
    return static_cast<DWORD>(static_cast<uint64_t>(MonotonicNanoseconds()) / 1000000u);
}

void Plat_Sleep(DWORD dwMilliseconds)
{
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // A signal leaves the unslept time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t Plat_Time64() { return static_cast<int64_t>(std::time(nullptr)); }

VantLocalDate Plat_SystemLocalDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return VantLocalDate{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                         static_cast<uint16_t>(local.tm_mday)};
}
