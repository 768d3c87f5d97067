// ToolHost.h: what the tools ask of the host system beside the library.
//
// Interruption (SIGINT, SIGTERM), advisory file locks, files written under
// a temporary name and the terminal. ToolHostPosix.cpp implements it for
// POSIX systems; ToolHostWin32.cpp (console control handler, LockFileEx,
// MoveFileEx, the console API) takes its place on Windows. Paths are in the
// host's form.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vanttool {

// ---------------------------------------------------------------- interruption
// From now on SIGINT and SIGTERM remove every registered temporary, say
// "<tool>: interrupted" and end the run with 130 or 143.
void InstallInterruptHandlers();
// A short text added to the interruption line from now on, e.g. "the table
// was already saved" (a string literal; null for none).
void SetInterruptNote(const char* note);

// A path removed if the run is interrupted while it is registered.
class TempPath {
public:
    TempPath() = default;
    explicit TempPath(const std::string& path) { Set(path); }
    ~TempPath() { Clear(); }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    void Set(const std::string& path);  // registers path (replacing any earlier one)
    void Clear();                       // unregisters it; the file stays
    bool Active() const { return m_slot >= 0; }

private:
    int m_slot = -1;
};

// While one is in scope, SIGINT and SIGTERM wait: work that cannot be cut
// short cleanly (the library replacing a pair of files) finishes first.
class NoInterrupt {
public:
    NoInterrupt();
    ~NoInterrupt();
    NoInterrupt(const NoInterrupt&) = delete;
    NoInterrupt& operator=(const NoInterrupt&) = delete;
};

// ---------------------------------------------------------------- file locks
// An advisory lock for the whole of a read-modify-write, shared by every
// tool that locks the same path. It is held on a lock file of its own (for
// a file F, conventionally "F.lock"): files that are replaced by renaming
// cannot carry a lock, since the new file is free the moment it is renamed
// into place. The lock file is made when missing and removed again by the
// last holder (and by an interruption); a lock taken on a lock file that was
// removed meanwhile is taken again on the new one. One lock per process.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    // Unavailable: no lock file can be made there (a read-only or missing
    // folder); Failed: the wait timed out, or another error. why holds the
    // reason of both.
    enum class Result { Locked, Unavailable, Failed };

    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks lockPath, waiting at most timeoutSeconds for other holders;
    // waitingFor names what is locked in the note shown while waiting.
    Result Lock(const std::string& lockPath, Mode mode, double timeoutSeconds, const std::string& waitingFor,
                std::string& why);
    void Unlock();

private:
    int m_fd = -1;              // the lock file's descriptor (POSIX)
    void* m_handle = nullptr;   // the lock file's HANDLE (Windows)
    std::string m_path;
};

// The waiting of FileLock::Lock, the same on every system: Again() sleeps a
// little and is true while the wait may go on; once it has lasted
// timeoutSeconds it is false, with the reason in why. The first wait is
// noted (under -v) with what is waited for.
class LockWait {
public:
    LockWait(double timeoutSeconds, const std::string& waitingFor);
    bool Again(std::string& why);

private:
    double m_timeout;
    std::string m_waitingFor;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_told = false;
};

// ---------------------------------------------------------------- work folders
// A folder made beside a path for a run's work: ".NAME.vanttmp-XXXXXX" for
// a path ending in NAME. The run holds a claim on it while it lives, so that
// a later run can tell a folder left by a killed run (nobody's claim) from
// one still in use; it is removed with what it holds when the object goes,
// and (empty by then: register its files with a TempPath) if the run is
// interrupted.
class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder() { Remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool Make(const std::string& beside);
    const std::string& Path() const { return m_path; }
    void Remove();

private:
    int m_fd = -1;             // the folder's descriptor, claimed (POSIX)
    void* m_handle = nullptr;  // the folder's HANDLE (Windows)
    std::string m_path;
    TempPath m_guard;
};

// Removes the work folders beside path made for it (".NAME.vanttmp-XXXXXX")
// that no live run claims; the number removed.
size_t RemoveStaleWorkFolders(const std::string& beside);

// Whether no live run claims the work folder at path (a ToolHost*.cpp of
// each system answers; RemoveStaleWorkFolders asks).
bool Unclaimed(const std::string& folder);
// A fresh random name for a work folder beside path, for WorkFolder::Make.
std::string WorkFolderName(const std::string& beside);

// Whether a file name is a work folder's or a new file's temporary name:
// ".NAME.vanttmp-" and six characters.
bool IsWorkName(const std::string& name);

// Makes a standard stream carry bytes as they are (Windows would turn LF
// into CR LF in text mode); for data written to stdout or read from stdin.
void UseBinary(FILE* stream);

// Whether anything (a file, a folder, ...) is there under path.
bool PathExists(const std::string& path);

// Whether path names a device the standard library does not see as a file
// (on Windows the reserved names: NUL, CON, COM1, ...); false elsewhere,
// where devices are files of their own kind.
bool IsDevice(const std::string& path);

// Moves the file from over the file to, replacing it in one step where it
// exists (a reader sees the old file or the new one, never none); false
// with the reason in why when it cannot.
bool MoveOver(const std::string& from, const std::string& to, std::string& why);

// Why the last call into the library or the system failed, in the C
// library's words where it has them ("No such file or directory"); "" when
// nothing says. ClearSystemError() first, then the call.
void ClearSystemError();
std::string SystemError();

// A path of the library (folders separated by '\') in the host's form.
std::string HostPath(const char* szInternal);

// Where the last folder separator of a host path is (npos for none): '/'
// on POSIX systems, where a backslash belongs to a name; '\' and '/' on
// Windows.
size_t LastSeparator(const std::string& path);

// Whether a standard stream (stdin, stdout, stderr) is attached to a
// terminal (on Windows, a console: not a file, a pipe or the NUL device).
bool IsTerminal(FILE* stream);

// Whether standard input and standard error are both attached to a
// terminal, where a question can be asked and answered.
bool CanAsk();

// How a tool answers its Yes/No questions: --yes, --no, or asked on the
// terminal when one can answer (else No).
enum class Answer { Ask, Yes, No };
void SetAnswer(Answer answer);
// Asks question ("Replace out.svg?"), answered as SetAnswer says; a question
// nobody can answer is No.
bool AskYes(const std::string& question);

}  // namespace vanttool
