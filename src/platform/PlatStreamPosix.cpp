// PlatStreamPosix.cpp: positioned reads on a binary stream, POSIX.
#if !defined(_WIN32)

#include "platform/PlatStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

#endif  // !_WIN32
