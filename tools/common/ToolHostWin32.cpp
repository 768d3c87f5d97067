// ToolHostWin32.cpp: interruption, file locks and new files on Windows.
//
// Ctrl-C, Ctrl-Break and closing the console reach a console control
// handler, which runs on a thread of its own: it waits for work that must
// not be cut short, removes the registered temporaries and ends the run.
// Locks are LockFileEx ranges on the lock file; its last holder removes it
// through an open that shares nothing (which fails while anyone else has it
// open) and deletes the file on closing.
#include "common/ToolHost.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <mutex>

#include "common/ToolCli.h"

namespace vanttool {
namespace {

constexpr int kSlots = 8;

// The temporaries to remove, and the work that must not be cut short. A
// NoInterrupt holds off the handler only (the copying threads register
// their temporaries while the main thread holds one).
struct Registry {
    std::mutex mutex;  // guards paths, used, claims and note
    std::string paths[kSlots];
    bool used[kSlots] = {};
    HANDLE claims[kSlots] = {};  // a work folder's claim, closed before the folder can go
    const char* note = nullptr;
    void* lockHandle = nullptr;  // the lock file held, if any
    std::string lockPath;

    std::mutex holdMutex;  // guards holds and ending
    std::condition_variable released;
    int holds = 0;
    bool ending = false;
};

Registry& Shared()
{
    static Registry r;
    return r;
}

std::string Reason(DWORD err)
{
    // The errors a file operation meets most are said in the C library's
    // words, as on other systems.
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return std::strerror(EACCES);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return std::strerror(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    default: break;
    }
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(err);
}

// Removes a lock file nobody else has open: an open that shares nothing
// succeeds only then, and deletes the file when closed. A run opening it
// meanwhile is refused (a sharing violation) and tries again.
void RemoveIfLast(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Whether an open of the lock file failed only for the moment: another run
// holds it alone while removing it, or it is being deleted.
bool OpenRefusedForNow(DWORD err, const std::string& path)
{
    if (err == ERROR_SHARING_VIOLATION) return true;
    return err == ERROR_ACCESS_DENIED && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    Registry& r = Shared();
    {
        // Work under way that must not be cut short finishes first; none
        // starts after it.
        std::unique_lock<std::mutex> hold(r.holdMutex);
        r.ending = true;
        r.released.wait(hold, [&r] { return r.holds == 0; });
    }
    r.mutex.lock();  // never unlocked: the run ends here
    for (int i = 0; i < kSlots; ++i)
        if (r.used[i]) DeleteFileA(r.paths[i].c_str());
    for (int i = 0; i < kSlots; ++i) {
        if (!r.used[i]) continue;
        if (r.claims[i] != nullptr) CloseHandle(r.claims[i]);  // it shares no deletion
        RemoveDirectoryA(r.paths[i].c_str());
    }
    if (r.lockHandle != nullptr) {
        CloseHandle(static_cast<HANDLE>(r.lockHandle));
        RemoveIfLast(r.lockPath);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: interrupted%s%s%s\n", ToolName().c_str(), r.note ? " (" : "", r.note ? r.note : "",
                 r.note ? ")" : "");
    std::fflush(stderr);
    ExitProcess(event == CTRL_C_EVENT ? kExitSigInt : kExitSigTerm);
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void SetInterruptNote(const char* note)
{
    std::lock_guard<std::mutex> hold(Shared().mutex);
    Shared().note = note;
}

void TempPath::Set(const std::string& path)
{
    Clear();
    Registry& r = Shared();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!r.used[i]) {
            r.paths[i] = path;
            r.used[i] = true;
            m_slot = i;
            return;
        }
    }
}

void TempPath::Clear()
{
    if (m_slot < 0) return;
    Registry& r = Shared();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.used[m_slot] = false;
    r.claims[m_slot] = nullptr;
    m_slot = -1;
}

namespace {

// Hands a work folder's claim to the interruption, which must close it
// before it can remove the folder (registered at path by a TempPath).
void RegisterClaim(const std::string& path, HANDLE claim)
{
    Registry& r = Shared();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (int i = 0; i < kSlots; ++i)
        if (r.used[i] && r.paths[i] == path) r.claims[i] = claim;
}

// Takes the claim back, so that the interruption cannot close it too.
void UnregisterClaim(HANDLE claim)
{
    Registry& r = Shared();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (int i = 0; i < kSlots; ++i)
        if (r.claims[i] == claim) r.claims[i] = nullptr;
}

}  // namespace

NoInterrupt::NoInterrupt()
{
    Registry& r = Shared();
    std::unique_lock<std::mutex> hold(r.holdMutex);
    r.released.wait(hold, [&r] { return !r.ending; });  // an ending run waits here for its end
    ++r.holds;
}

NoInterrupt::~NoInterrupt()
{
    Registry& r = Shared();
    std::lock_guard<std::mutex> hold(r.holdMutex);
    if (--r.holds == 0) r.released.notify_all();
}

FileLock::Result FileLock::Lock(const std::string& lockPath, Mode mode, double timeoutSeconds,
                                const std::string& waitingFor, std::string& why)
{
    Unlock();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    LockWait wait(timeoutSeconds, waitingFor);
    for (;;) {
        HANDLE h;
        {
            // Known to the interruption from the moment it may have been
            // made: an interruption removes it unless others hold it.
            std::lock_guard<std::mutex> hold(Shared().mutex);
            h = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                Shared().lockHandle = h;
                Shared().lockPath = lockPath;
            }
        }
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (OpenRefusedForNow(err, lockPath)) {
                if (wait.Again(why)) continue;
                return Result::Failed;
            }
            why = Reason(err);
            return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT || err == ERROR_PATH_NOT_FOUND
                       ? Result::Unavailable
                       : Result::Failed;
        }
        const auto forget = [h] {
            {
                std::lock_guard<std::mutex> hold(Shared().mutex);
                Shared().lockHandle = nullptr;
            }
            CloseHandle(h);
        };
        bool locked = false;
        for (;;) {
            OVERLAPPED ov = {};
            if (LockFileEx(h, flags, 0, 1, 0, &ov)) {
                locked = true;
                break;
            }
            const DWORD err = GetLastError();
            if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
                why = Reason(err);
                break;
            }
            if (!wait.Again(why)) break;
        }
        if (!locked) {
            forget();
            return Result::Failed;
        }
        m_handle = h;
        m_path = lockPath;
        return Result::Locked;
    }
}

void FileLock::Unlock()
{
    if (m_handle == nullptr) return;
    HANDLE h = static_cast<HANDLE>(m_handle);
    {
        std::lock_guard<std::mutex> hold(Shared().mutex);
        Shared().lockHandle = nullptr;
    }
    OVERLAPPED ov = {};
    UnlockFileEx(h, 0, 1, 0, &ov);
    CloseHandle(h);
    m_handle = nullptr;
    // The last holder removes the lock file, as on other systems.
    RemoveIfLast(m_path);
}

void UseBinary(FILE* stream)
{
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDevice(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool MoveOver(const std::string& from, const std::string& to, std::string& why)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    why = Reason(GetLastError());
    return false;
}

void ClearSystemError()
{
    errno = 0;
    SetLastError(0);
}

std::string SystemError()
{
    if (errno) return std::strerror(errno);
    const DWORD err = GetLastError();
    return err ? Reason(err) : "";
}

std::string HostPath(const char* szInternal) { return szInternal ? szInternal : ""; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

bool IsTerminal(FILE* stream)
{
    // _isatty alone is true for every character device, the NUL device
    // too: only a console answers GetConsoleMode.
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd)) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool WorkFolder::Make(const std::string& beside)
{
    Remove();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = WorkFolderName(beside);
        NoInterrupt hold;  // made and registered as one
        if (!CreateDirectoryA(path.c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        // The claim: the folder held open without sharing deletion, so that
        // nobody removes it while it lives.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            RemoveDirectoryA(path.c_str());
            return false;
        }
        m_handle = h;
        m_path = path;
        m_guard.Set(path);
        RegisterClaim(path, h);
        return true;
    }
    return false;
}

void WorkFolder::Remove()
{
    if (m_path.empty()) return;
    UnregisterClaim(m_handle);
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    m_guard.Clear();
    m_path.clear();
}

bool Unclaimed(const std::string& folder)
{
    HANDLE h = CreateFileA(folder.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;  // held by a live run
    CloseHandle(h);
    return true;
}

}  // namespace vanttool
