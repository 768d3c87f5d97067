// PlatTime.h: clocks and dates (not installed).
#pragma once

#include <cstdint>

#include "platform/VantPlatform.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    include <intrin.h>
#  else
#    include <x86intrin.h>
#  endif
#  define VANT_HAVE_RDTSC 1
#else
#  include <chrono>
#endif

// The local calendar date, from the host's source when one is set.
VantLocalDate Plat_LocalDate();

// Milliseconds since an arbitrary start, wrapping at 32 bits (GetTickCount).
DWORD Plat_TickCount();
void Plat_Sleep(DWORD dwMilliseconds);

// Seconds since 1970, 64-bit (the runtime's calendar time).
int64_t Plat_Time64();

// Seconds of the system's monotonic clock since its first reading in this
// process: the default absolute time.
double Plat_MonotonicSeconds();

// The system's local calendar date: the default date source.
VantLocalDate Plat_SystemLocalDate();

// Seconds of the absolute time source (the host's, or the monotonic clock
// counted from first use).
double Plat_AbsoluteTime();

// The processor's time-stamp counter; a nanosecond clock where there is none.
inline uint64_t Plat_ReadTimeStamp()
{
#if defined(VANT_HAVE_RDTSC)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
#endif
}

// DXUtil_Timer at full precision: the same process-wide state, the result in
// double seconds.
double Plat_Timer(TIMER_COMMAND command);
