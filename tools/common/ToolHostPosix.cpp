// ToolHostPosix.cpp: interruption, file locks and new files on POSIX systems.
#include "common/ToolHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/ToolCli.h"

namespace vanttool {
namespace {

// The registry the signal handler reads: fixed slots, so that the handler
// touches no allocator and no lock.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
// A slot is free (0), being filled (1) or registered (2). Claims are atomic,
// so that copying threads register their files without a lock or a change
// of signal mask; the handler reads only registered slots.
enum : int { kFree, kFilling, kRegistered };
std::atomic<int> g_used[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
const char* volatile g_note = nullptr;
// The lock file held, if any.
char g_lockPath[kPathMax];
volatile int g_lockFd = -1;
char g_tool[64] = "tool";

void WriteAll(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Removes a held lock file when no other process holds it or waits for it
// to be shared: those that wait find it gone and take a new one.
void RemoveIfLast(int fd, const char* path)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path);
}

extern "C" void OnSignal(int sig)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load(std::memory_order_acquire) == kRegistered) unlink(g_paths[i]);
    // Work folders go once the files in them have.
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load(std::memory_order_acquire) == kRegistered) rmdir(g_paths[i]);
    if (g_lockFd >= 0) RemoveIfLast(g_lockFd, g_lockPath);
    WriteAll(g_tool);
    WriteAll(": interrupted");
    if (const char* note = g_note) {
        WriteAll(" (");
        WriteAll(note);
        WriteAll(")");
    }
    WriteAll("\n");
    _exit(sig == SIGINT ? kExitSigInt : kExitSigTerm);
}

// Signals held back while the registry changes.
class Hold {
public:
    Hold()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, &m_old);
    }
    ~Hold() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

std::string Reason(int err) { return std::strerror(err); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void InstallInterruptHandlers()
{
    const std::string& tool = ToolName();
    std::strncpy(g_tool, tool.c_str(), sizeof g_tool - 1);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void SetInterruptNote(const char* note)
{
    Hold hold;
    g_note = note;
}

void TempPath::Set(const std::string& path)
{
    Clear();
    if (path.size() >= kPathMax) return;
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (g_used[i].compare_exchange_strong(free, kFilling, std::memory_order_acquire)) {
            std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
            g_used[i].store(kRegistered, std::memory_order_release);
            m_slot = i;
            return;
        }
    }
}

void TempPath::Clear()
{
    if (m_slot < 0) return;
    g_used[m_slot].store(kFree, std::memory_order_release);
    m_slot = -1;
}

NoInterrupt::NoInterrupt()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

NoInterrupt::~NoInterrupt()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

FileLock::Result FileLock::Lock(const std::string& lockPath, Mode mode, double timeoutSeconds,
                                const std::string& waitingFor, std::string& why)
{
    Unlock();
    if (lockPath.size() >= kPathMax) {
        why = "the path is too long";
        return Result::Failed;
    }
    LockWait wait(timeoutSeconds, waitingFor);
    const int op = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    // The lock file is known to the interruption from the moment it may
    // have been made: an interruption removes it unless others hold it.
    const auto forget = [](int fd) {
        {
            Hold hold;
            g_lockFd = -1;
        }
        close(fd);
    };
    for (;;) {
        int fd;
        {
            Hold hold;
            fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) {
                std::memcpy(g_lockPath, lockPath.c_str(), lockPath.size() + 1);
                g_lockFd = fd;
            }
        }
        if (fd < 0) {
            why = Reason(errno);
            return errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT ? Result::Unavailable
                                                                                         : Result::Failed;
        }
        while (flock(fd, op | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                why = Reason(errno);
                forget(fd);
                return Result::Failed;
            }
            if (!wait.Again(why)) {
                forget(fd);
                return Result::Failed;
            }
        }
        // The last holder removes the lock file: a lock on a removed file
        // guards nothing and is taken again on the file now there.
        struct stat held, now;
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &now) == 0 && SameFile(held, now)) {
            Hold hold;
            m_fd = fd;
            m_path = lockPath;
            return Result::Locked;
        }
        forget(fd);
    }
}

void FileLock::Unlock()
{
    if (m_fd < 0) return;
    Hold hold;
    g_lockFd = -1;
    RemoveIfLast(m_fd, m_path.c_str());
    close(m_fd);  // releases the lock
    m_fd = -1;
}

void UseBinary(FILE*) {}

bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsDevice(const std::string&) { return false; }

bool MoveOver(const std::string& from, const std::string& to, std::string& why)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = Reason(errno);
    return false;
}

std::string HostPath(const char* szInternal)
{
    std::string s = szInternal ? szInternal : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

void ClearSystemError() { errno = 0; }

std::string SystemError() { return errno ? Reason(errno) : ""; }

size_t LastSeparator(const std::string& path) { return path.find_last_of('/'); }

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

bool WorkFolder::Make(const std::string& beside)
{
    Remove();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = WorkFolderName(beside);
        Hold hold;
        if (mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // The claim: a shared lock on the folder itself, held until it goes.
        // A run clearing stale folders may have taken the new one before
        // the claim (it is then removed, or about to be): a new name is
        // tried.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            rmdir(path.c_str());
            return false;
        }
        struct stat held, now;
        if (flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &held) != 0 || stat(path.c_str(), &now) != 0 ||
            !SameFile(held, now)) {
            close(fd);
            continue;
        }
        m_fd = fd;
        m_path = path;
        m_guard.Set(path);
        return true;
    }
    return false;
}

void WorkFolder::Remove()
{
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    m_guard.Clear();
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool Unclaimed(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);  // and the lock with it
    return free;
}

}  // namespace vanttool
