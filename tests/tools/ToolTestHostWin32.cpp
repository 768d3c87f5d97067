// ToolTestHostWin32.cpp: tools started with CreateProcessA and interrupted
// through their console; locks and claims on Windows, as the tools take them
// (LockFileEx on the lock file; a work folder held open without sharing its
// deletion).
//
// A console's Ctrl-C reaches every process attached to it, and cannot be
// aimed at a process group: so an interruptible tool gets a console of its
// own (hidden), and a small helper (vant_ctrl_event) joins that console to
// send the event.
#include "tools/ToolTestHost.h"

#include "support/VantTestProcessWin32.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace vant_tool_test {

// A write to a pipe whose reader is gone fails with ERROR_NO_DATA, which the
// C run-time reports as EINVAL, or not at all once a later call clears errno.
std::string FailingWriteReason() { return ""; }

struct ToolProcess::Native {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE pipe = nullptr;  // the read end of a Pipe stream
    bool console = false;
    std::vector<std::string> files;  // the files its output streams write
};

ToolProcess::ToolProcess() : m_native(new Native) {}

ToolProcess::~ToolProcess()
{
    if (m_native->process) {
        if (Running()) TerminateProcess(m_native->process, 1);
        WaitForSingleObject(m_native->process, INFINITE);
        CloseHandle(m_native->process);
    }
    if (m_native->pipe) CloseHandle(m_native->pipe);
}

namespace {

// The handle a stream stands for in the child, inheritable (null: cannot);
// a Pipe's read end (not inherited) goes to pipeEnd.
HANDLE OpenStream(const Stream& s, bool input, HANDLE& pipeEnd)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = INVALID_HANDLE_VALUE;
    switch (s.kind) {
    case Stream::Kind::Null:
        h = CreateFileA("NUL", input ? GENERIC_READ : GENERIC_WRITE, share, &sa, OPEN_EXISTING, 0, nullptr);
        break;
    case Stream::Kind::File:
        h = CreateFileA(s.path.c_str(), input ? GENERIC_READ : GENERIC_WRITE, share, &sa,
                        input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    case Stream::Kind::Failing:
    case Stream::Kind::Pipe: {
        HANDLE read = nullptr, write = nullptr;
        if (input || (s.kind == Stream::Kind::Pipe && pipeEnd) || !CreatePipe(&read, &write, &sa, 0)) return nullptr;
        if (s.kind == Stream::Kind::Failing) {
            CloseHandle(read);  // nobody reads: every write fails
        } else {
            SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
            pipeEnd = read;
        }
        return write;
    }
    }
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

std::string SystemMessage(DWORD err)
{
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return std::string(text, n) + " (error " + std::to_string(err) + ")";
}

// Sends event to every process on the console of process id, through the
// helper (which joins that console; this process keeps its own).
bool SendConsoleEvent(DWORD id, DWORD event, std::string& why)
{
    std::string cmd = vant_test::ShellQuote(VANT_CTRL_EVENT) + " " + std::to_string(id) + " " + std::to_string(event);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        why = "cannot start " + std::string(VANT_CTRL_EVENT) + ": " + SystemMessage(GetLastError());
        return false;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (code != 0) {
        why = std::string("GenerateConsoleCtrlEvent(") + (event == CTRL_C_EVENT ? "CTRL_C_EVENT" : "CTRL_BREAK_EVENT") +
              ") on the tool's console failed: " + SystemMessage(code);
        return false;
    }
    return true;
}

}  // namespace

bool ToolProcess::Start(const std::string& tool, const Launch& launch)
{
    std::string cmd = vant_test::ShellQuote(std::string(VANT_BINARY_DIR) + "\\" + tool + ".exe");
    for (const std::string& a : launch.args) cmd += " " + vant_test::ShellQuote(a);
    HANDLE& pipeEnd = m_native->pipe;
    const HANDLE in = OpenStream(launch.in, true, pipeEnd), err = OpenStream(launch.err, false, pipeEnd),
                 out = OpenStream(launch.out, false, pipeEnd);
    bool started = false;
    if (in && out && err) {
        PROCESS_INFORMATION pi{};
        const DWORD flags = launch.interruptible ? CREATE_NEW_CONSOLE | CREATE_NO_WINDOW : 0;
        started = vant_test::StartWithStdHandles(cmd, in, out, err, flags, launch.cwd, pi);
        if (started) {
            m_native->process = pi.hProcess;
            m_native->id = pi.dwProcessId;
            m_native->console = launch.interruptible;
            for (const Stream* s : {&launch.out, &launch.err})
                if (s->kind == Stream::Kind::File) m_native->files.push_back(s->path);
        }
    }
    // The child has its own copies; ours would keep a pipe's end open.
    for (HANDLE h : {in, out, err})
        if (h) CloseHandle(h);
    return started;
}

size_t ToolProcess::ReadSome(char* buf, size_t size)
{
    DWORD n = 0;
    if (!m_native->pipe || !ReadFile(m_native->pipe, buf, static_cast<DWORD>(size), &n, nullptr)) return 0;
    return n;
}

namespace {

bool Send(ToolProcess& p, const ToolProcess::Native& n, DWORD event, std::string& why)
{
    if (!n.console) {
        why = "the tool was not started interruptible";
        return false;
    }
    if (!p.Running()) {
        why = "the tool is not running";
        return false;
    }
    return SendConsoleEvent(n.id, event, why);
}

}  // namespace

bool ToolProcess::Interrupt() { return Send(*this, *m_native, CTRL_C_EVENT, m_why); }

bool ToolProcess::Stop() { return Send(*this, *m_native, CTRL_BREAK_EVENT, m_why); }

bool ToolProcess::Running()
{
    return m_native->process && WaitForSingleObject(m_native->process, 0) == WAIT_TIMEOUT;
}

int ToolProcess::Wait()
{
    if (!m_native->process) return -1;
    WaitForSingleObject(m_native->process, INFINITE);
    // Under Wine the console a tool was given may hold the tool's output
    // files a moment after the tool ended, so that a reader cannot open
    // them yet: they are waited for (a few seconds at most).
    for (const std::string& path : m_native->files) {
        for (int tries = 0; tries < 500; ++tries) {
            const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                break;
            }
            const DWORD err = GetLastError();
            if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) break;
            Sleep(10);
        }
    }
    DWORD code = 0;
    return GetExitCodeProcess(m_native->process, &code) ? static_cast<int>(code) : -1;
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
