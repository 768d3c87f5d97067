// PlatWin32.h: what the Win32 platform sources share (not installed).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/PlatHandle.h"

// Keeps a system error code for Plat_LastError (of this thread).
void Plat_SetLastError(int nError);

inline HANDLE PlatWin_Of(PlatNative h) { return reinterpret_cast<HANDLE>(h); }
inline PlatNative PlatWin_Native(HANDLE h)
{
    return h == INVALID_HANDLE_VALUE ? kPlatNoHandle : reinterpret_cast<PlatNative>(h);
}

// Keeps GetLastError for Plat_LastError and gives false.
inline bool PlatWin_Fail()
{
    Plat_SetLastError(static_cast<int>(GetLastError()));
    return false;
}

// Whether an open handle is a file on disk (no pipe, device or console).
inline bool PlatWin_IsDiskFile(HANDLE h)
{
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What other handles may do with a file while ours is open: read, write,
// and rename or delete it (so that a file being read can still be replaced
// by the renaming save). The run-time's streams share read and write too.
constexpr DWORD kPlatWinShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether a file of these attributes refuses to be written: a folder, or a
// file with the read-only attribute. The system refuses both with
// ERROR_ACCESS_DENIED; asked here first, so that the refusal holds for
// every user (an emulator running as a POSIX superuser would write).
inline bool PlatWin_RefusesWrite(DWORD attrs)
{
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// Opens a regular file with CreateFileA; anything but a file on disk is
// closed again and refused (ERROR_INVALID_PARAMETER; a folder, and a
// read-only file asked for writing, ERROR_ACCESS_DENIED, as the system
// gives it). A file held open by another
// handle that does not share what is asked gives ERROR_SHARING_VIOLATION.
// INVALID_HANDLE_VALUE on failure, with Plat_LastError set.
inline HANDLE PlatWin_OpenRegular(const std::string& osPath, DWORD dwAccess, DWORD dwDisposition,
                                  DWORD dwShare = kPlatWinShareAll)
{
    const DWORD attrs = GetFileAttributesA(osPath.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES &&
        ((attrs & FILE_ATTRIBUTE_DIRECTORY) || ((dwAccess & GENERIC_WRITE) && PlatWin_RefusesWrite(attrs)))) {
        Plat_SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileA(osPath.c_str(), dwAccess, dwShare, nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        PlatWin_Fail();
        return h;
    }
    if (!PlatWin_IsDiskFile(h)) {
        CloseHandle(h);
        Plat_SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}
