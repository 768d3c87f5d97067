// VantTestProcessWin32.h: starting a program with standard handles of the
// test's choosing, on Windows (for the tool runners of tests/support and
// tests/tools).
#pragma once

#include <windows.h>

#include <string>

namespace vant_test {

// Starts the command line cmd (CreateProcessA may write to it) with in, out
// and err as its standard handles, which must be inheritable, in folder cwd
// (this process's own when empty) and with CreateProcessA's creation flags.
// The process's handle and id, or false when it cannot start.
bool StartWithStdHandles(std::string& cmd, HANDLE in, HANDLE out, HANDLE err, DWORD flags, const std::string& cwd,
                         PROCESS_INFORMATION& started);

}  // namespace vant_test
