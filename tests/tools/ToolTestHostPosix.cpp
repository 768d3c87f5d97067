// ToolTestHostPosix.cpp: shell lines, locks and claims on POSIX systems.
#include "tools/ToolTestHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vant_tool_test {

int RunShellLine(const std::string& line)
{
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellReason() { return ""; }

void SetEnv(const char* name, const char* value)
{
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

HeldLock::HeldLock(const std::string& lockPath, bool exclusive)
{
    m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    m_held = m_fd >= 0 && flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) == 0;
}

HeldLock::~HeldLock()
{
    if (m_fd >= 0) close(m_fd);
}

HeldClaim::HeldClaim(const std::string& folder)
{
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_held = m_fd >= 0 && flock(m_fd, LOCK_SH) == 0;
}

HeldClaim::~HeldClaim()
{
    if (m_fd >= 0) close(m_fd);
}

}  // namespace vant_tool_test
