// HostFilesWin32.cpp: listing folders and copying files on Windows.
#include "vantdex/HostFiles.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "common/ToolHost.h"

namespace vantdex {
namespace {

// Guards the registry of temporaries (removed if the run is interrupted):
// copies run on several threads.
std::mutex g_tempMutex;

}  // namespace

CopyResult CopyToNewFile(const std::string& src, const std::string& dst)
{
    const DWORD attrs = GetFileAttributesA(src.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return CopyResult::Failed;
    if (GetFileAttributesA(dst.c_str()) != INVALID_FILE_ATTRIBUTES) return CopyResult::Exists;
    // Copied under a fresh temporary name (never one lying there), which
    // then takes dst's only while dst is free: MoveFileEx without
    // MOVEFILE_REPLACE_EXISTING never replaces a file that appeared there.
    vanttool::TempPath guard;
    std::string temp;
    bool copied = false;
    for (int attempt = 0; attempt < 16 && !copied; ++attempt) {
        temp = vanttool::WorkFolderName(dst);
        {
            std::lock_guard<std::mutex> hold(g_tempMutex);
            guard.Set(temp);
        }
        copied = CopyFileA(src.c_str(), temp.c_str(), TRUE) != 0;
        const DWORD err = copied ? 0 : GetLastError();
        if (!copied && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            DeleteFileA(temp.c_str());  // whatever a failed copy left
            break;
        }
    }
    CopyResult result = CopyResult::Failed;
    if (copied) {
        // The copy takes the source's attributes; a read-only item could
        // not be replaced or removed by the library later.
        const DWORD got = GetFileAttributesA(temp.c_str());
        if (got != INVALID_FILE_ATTRIBUTES && (got & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(temp.c_str(), got & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (MoveFileExA(temp.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH)) {
            result = CopyResult::Copied;
        } else {
            const DWORD err = GetLastError();
            result = err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? CopyResult::Exists : CopyResult::Failed;
            DeleteFileA(temp.c_str());
        }
    }
    std::lock_guard<std::mutex> hold(g_tempMutex);
    guard.Clear();
    return result;
}

bool ListFolder(const std::string& folder, FolderEntries& out)
{
    // Names in the system's ANSI code page, as every other call of the
    // library and the tools takes them (std::filesystem would give UTF-8).
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const char* n = found.cFileName;
        if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
        if (IsTemporaryName(n)) continue;
        const DWORD attrs = found.dwFileAttributes;
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link counts as what it leads to.
            const DWORD to = GetFileAttributesA((folder + "\\" + n).c_str());
            if (to == INVALID_FILE_ATTRIBUTES) out.others.push_back(std::string(n) + " (a link to nothing)");
            else if (to & FILE_ATTRIBUTE_DIRECTORY) out.folders.emplace_back(n);
            else out.files.emplace_back(n);
        } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
            out.folders.emplace_back(n);
        } else if (attrs & FILE_ATTRIBUTE_DEVICE) {
            out.others.push_back(std::string(n) + " (not a regular file)");
        } else {
            out.files.emplace_back(n);
        }
    } while (FindNextFileA(h, &found));
    const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return ok;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void LookUp(const std::string& path) { (void)GetFileAttributesA(path.c_str()); }

}  // namespace vantdex
