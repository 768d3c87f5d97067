// DXUtilTimer.cpp: the application timer of the DirectX sample framework,
// over the absolute time source.
#include "platform/PlatTime.h"

namespace {

// Keeps one pausable clock for the whole program, with its state made on first use and shared by
// both entry points. Application time is the current instant minus dBase, and elapsed time is the
// current instant minus dLastElapsed. While the timer is stopped, dStop stands in for the current
// instant, so both readings freeze.
struct TimerState {
    bool bStopped = true;
    double dBase = 0.0;
    double dStop = 0.0;
    double dLastElapsed = 0.0;
    bool bStarted = false;
};

TimerState& Timer()
{
    static TimerState state;
    return state;
}

}  // namespace

double Plat_Timer(TIMER_COMMAND command)
{
    TimerState& t = Timer();
    if (!t.bStarted) {
        // Before the first reset the timer runs from its first use.
        t.bStarted = true;
        t.dBase = t.dLastElapsed = Plat_AbsoluteTime();
        t.bStopped = false;
    }
    // A stopped timer answers from dStop, but starting, resetting and absolute time need the live
    // clock.
    const double now = (t.bStopped && command != TIMER_START && command != TIMER_RESET &&
                        command != TIMER_GETABSOLUTETIME)
                           ? t.dStop
                           : Plat_AbsoluteTime();
    switch (command) {
    case TIMER_RESET:
        t.dBase = now;
        t.dLastElapsed = now;
        t.dStop = 0.0;
        t.bStopped = false;
        return 0.0;
    case TIMER_START:
        // Moves the base by the length of the pause: base 10, stopped at 15 and started at 20
        // gives base 15, so application time resumes at 5.
        if (t.bStopped) t.dBase += now - t.dStop;
        t.dStop = 0.0;
        t.dLastElapsed = now;
        t.bStopped = false;
        return 0.0;
    case TIMER_STOP:
        if (!t.bStopped) {
            t.dStop = now;
            t.dLastElapsed = now;
            t.bStopped = true;
        }
        return 0.0;
    case TIMER_ADVANCE:
        // Steps a stopped timer by a tenth of a second; a running one ignores this.
        if (t.bStopped) t.dStop += 0.1;
        return 0.0;
    case TIMER_GETABSOLUTETIME:
        return now;
    case TIMER_GETAPPTIME:
        return now - t.dBase;
    case TIMER_GETELAPSEDTIME: {
        double elapsed = now - t.dLastElapsed;
        t.dLastElapsed = now;
        return elapsed;
    }
    }
    return -1.0;
}

float DXUtil_Timer(TIMER_COMMAND command) { return static_cast<float>(Plat_Timer(command)); }
