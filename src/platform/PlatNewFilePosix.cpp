// PlatNewFilePosix.cpp: exclusive creation and copying into new files on a
// POSIX system.
#if !defined(_WIN32)

#include "platform/PlatNewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/PlatPath.h"

namespace {

int OpenNew(const std::string& os) { return open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

bool WriteFd(int fd, const char* p, size_t n)
{
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies n bytes from the start of in to out: in the kernel first, through
// a buffer where the kernel cannot.
bool CopyFd(int in, int out, int64_t n)
{
    int64_t done = 0;
#if defined(__linux__)
    while (done < n) {
        ssize_t c = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(n - done), 0);
        if (c < 0 && errno == EINTR) continue;
        if (c <= 0) break;
        done += c;
    }
    if (done == n) return true;
#endif
    std::vector<char> buf(1u << 16);
    for (;;) {
        ssize_t r = pread(in, buf.data(), buf.size(), static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return done == n;
        if (!WriteFd(out, buf.data(), static_cast<size_t>(r))) return false;
        done += r;
    }
}

}  // namespace

PlatNewFile::~PlatNewFile() { Close(); }

PlatCreate PlatNewFile::Create(const char* szPath)
{
    Close();
    if (!szPath) return PlatCreate::Failed;
    m_path = Plat_OsPath(szPath);
    m_bFailed = false;
    m_fd = OpenNew(m_path);
    if (m_fd >= 0) return PlatCreate::Created;
    m_path.clear();
    return errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
}

bool PlatNewFile::WriteAll(const void* pBuf, size_t nBytes)
{
    if (m_fd < 0 || m_bFailed) return false;
    if (!WriteFd(m_fd, static_cast<const char*>(pBuf), nBytes)) m_bFailed = true;
    return !m_bFailed;
}

bool PlatNewFile::Close()
{
    if (m_fd < 0) return false;
    bool ok = close(m_fd) == 0 && !m_bFailed;
    m_fd = -1;
    return ok;
}

void PlatNewFile::Remove()
{
    Close();
    if (!m_path.empty()) unlink(m_path.c_str());
    m_path.clear();
}

PlatCreate Plat_CopyToNewFile(const char* szSrc, const char* szDst, int64_t* pnSrcSize)
{
    *pnSrcSize = -1;
    if (!szSrc || !szDst) return PlatCreate::Failed;
    int in = open(Plat_OsPath(szSrc).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return PlatCreate::Failed;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return PlatCreate::Failed;
    }
    *pnSrcSize = static_cast<int64_t>(st.st_size);
    const std::string dst = Plat_OsPath(szDst);
    int out = OpenNew(dst);
    if (out < 0) {
        PlatCreate r = errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
        close(in);
        return r;
    }
    bool ok = CopyFd(in, out, *pnSrcSize);
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(dst.c_str());
    return ok ? PlatCreate::Created : PlatCreate::Failed;
}

#endif  // !_WIN32
