// ToolTestHostWin32.cpp: locks and claims on Windows, as the tools take
// them (LockFileEx on the lock file; a work folder held open without
// sharing its deletion).
#include "tools/ToolTestHost.h"

#include <windows.h>

namespace vant_tool_test {

int RunShellLine(const std::string&) { return -1; }

std::string ShellReason()
{
    return "the test drives the tool through the POSIX shell (runs in the background, kill, /dev/full), "
           "which Windows does not have";
}

void SetEnv(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

HeldLock::HeldLock(const std::string& lockPath, bool exclusive)
{
    const HANDLE h = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    m_handle = h;
    OVERLAPPED ov = {};
    m_held = LockFileEx(h, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &ov) != 0;
}

HeldLock::~HeldLock()
{
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));  // and the lock with it
}

HeldClaim::HeldClaim(const std::string& folder)
{
    const HANDLE h = CreateFileA(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    m_handle = h;
    m_held = true;
}

HeldClaim::~HeldClaim()
{
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
}

}  // namespace vant_tool_test
