// VantPlatform.h: what the host may replace of the platform, and the timer
// utility of the DirectX sample framework.
//
// The library reaches the operating system only through src/platform/. Four
// sources of the platform can be replaced by the host: message boxes, debugger
// output, the local calendar date and the absolute time. Each setter takes a
// function and a user pointer handed back to it on every call; a null function
// restores the default. Set them at start-up, before other threads use the
// library: the setters take no lock.
//
// The library starts no thread unless the host asks for workers with
// Vant_SetWorkerThreads; the hooks are called from the caller's thread only,
// workers or not.
//
// Files on disk, for every family and the host calls below:
//   - A file is replaced so that the user keeps what he had. The new content
//     goes to a temporary file beside the old one, created exclusively under
//     a short name of fixed length, and is renamed over it only once it is
//     whole; it takes the old file's mode, and its owner where the process
//     may. A file the process may not write is refused as opening it for
//     writing would be, and the caller reports it as it reports a file it
//     cannot open. A symbolic link is kept and the file it leads to
//     replaced.
//   - Our choice for files of more than one name (hard links), for files
//     in a folder where no new file can be made, and on Windows for files
//     held open elsewhere: they are written in place,
//     so that every name sees the new content (as writing the file directly
//     always did). A save that fails part way then leaves the file part
//     written; one that fails before writing leaves it as it was.
//   - Only regular files are opened, for reading or for writing: a pipe, a
//     device or a folder in a file's place is refused at once, never waited
//     for or read without end.
//   - Names taken from files (item names, listed scripts) are used only when
//     they are plain file names; on Windows that also rules out ':' (another
//     stream of a file, a drive-relative name), the device names CON, PRN,
//     AUX, NUL, COM1-COM9 and LPT1-LPT9 in any letter case and with any
//     extension (blanks before it too), and a trailing dot or blank, so that
//     no such name reaches a device or another file. Other systems keep
//     taking such names: a file of the name can be made and read there, and
//     libraries and scripts made there may hold one; read on Windows, only
//     that item's or script's own file is refused, as any unsafe name's.
//   - On Windows a host's '/' path is turned into the '\' form as on POSIX,
//     so that "C:/game/x.lib" and "//server/share/x.lib" give the same names
//     and folders as "C:\game\x.lib" and "\\server\share\x.lib". The name
//     and folder helpers look at no drive letter: a drive-relative "C:x.lib"
//     is not taken apart at its colon.
//   - Text files are written in the system's text mode: on Windows every
//     line of a log, settings, definition or script file ends with CR LF (a
//     settings file that has lines keeps their line end), elsewhere with LF.
//     Reading in text mode takes CR LF as LF on either system. Binary files
//     hold the same bytes on every system.
//   - Windows: files are read sharing reading, writing and renaming with
//     other handles. A file held open by another program that does not
//     share what an operation needs is refused as a file that cannot be
//     opened; the length and load helpers of the file family hold the file
//     alone while they read it, and are refused while another handle holds
//     it. A file the system cannot rename over because another handle holds
//     it open (a reader sharing writing, as the run-time's streams do) is
//     written in place, as writing it directly always did, with the in-place
//     rule above. A file with the read-only attribute is refused as a write,
//     for every user.
//   - Windows: a replaced file keeps its hidden, system, archive and
//     not-indexed attributes; a symbolic link is followed to the file it
//     leads to, which is replaced, the link kept. A link that leads to
//     nothing yet is itself replaced by the new file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VantBase.h"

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
// Default on Windows: MessageBoxA with no owner window, the caption, text
// and style given, and the button pressed. Elsewhere: writes "caption:
// text" to stderr; OK boxes give 1, Yes/No boxes give 7 (an unattended run
// never overwrites a file). A run nobody watches replaces it on Windows too.
typedef int (*VantMessageBoxFn)(void* user, const char* text, const char* caption, unsigned int style);
VANT_API void Vant_SetMessageBoxHandler(VantMessageBoxFn fn, void* user);

// Debugger output of the file helpers. Default: OutputDebugStringA on
// Windows, stderr elsewhere.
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

// ---------------------------------------------------------------- worker threads
// How many threads of its own one call may start to share its work with the
// caller's thread, which works beside them; they end before the call
// returns. Default 0: every call does all its work on the caller's thread.
// Pack and Unpack use workers (copying the items' files side by side); their
// results are the same whatever the count. Set it when no call of the
// library runs; a count above the work to share starts fewer threads.
VANT_API void Vant_SetWorkerThreads(unsigned int count);

// The library's parallel loop, for a host's own work: fn(user, i, thread)
// once for every i below count, on the caller's thread and as many workers
// as Vant_SetWorkerThreads allows (none by default: then in order of i on
// the caller's thread). thread numbers the thread a call runs on, 0 the
// caller's, the others below 1 + the workers, so that a task can keep
// scratch memory per thread. A call that returns 0 (or throws) stops the
// loop: no call starts after it. 1 when every call returned nonzero, else 0.
typedef int (*VantTaskFn)(void* user, size_t index, unsigned int thread);
VANT_API int Vant_ParallelFor(size_t count, VantTaskFn fn, void* user);

// ---------------------------------------------------------------- files of the host
// The rules above for the files a host writes and reads beside the
// library's. Paths in the host's form or the internal one.

// Writes nSize bytes as the whole new content of szPath, creating or
// replacing it by the rules above. 1 when the file holds them, else 0.
VANT_API int Vant_WriteWholeFile(const char* szPath, const void* pData, size_t nSize);

// 1 when szPath is a regular file that can be opened for reading, else 0.
VANT_API int Vant_IsReadableFile(const char* szPath);

// Creates a new empty file of a free temporary name in the folder of szPath
// (exclusively: a name lying there is skipped, never written through) and
// copies its path, in the form szPath was given, into szTemp. 1 on
// success; 0 when no file can be made or the path does not fit.
VANT_API int Vant_CreateTempFileBeside(const char* szPath, char* szTemp, size_t nSize);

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
