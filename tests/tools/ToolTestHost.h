// ToolTestHost.h: what the tool tests ask of the system beside running a
// tool (vant_test::RunTool): shell lines, and holding a lock or a work
// folder's claim the way another run of a tool would.
#pragma once

#include <string>

namespace vant_tool_test {

// Runs a line of the POSIX shell (sh -c) and gives its exit code, -1 when
// it did not exit normally.
int RunShellLine(const std::string& line);
// "" where RunShellLine works, else why not (a test then skips with it).
std::string ShellReason();

// Sets (value non-null) or removes an environment variable of this process,
// which the tools it runs inherit.
void SetEnv(const char* name, const char* value);

// Holds the lock a tool takes on lockPath (made when missing), exclusive or
// shared, while in scope.
class HeldLock {
public:
    HeldLock(const std::string& lockPath, bool exclusive);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    int m_fd = -1;
    void* m_handle = nullptr;
};

// Claims a work folder as a live run of a tool does, while in scope.
class HeldClaim {
public:
    explicit HeldClaim(const std::string& folder);
    ~HeldClaim();
    HeldClaim(const HeldClaim&) = delete;
    HeldClaim& operator=(const HeldClaim&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    int m_fd = -1;
    void* m_handle = nullptr;
};

}  // namespace vant_tool_test
