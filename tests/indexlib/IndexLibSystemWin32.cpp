// IndexLibSystemWin32.cpp: threads from a tool-help snapshot, room from the
// file's standard information, paths up to MAX_PATH.
#include "indexlib/IndexLibSystem.h"

#include <windows.h>
#include <tlhelp32.h>

namespace idxlib_test {

int ThreadCount()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int n = 0;
    THREADENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == self) ++n;
    CloseHandle(snap);
    return n;
}

int64_t AllocatedBytes(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    FILE_STANDARD_INFO info;
    const BOOL ok = GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info);
    CloseHandle(h);
    return ok ? static_cast<int64_t>(info.AllocationSize.QuadPart) : -1;
}

// The ANSI calls take no longer paths.
size_t LongestPath() { return MAX_PATH - 1; }

}  // namespace idxlib_test
