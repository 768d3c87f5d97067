// ToolHost.cpp: the parts of the host pieces that are the same everywhere.
#include "common/ToolHost.h"

#include <thread>

#include "common/ToolCli.h"

namespace vanttool {

LockWait::LockWait(double timeoutSeconds, const std::string& waitingFor)
    : m_timeout(timeoutSeconds),
      m_waitingFor(waitingFor),
      m_deadline(std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(timeoutSeconds)))
{
}

bool LockWait::Again(std::string& why)
{
    if (std::chrono::steady_clock::now() >= m_deadline) {
        char waited[32];
        std::snprintf(waited, sizeof waited, "%g", m_timeout);
        why = std::string("still in use by another program after ") + waited + " s (--lock-wait sets how long to wait)";
        return false;
    }
    if (!m_told) {
        Note("waiting for another program to finish with " + ShownPath(m_waitingFor));
        m_told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

}  // namespace vanttool
