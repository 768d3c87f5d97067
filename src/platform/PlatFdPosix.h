// PlatFdPosix.h: the descriptor loops the POSIX platform sources share (not
// installed). Each retries after an interruption and leaves errno as the
// system set it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/PlatHandle.h"
#include "platform/PlatPath.h"

// Keeps a system error code for Plat_LastError (of this thread).
void Plat_SetLastError(int nError);

// Makes a text-mode reading stream of raw (opened in szMode): it drops the
// CR of each CR LF pair. raw belongs to the new stream; null on failure
// (raw is closed then).
FILE* PlatFd_TextReader(FILE* raw, const char* szMode);

// Writes all nBytes; false when a write fails.
inline bool PlatFd_WriteAll(int fd, const void* pBuf, size_t nBytes)
{
    const char* p = static_cast<const char*>(pBuf);
    while (nBytes) {
        const ssize_t n = write(fd, p, nBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        p += n;
        nBytes -= static_cast<size_t>(n);
    }
    return true;
}

// Reads until nBytes arrived or the file ended (off < 0: from the current
// position, else from off without seeking). The bytes read, or -1 when a
// read fails; done holds what arrived before it either way.
inline int64_t PlatFd_ReadAll(int fd, void* pBuf, size_t nBytes, int64_t off, size_t& done)
{
    done = 0;
    while (done < nBytes) {
        char* at = static_cast<char*>(pBuf) + done;
        const ssize_t n = off < 0 ? read(fd, at, nBytes - done)
                                  : pread(fd, at, nBytes - done, static_cast<off_t>(off + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// The length of the file open on fd, or -1 (also, with bRegularOnly, for
// anything but a regular file).
inline int64_t PlatFd_Size(int fd, bool bRegularOnly = false)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (bRegularOnly && !S_ISREG(st.st_mode))) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Opens a regular file (a name inside the open folder dirFd, or a path
// when dirFd is AT_FDCWD) with the given O_ flags, without waiting: the open
// itself never blocks on a pipe or device, anything but a regular file is
// refused (errno EINVAL; a folder EISDIR), and the descriptor is then made
// blocking again. The descriptor, or -1; *pnSize, when asked, gets the
// file's length. Every file the layer opens for reading, and every stream
// it opens, goes through here.
//
// bReadOnce: the caller only reads the file through this layer's own reads
// and never hands the descriptor on (whole-file reads, copy sources). The
// descriptor then stays non-blocking, which changes nothing for a regular
// file and saves a system call on the paths that read thousands of files.
inline int PlatFd_OpenRegular(int dirFd, const char* szOsPath, int nFlags, int64_t* pnSize = nullptr,
                              bool bReadOnce = false)
{
    const int fd = openat(dirFd, szOsPath, nFlags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (!bReadOnce && fcntl(fd, F_SETFL, nFlags & O_APPEND) != 0)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = err;
        return -1;
    }
    if (pnSize) *pnSize = static_cast<int64_t>(st.st_size);
    return fd;
}

// Closes fd when it is open and marks it closed.
inline void PlatFd_Close(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// The system's form of an internal path in a buffer of the call, without an
// allocation: the opens and status queries of the read paths read many
// small files.
class PlatFd_OsPath {
public:
    explicit PlatFd_OsPath(const char* szPath)
    {
        const size_t n = std::strlen(szPath);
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

// The descriptor of a handle.
inline int PlatFd_Of(PlatNative h) { return static_cast<int>(h); }
