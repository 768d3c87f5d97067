// PlatNewFilePosix.cpp: exclusive creation and copying into new files on a
// POSIX system.
#if !defined(_WIN32)

#include "platform/PlatNewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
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
    // A small file goes through one buffer: one read and one write cost
    // less than setting up the kernel's copy.
    constexpr int64_t kSmall = 64 * 1024;
    if (n <= kSmall) {
        char buf[kSmall];
        for (;;) {
            ssize_t r = pread(in, buf, sizeof buf, 0);
            if (r < 0 && errno == EINTR) continue;
            return r == n && WriteFd(out, buf, static_cast<size_t>(r));
        }
    }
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

// ---------------------------------------------------------------- PlatCopySource
PlatCopySource::~PlatCopySource() { Close(); }

bool PlatCopySource::Open(const char* szPath)
{
    Close();
    if (!szPath) return false;
    m_fd = open(Plat_OsPath(szPath).c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

void PlatCopySource::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

int64_t PlatCopySource::Size() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t PlatCopySource::ReadAt(void* pBuf, size_t nBytes, int64_t nFrom)
{
    if (m_fd < 0 || nFrom < 0) return -1;
    size_t done = 0;
    while (done < nBytes) {
        ssize_t r = pread(m_fd, static_cast<char*>(pBuf) + done, nBytes - done, static_cast<off_t>(nFrom) + done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

// ---------------------------------------------------------------- PlatNewFile
PlatNewFile::~PlatNewFile() { Close(); }

bool PlatNewFile::CreateBeside(const char* szDst)
{
    static std::atomic<unsigned> counter{0};
    if (!szDst) return false;
    const std::string base = std::string(szDst) + ".tmp" + std::to_string(getpid()) + "_";
    for (int attempt = 0; attempt < 100; ++attempt) {
        switch (Create((base + std::to_string(counter++)).c_str())) {
        case PlatCreate::Created: return true;
        case PlatCreate::Exists: continue;
        case PlatCreate::Failed: return false;
        }
    }
    return false;
}

int64_t PlatNewFile::AppendFrom(PlatCopySource& src, int64_t nFrom, int64_t nBytes)
{
    if (m_fd < 0 || m_bFailed || src.m_fd < 0 || nFrom < 0 || nBytes < 0) return -1;
    int64_t done = 0;
#if defined(__linux__)
    while (done < nBytes) {
        off_t in = static_cast<off_t>(nFrom + done);
        ssize_t c = copy_file_range(src.m_fd, &in, m_fd, nullptr, static_cast<size_t>(nBytes - done), 0);
        if (c < 0 && errno == EINTR) continue;
        if (c < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            break;  // the buffer below does it
        if (c < 0) return -1;
        if (c == 0) return done;  // the source ends here
        done += c;
    }
    if (done == nBytes) return done;
#endif
    std::vector<char> buf(1u << 16);
    while (done < nBytes) {
        size_t want = static_cast<size_t>(std::min<int64_t>(nBytes - done, static_cast<int64_t>(buf.size())));
        ssize_t r = pread(src.m_fd, buf.data(), want, static_cast<off_t>(nFrom + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        if (!WriteAll(buf.data(), static_cast<size_t>(r))) return -1;
        done += r;
    }
    return done;
}

bool PlatNewFile::CommitAs(const char* szDst)
{
    if (m_fd < 0 || !szDst) {
        Remove();
        return false;
    }
    const std::string tmp = m_path;
    if (!Close() || rename(tmp.c_str(), Plat_OsPath(szDst).c_str()) != 0) {
        unlink(tmp.c_str());
        m_path.clear();
        return false;
    }
    m_path.clear();
    return true;
}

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
