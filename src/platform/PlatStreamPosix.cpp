// PlatStreamPosix.cpp: the runtime's streams over regular files, and
// positioned reads on binary ones, POSIX.
#include "platform/PlatStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatFdPosix.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"

// Our stand-in for text mode writes LF as it is.
const char* Plat_TextLineEnd() { return "\n"; }

FILE* Plat_fopen(const char* szPath, const char* szMode)
{
    if (!szPath || !szMode) return nullptr;
    std::string os = Plat_OsPath(szPath);
    bool binary = std::strchr(szMode, 'b') != nullptr;
    bool update = std::strchr(szMode, '+') != nullptr;
    bool reads = szMode[0] == 'r' || update;
    int flags = update ? O_RDWR : szMode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (szMode[0] == 'w') flags |= O_CREAT;
    else if (szMode[0] == 'a') flags |= O_CREAT | O_APPEND;
    else if (szMode[0] != 'r') {
        Plat_SetLastError(EINVAL);
        return nullptr;
    }
    // Only regular files are opened, never waiting for a pipe's other end;
    // "w" truncates once the file is known to be one.
    int fd = PlatFd_OpenRegular(AT_FDCWD, os.c_str(), flags);
    if (fd >= 0 && szMode[0] == 'w' && ftruncate(fd, 0) != 0) PlatFd_Close(fd);
    FILE* fp = fd < 0 ? nullptr : fdopen(fd, szMode);
    if (!fp) {
        Plat_SetLastError(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (binary || !reads) return fp;
    return PlatFd_TextReader(fp, szMode);
}


int64_t Plat_StreamReadAt(FILE* fp, void* pBuf, size_t nBytes, int64_t off)
{
    if (!fp || off < 0) return -1;
    int fd = fileno(fp);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < nBytes) {
        ssize_t n = pread(fd, static_cast<char*>(pBuf) + done, nBytes - done,
                          static_cast<off_t>(off + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t Plat_StreamLength(FILE* fp)
{
    if (!fp) return -1;
    int fd = fileno(fp);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}
