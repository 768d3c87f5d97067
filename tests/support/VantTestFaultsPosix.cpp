// VantTestFaultsPosix.cpp: fault makers on POSIX.
#include "support/VantTestFaults.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vant_test {

namespace {
// Sets up file conditions that make operations fail, and reports in a string when it cannot. Each
// path maker makes one system call, directly or through another maker, and Why turns the outcome
// into "" or a message with the call, the path and the errno text. FileSizeLimit works on the
// whole process during its lifetime, while HeldOpen does nothing but give a reason.
std::string Why(bool ok, const char* what, const std::string& path)
{
    return ok ? std::string() : std::string(what) + " " + path + ": " + std::strerror(errno);
}
}  // namespace

std::string MakeFifo(const std::string& path) { return Why(mkfifo(path.c_str(), 0600) == 0, "mkfifo", path); }

std::string MakeSymlink(const std::string& target, const std::string& link)
{
    return Why(symlink(target.c_str(), link.c_str()) == 0, "symlink", link);
}

std::string MakeDeviceLink(const std::string& path) { return MakeSymlink("/dev/zero", path); }

std::string SetMode(const std::string& path, unsigned int mode)
{
    return Why(chmod(path.c_str(), static_cast<mode_t>(mode)) == 0, "chmod", path);
}

std::string MakeReadOnly(const std::string& path) { return SetMode(path, 0444); }
std::string MakeWritable(const std::string& path) { return SetMode(path, 0644); }
std::string MakeReadOnlyFolder(const std::string& path) { return SetMode(path, 0555); }
std::string MakeWritableFolder(const std::string& path) { return SetMode(path, 0755); }

FileSizeLimit::FileSizeLimit(uint64_t nBytes) : m_old{0, 0}, m_oldHandler(nullptr)
{
    struct rlimit old;
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) {
        m_reason = "cannot read the file-size limit";
        return;
    }
    m_old[0] = old.rlim_cur;
    m_old[1] = old.rlim_max;
    // Must come before the limit is lowered: by default SIGXFSZ ends the process, whereas ignoring
    // it lets the write return an error.
    m_oldHandler = reinterpret_cast<void*>(signal(SIGXFSZ, SIG_IGN));
    struct rlimit small = old;
    // Only the soft limit changes. Lowering the hard one could not be undone without privileges,
    // so the destructor could not restore it.
    small.rlim_cur = static_cast<rlim_t>(nBytes);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) m_reason = "cannot set a file-size limit";
}

FileSizeLimit::~FileSizeLimit()
{
    // With a reason set, the limit was never changed and m_old may hold only zeros, so it must not
    // be applied.
    if (IsSet()) {
        struct rlimit old;
        old.rlim_cur = static_cast<rlim_t>(m_old[0]);
        old.rlim_max = static_cast<rlim_t>(m_old[1]);
        setrlimit(RLIMIT_FSIZE, &old);
    }
    if (m_oldHandler) signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(m_oldHandler));
}

// The reason is never empty here, so IsHeld is false and VANT_SKIP_UNLESS on Reason skips the
// test.
HeldOpen::HeldOpen(const std::string&)
    : m_reason("POSIX has no open that keeps others from a file (its locks are advisory)"), m_handle(nullptr)
{
}

HeldOpen::~HeldOpen() = default;

}  // namespace vant_test
