// PlatReadIntoPosix.cpp: a whole file read into a buffer chosen once its
// length is known, POSIX.
#if !defined(_WIN32)

#include "platform/PlatReadInto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatFdPosix.h"
#include "platform/PlatPath.h"

namespace {

// The system's form of an internal path in a buffer of the call, without an
// allocation: these reads sit on the paths that read many small files.
class OsPath {
public:
    explicit OsPath(const char* szPath)
    {
        size_t n = std::strlen(szPath);
        if (n >= sizeof m_buf) {
            m_long = Plat_OsPath(szPath);
            return;
        }
        for (size_t i = 0; i <= n; ++i) m_buf[i] = szPath[i] == '\\' ? '/' : szPath[i];
    }
    const char* c_str() const { return m_long.empty() ? m_buf : m_long.c_str(); }

private:
    char m_buf[1024];
    std::string m_long;
};

// Closes the descriptor on every path.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int64_t Plat_ReadFileInto(const char* szPath, PlatBufferFn pfnBuffer, void* ctx)
{
    if (!szPath || !pfnBuffer) return -1;
    int64_t length = 0;
    Fd f{PlatFd_OpenRegular(AT_FDCWD, OsPath(szPath).c_str(), O_RDONLY, &length, true)};
    if (f.fd < 0) return -1;
    const uint64_t size = static_cast<uint64_t>(length);
    if (size == 0) return 0;
    char* pBuf = static_cast<char*>(pfnBuffer(ctx, size));
    if (!pBuf) return -1;
    uint64_t done = 0;
    while (done < size) {
        ssize_t n = read(f.fd, pBuf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(size);
}

int64_t Plat_ReadFileUpTo(const char* szPath, void* pBuf, size_t nCap)
{
    if (!szPath || !pBuf) return -1;
    Fd f{PlatFd_OpenRegular(AT_FDCWD, OsPath(szPath).c_str(), O_RDONLY, nullptr, true)};
    if (f.fd < 0) return -1;
    constexpr size_t kSystemCut = size_t(1) << 30;  // Linux cuts reads at 2 GiB - 4 KiB
    size_t done = 0;
    while (done < nCap) {
        ssize_t n = read(f.fd, static_cast<char*>(pBuf) + done, nCap - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < kSystemCut) break;
    }
    return static_cast<int64_t>(done);
}

int64_t Plat_RegularFileLength(const char* szPath)
{
    struct stat st;
    if (!szPath || stat(OsPath(szPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

#endif  // !_WIN32
