// ToolTestHostPosix.cpp: tools started with fork and exec, interrupted with
// signals; locks and claims on POSIX systems.
#include "tools/ToolTestHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vant_tool_test {

// Writes to the full device fail with ENOSPC.
std::string FailingWriteReason() { return std::strerror(ENOSPC); }

// status holds waitpid's result and means something only once ended is true. From then on the pid
// is reaped and the system may give it to another process, so it must not be signalled or waited
// for again.
struct ToolProcess::Native {
    pid_t pid = -1;
    int pipe = -1;  // the read end of a Pipe stream
    int status = 0;
    bool ended = false;
};

ToolProcess::ToolProcess() : m_native(new Native) {}

ToolProcess::~ToolProcess()
{
    // A tool that Running or Wait has already reaped is skipped. Otherwise Wait collects the
    // killed child, so no zombie is left.
    if (m_native->pid > 0 && !m_native->ended) {
        kill(m_native->pid, SIGKILL);
        Wait();
    }
    if (m_native->pipe >= 0) close(m_native->pipe);
}

namespace {

// The descriptor a stream stands for in the child, opened before the fork
// (-1: cannot); a Pipe's read end goes to pipeEnd.
int OpenStream(const Stream& s, bool input, int& pipeEnd)
{
    switch (s.kind) {
    case Stream::Kind::Null: return open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    case Stream::Kind::File:
        return input ? open(s.path.c_str(), O_RDONLY | O_CLOEXEC)
                     : open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    case Stream::Kind::Failing: return input ? -1 : open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Stream::Kind::Pipe: {
        int ends[2];
        // A pipeEnd already set means another stream took the one pipe, so a second Pipe gives -1
        // and Start fails.
        if (input || pipeEnd >= 0 || pipe2(ends, O_CLOEXEC) != 0) return -1;
        pipeEnd = ends[0];
        return ends[1];
    }
    }
    return -1;
}

}  // namespace

bool ToolProcess::Start(const std::string& tool, const Launch& launch)
{
    const std::string path = std::string(VANT_BINARY_DIR) + "/" + tool;
    // The pointers borrow from tool and launch.args. The array is built before the fork because
    // allocating memory in the child may not be safe.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int& pipeEnd = m_native->pipe;
    const int fds[3] = {OpenStream(launch.in, true, pipeEnd), OpenStream(launch.err, false, pipeEnd),
                        OpenStream(launch.out, false, pipeEnd)};
    const int in = fds[0], err = fds[1], out = fds[2];
    pid_t pid = -1;
    if (in >= 0 && out >= 0 && err >= 0) {
        pid = fork();
        if (pid == 0) {  // only calls that are safe after a fork
            // The copies dup2 makes do not carry O_CLOEXEC, so they survive execv while the
            // descriptors they came from close.
            if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(98);
            if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(99);
            execv(path.c_str(), argv.data());
            // A failed exec happens after Start has returned true, so it shows only as exit code
            // 97 from Wait.
            _exit(97);
        }
    }
    // If the parent kept the pipe's write end, ReadSome would never see the end of the stream
    // after the tool exits.
    for (int fd : fds)
        if (fd >= 0) close(fd);
    m_native->pid = pid;
    return pid > 0;
}

size_t ToolProcess::ReadSome(char* buf, size_t size)
{
    if (m_native->pipe < 0) return 0;
    for (;;) {
        const ssize_t n = read(m_native->pipe, buf, size);
        if (n >= 0) return static_cast<size_t>(n);
        // A read cut short by a signal is tried again; another error counts as the end of the
        // stream.
        if (errno != EINTR) return 0;
    }
}

namespace {

bool Signal(pid_t pid, bool ended, int sig, std::string& why)
{
    // ended changes only in Running and Wait, so a tool that has exited but is not yet reaped
    // still accepts the signal and this returns true.
    if (pid <= 0 || ended) {
        why = "the tool is not running";
        return false;
    }
    if (kill(pid, sig) == 0) return true;
    why = std::strerror(errno);
    return false;
}

}  // namespace

bool ToolProcess::Interrupt() { return Signal(m_native->pid, m_native->ended, SIGINT, m_why); }

bool ToolProcess::Stop() { return Signal(m_native->pid, m_native->ended, SIGTERM, m_why); }

bool ToolProcess::Running()
{
    Native& n = *m_native;
    if (n.pid <= 0 || n.ended) return false;
    // WNOHANG gives 0 while the tool runs. Once it has ended, this call reaps it and keeps the
    // status for a later Wait.
    if (waitpid(n.pid, &n.status, WNOHANG) == n.pid) n.ended = true;
    return !n.ended;
}

int ToolProcess::Wait()
{
    Native& n = *m_native;
    if (n.pid <= 0) return -1;
    while (!n.ended) {
        if (waitpid(n.pid, &n.status, 0) == n.pid) n.ended = true;
        else if (errno != EINTR) return -1;
    }
    // A tool that catches SIGTERM and exits with 143 gives 143; one killed by the signal itself
    // gives -1.
    return WIFEXITED(n.status) ? WEXITSTATUS(n.status) : -1;
}

void SetEnv(const char* name, const char* value)
{
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

HeldLock::HeldLock(const std::string& lockPath, bool exclusive)
{
    m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock waits here until a conflicting holder lets go.
    m_held = m_fd >= 0 && flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) == 0;
}

HeldLock::~HeldLock()
{
    // Closing the only descriptor drops the lock; the lock file itself stays.
    if (m_fd >= 0) close(m_fd);
}

HeldClaim::HeldClaim(const std::string& folder)
{
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock is on the folder itself and shared, so claims can coexist while an exclusive flock
    // on it is refused or waits.
    m_held = m_fd >= 0 && flock(m_fd, LOCK_SH) == 0;
}

HeldClaim::~HeldClaim()
{
    if (m_fd >= 0) close(m_fd);
}

}  // namespace vant_tool_test
