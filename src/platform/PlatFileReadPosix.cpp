// PlatFileReadPosix.cpp: reading the start of a file on a POSIX system.
#if !defined(_WIN32)

#include "platform/PlatFileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PlatPath.h"

int64_t Plat_ReadFileStart(const char* szPath, void* pBuf, size_t nBytes)
{
    if (!szPath || (!pBuf && nBytes)) return -1;
    int fd = open(Plat_OsPath(szPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    bool ok = true;
    while (done < nBytes) {
        // A folder answers EISDIR here, so it needs no check of its own.
        ssize_t n = pread(fd, static_cast<char*>(pBuf) + done, nBytes - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return ok ? static_cast<int64_t>(done) : -1;
}

#endif  // !_WIN32
