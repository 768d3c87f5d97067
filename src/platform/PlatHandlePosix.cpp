// PlatHandlePosix.cpp: the file handle's primitives on a POSIX system.
#include "platform/PlatHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PlatFdPosix.h"
#include "platform/PlatNewFile.h"

// Implements PlatHandle and its open and copy functions on POSIX descriptors, which PlatFd_Of
// takes back out of the opaque m_h. Work at a given offset uses calls that leave the descriptor's
// own position alone, so threads sharing a handle don't disturb each other; a negative offset
// means the current position. Loops written here retry calls interrupted by a signal (EINTR).
// Where an error is recorded, errno is saved right after the failing call, before another call can
// change it.
bool PlatHandle::Close()
{
    if (m_h == kPlatNoHandle) return false;
    const bool ok = close(PlatFd_Of(m_h)) == 0;
    if (!ok) Plat_SetLastError(errno);
    // Cleared even when close fails: the number may already belong to another file, so the
    // destructor must not close it again.
    m_h = kPlatNoHandle;
    return ok;
}

int64_t PlatHandle::Size(bool bRegularOnly) const
{
    return IsOpen() ? PlatFd_Size(PlatFd_Of(m_h), bRegularOnly) : -1;
}

int64_t PlatHandle::Read(void* pBuf, size_t nBytes, int64_t nFrom, size_t& done) const
{
    done = 0;
    if (!IsOpen()) return -1;
    const int64_t n = PlatFd_ReadAll(PlatFd_Of(m_h), pBuf, nBytes, nFrom, done);
    if (n < 0) Plat_SetLastError(errno);
    return n;
}

bool PlatHandle::Write(const void* pBuf, size_t nBytes, int64_t nAt) const
{
    if (!IsOpen()) return false;
    const int fd = PlatFd_Of(m_h);
    if (nAt < 0) {
        if (PlatFd_WriteAll(fd, pBuf, nBytes)) return true;
        Plat_SetLastError(errno);
        return false;
    }
    const char* p = static_cast<const char*>(pBuf);
    // pwrite may take fewer bytes than asked: if 4 of 10 bytes at offset 100 are written, the next
    // round writes 6 at 104.
    while (nBytes) {
        const ssize_t w = pwrite(fd, p, nBytes, static_cast<off_t>(nAt));
        if (w < 0 && errno == EINTR) continue;
        // A zero result sets no errno, so EIO stands in for it; looping on would risk never
        // ending.
        if (w <= 0) {
            Plat_SetLastError(w < 0 ? errno : EIO);
            return false;
        }
        p += w;
        nBytes -= static_cast<size_t>(w);
        nAt += w;
    }
    return true;
}

int64_t PlatHandle::Position() const
{
    if (!IsOpen()) return -1;
    // Moving by 0 from SEEK_CUR only reports the position.
    const off_t at = lseek(PlatFd_Of(m_h), 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

bool PlatHandle::Seek(int64_t nAt) const
{
    // A failed lseek returns -1, which can't equal nAt once nAt is known to be at least 0.
    return IsOpen() && nAt >= 0 && lseek(PlatFd_Of(m_h), static_cast<off_t>(nAt), SEEK_SET) == nAt;
}

bool PlatHandle::Truncate(int64_t nLength) const
{
    if (!IsOpen() || nLength < 0 || ftruncate(PlatFd_Of(m_h), static_cast<off_t>(nLength)) != 0) {
        Plat_SetLastError(errno);
        return false;
    }
    return true;
}

bool PlatHandle::HasOtherNames() const
{
    struct stat st;
    // The count includes the name it was opened by, so a file with a single name has 1.
    return IsOpen() && fstat(PlatFd_Of(m_h), &st) == 0 && st.st_nlink > 1;
}

bool PlatHandle::Reserve(int64_t nBytes) const
{
#if defined(__linux__)
    // Past the end, the length unchanged.
    return IsOpen() && nBytes > 0 && fallocate(PlatFd_Of(m_h), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(nBytes)) == 0;
#else
    (void)nBytes;
    return false;
#endif
}

PlatHandle Plat_OpenRead(const char* szPath, int64_t* pnSize, const PlatFolder* pIn)
{
    if (!szPath) return PlatHandle();
    int fd = -1;
    if (pIn) {
        // A bare name inside the folder.
        if (!pIn->IsOpen() || !*szPath || std::strchr(szPath, '/')) return PlatHandle();
        fd = PlatFd_OpenRegular(PlatFd_Of(pIn->Handle().Native()), szPath, O_RDONLY, pnSize, true);
    } else {
        // AT_FDCWD resolves a relative path from the current directory, so both branches can share
        // one opener.
        fd = PlatFd_OpenRegular(AT_FDCWD, PlatFd_OsPath(szPath).c_str(), O_RDONLY, pnSize, true);
    }
    if (fd < 0) {
        Plat_SetLastError(errno);
        return PlatHandle();
    }
    return PlatHandle(fd);
}

int64_t Plat_RegularFileLength(const char* szPath)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file gives the target's length.
    if (!szPath || stat(PlatFd_OsPath(szPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t Plat_KernelCopy(const PlatHandle& src, int64_t nFrom, const PlatHandle& dst, int64_t nBytes)
{
#if defined(__linux__)
    if (!src.IsOpen() || !dst.IsOpen() || nFrom < 0 || nBytes < 0) return -1;
    int64_t done = 0;
    while (done < nBytes) {
        // Worked out afresh each round and passed by address, so src's position stays put. The
        // null offset for dst makes the copy land at dst's position and advance it.
        off_t in = static_cast<off_t>(nFrom + done);
        const ssize_t c = copy_file_range(PlatFd_Of(src.Native()), &in, PlatFd_Of(dst.Native()), nullptr,
                                          static_cast<size_t>(nBytes - done), 0);
        if (c < 0 && errno == EINTR) continue;
        // Only before the first byte may the caller be told to start over with a buffer. Later dst
        // already holds part of the data and a restart would write it twice, so the same errors
        // then give -2.
        if (c < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return -1;  // a buffer does it
        if (c < 0) {
            Plat_SetLastError(errno);
            return -2;
        }
        // With nBytes 10000 and 6000 bytes left in src, the result is 6000.
        if (c == 0) break;  // the source ends here
        done += c;
    }
    return done;
#else
    // No kernel copy between files here: the caller's buffer does it.
    (void)src, (void)nFrom, (void)dst, (void)nBytes;
    return -1;
#endif
}

int64_t PlatHandle::ReadOnce(void* pBuf, size_t nBytes, int64_t nFrom) const
{
    if (!IsOpen()) return -1;
    const int fd = PlatFd_Of(m_h);
    for (;;) {
        const ssize_t n = nFrom < 0 ? read(fd, pBuf, nBytes) : pread(fd, pBuf, nBytes, static_cast<off_t>(nFrom));
        // Only an interrupted read is repeated; a short count goes back to the caller as it is.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Plat_SetLastError(errno);
        return n;
    }
}

// No share modes here: nothing to hold others off with.
PlatHandle Plat_OpenReadAlone(const char* szPath, int64_t* pnSize) { return Plat_OpenRead(szPath, pnSize); }
