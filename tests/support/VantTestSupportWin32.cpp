// VantTestSupportWin32.cpp: the fixtures that differ by system, on Windows:
// tools started with CreateProcessA (no shell between), arguments quoted
// by the C run-time's rules, and no other user to become.
#include "support/VantTestSupport.h"

#include "support/VantTestProcessWin32.h"

namespace vant_test {

char NativeSeparator() { return '\\'; }

// Windows has no permission bits a privileged user passes over: the
// read-only attribute holds for every user, so the body runs here.
std::string RunUnprivileged(const TempDir&, const std::function<void()>& body)
{
    body();
    return "";
}

// The run-time splits its command line on blanks outside double quotes; a
// backslash is literal unless a run of them comes before a quote, when each
// pair stands for one and an odd one escapes the quote.
std::string ShellQuote(const std::string& arg)
{
    std::string q = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') q.append(slashes * 2 + 1, '\\');
        else q.append(slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

bool StartWithStdHandles(std::string& cmd, HANDLE in, HANDLE out, HANDLE err, DWORD flags, const std::string& cwd,
                         PROCESS_INFORMATION& started)
{
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    started = PROCESS_INFORMATION{};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, flags, nullptr, cwd.empty() ? nullptr : cwd.c_str(),
                        &si, &started))
        return false;
    CloseHandle(started.hThread);  // (nobody here waits on the thread)
    started.hThread = nullptr;
    return true;
}

namespace {
HANDLE OpenInherited(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

ToolRun RunTool(const std::string& tool, const std::string& shellArgs, const TempDir& scratch,
                const std::string& cwd)
{
    const std::string toolsDir = VANT_BINARY_DIR;  // the tools sit at the top of the build
    const std::string out = scratch / ".tool-stdout", err = scratch / ".tool-stderr";
    std::string cmd = ShellQuote(toolsDir + "\\" + tool + ".exe") + " " + shellArgs;
    HANDLE in = OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE hOut = OpenInherited(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE hErr = OpenInherited(err, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION pi{};
    int code = -1;
    if (StartWithStdHandles(cmd, in, hOut, hErr, 0, cwd, pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD exitCode = 0;
        if (GetExitCodeProcess(pi.hProcess, &exitCode)) code = static_cast<int>(exitCode);
        CloseHandle(pi.hProcess);
    }
    for (HANDLE h : {in, hOut, hErr})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ToolRun run{code, ReadFile(out), ReadFile(err)};
    DeleteFileA(out.c_str());
    DeleteFileA(err.c_str());
    return run;
}

}  // namespace vant_test
