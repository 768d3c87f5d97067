// VantPlatform.h: what the host may replace of the platform, and the timer
// utility of the DirectX sample framework.
//
// The library reaches the operating system only through src/platform/. Four
// sources of the platform can be replaced by the host: message boxes, debugger
// output, the local calendar date and the absolute time. Each setter takes a
// function and a user pointer handed back to it on every call; a null function
// restores the default. Set them at start-up, before other threads use the
// library: the setters take no lock.
#pragma once

#include "common/VantCommon.h"

// ---------------------------------------------------------------- message boxes
// Styles and buttons of the index library's messages.
constexpr unsigned int VANT_MB_OK          = 0x00000000u;
constexpr unsigned int VANT_MB_YESNO       = 0x00000004u;
constexpr unsigned int VANT_MB_ICONERROR   = 0x00000010u;
constexpr unsigned int VANT_MB_ICONWARNING = 0x00000030u;
constexpr int VANT_IDOK  = 1;
constexpr int VANT_IDYES = 6;
constexpr int VANT_IDNO  = 7;

// Message boxes of the index library. Returns the button: 1 OK, 6 Yes, 7 No.
// Default: writes "caption: text" to stderr; OK boxes give 1, Yes/No boxes
// give 7 (an unattended run never overwrites a file).
typedef int (*VantMessageBoxFn)(void* user, const char* text, const char* caption, unsigned int style);
VANT_API void Vant_SetMessageBoxHandler(VantMessageBoxFn fn, void* user);

// Debugger output of the file helpers. Default: stderr.
typedef void (*VantDebugOutputFn)(void* user, const char* text);
VANT_API void Vant_SetDebugOutputHandler(VantDebugOutputFn fn, void* user);

// Local calendar date of the dated logs. Default: the system's local date.
struct VantLocalDate {
    uint16_t wYear, wMonth, wDay;  // year, month 1-12, day 1-31
};
// The date source and its setter.
typedef VantLocalDate (*VantLocalDateFn)(void* user);
VANT_API void Vant_SetLocalDateSource(VantLocalDateFn fn, void* user);

// Absolute time in seconds behind DXUtil_Timer and the game clock.
// Default: the monotonic clock, counted from first use, so that 32-bit float
// readings keep sub-millisecond precision however long the machine is up.
typedef double (*VantTimeSourceFn)(void* user);
VANT_API void Vant_SetAbsoluteTimeSource(VantTimeSourceFn fn, void* user);

// ---------------------------------------------------------------- DXUtil_Timer
// The process-wide application timer of the DirectX sample framework.
//   TIMER_RESET            app time and elapsed time restart at 0; running
//   TIMER_START            resumes a stopped timer (stopped time is skipped)
//   TIMER_STOP             freezes app time
//   TIMER_ADVANCE          moves a stopped timer on by 0.1 s
//   TIMER_GETABSOLUTETIME  seconds of the absolute time source
//   TIMER_GETAPPTIME       seconds since the last reset, less stopped time
//   TIMER_GETELAPSEDTIME   seconds since the previous GETELAPSEDTIME
// Commands that only change state return 0. One thread at a time.
enum TIMER_COMMAND {
    TIMER_RESET,
    TIMER_START,
    TIMER_STOP,
    TIMER_ADVANCE,
    TIMER_GETABSOLUTETIME,
    TIMER_GETAPPTIME,
    TIMER_GETELAPSEDTIME
};
// Runs one command of the timer: its reading in seconds, or 0.
VANT_API float DXUtil_Timer(TIMER_COMMAND command);
