// PlatNewFilePosix.cpp: exclusive creation and copying into new files on a
// POSIX system.
#if !defined(_WIN32)

#include "platform/PlatNewFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatFdPosix.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"

namespace {

// Offsets are compared within pages of this size; stretches from this size
// on are copied out of a mapping when their offsets do not line up.
constexpr int64_t kPage = 4096;
constexpr int64_t kMappedFrom = 64 * 1024;

int OpenNew(const std::string& os, mode_t mode = 0666)
{
    return open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
            return r == n && PlatFd_WriteAll(out, buf, static_cast<size_t>(r));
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
        if (!PlatFd_WriteAll(out, buf.data(), static_cast<size_t>(r))) return false;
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
    m_fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_RDONLY, nullptr, true);
    return m_fd >= 0;
}

bool PlatCopySource::OpenIn(const PlatFolder& folder, const char* szName)
{
    Close();
    if (folder.m_fd < 0 || !szName || !*szName || std::strchr(szName, '/')) return false;
    m_fd = PlatFd_OpenRegular(folder.m_fd, szName, O_RDONLY, nullptr, true);
    return m_fd >= 0;
}

void PlatCopySource::Close() { PlatFd_Close(m_fd); }

int64_t PlatCopySource::Size() const { return PlatFd_Size(m_fd); }

int64_t PlatCopySource::RegularSize() const { return PlatFd_Size(m_fd, true); }

int64_t PlatCopySource::ReadAt(void* pBuf, size_t nBytes, int64_t nFrom)
{
    size_t done = 0;
    return m_fd < 0 || nFrom < 0 ? -1 : PlatFd_ReadAll(m_fd, pBuf, nBytes, nFrom, done);
}

// ---------------------------------------------------------------- PlatFolder
PlatFolder::~PlatFolder()
{
    if (m_fd >= 0) close(m_fd);
}

bool PlatFolder::Open(const char* szPath)
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!szPath) return false;
    m_path = Plat_OsPath(szPath);
    m_fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_path.empty() || m_path.back() != '/') m_path += '/';
    return m_fd >= 0;
}

int64_t PlatFolder::RegularFileLength(const char* szName) const
{
    struct stat st;
    if (m_fd < 0 || !szName || !*szName || std::strchr(szName, '/') || fstatat(m_fd, szName, &st, 0) != 0 ||
        !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// ---------------------------------------------------------------- PlatNewFile
PlatNewFile::~PlatNewFile() { Close(); }

bool PlatNewFile::OpenExisting(const char* szPath)
{
    Close();
    m_path.clear();
    if (!szPath) return false;
    m_bFailed = false;
    m_fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_WRONLY);
    if (m_fd < 0) Plat_SetLastError(errno);
    return m_fd >= 0;
}

bool PlatNewFile::Truncate(int64_t nLength)
{
    if (m_fd < 0 || nLength < 0 || ftruncate(m_fd, static_cast<off_t>(nLength)) != 0) {
        Plat_SetLastError(errno);
        return false;
    }
    return true;
}

bool PlatNewFile::HasOtherNames() const
{
    struct stat st;
    return m_fd >= 0 && fstat(m_fd, &st) == 0 && st.st_nlink > 1;
}

bool PlatNewFile::TakeModeOf(const PlatNewFile& other)
{
    struct stat st;
    if (m_fd < 0 || other.m_fd < 0 || fstat(other.m_fd, &st) != 0) return false;
    // The owner first: a change of owner clears the set-ID bits that the
    // mode then gives back. Only a privileged process may give a file away.
    const bool bOwner = fchown(m_fd, st.st_uid, st.st_gid) == 0 ||
                        fchown(m_fd, static_cast<uid_t>(-1), st.st_gid) == 0;
    (void)bOwner;  // failing that, the file stays this process's
    if (fchmod(m_fd, st.st_mode & 07777) != 0) {
        Plat_SetLastError(errno);
        return false;
    }
    return true;
}

std::string Plat_LinkTarget(const char* szPath)
{
    std::string path = szPath ? Plat_OsPath(szPath) : std::string();
    // As the system does, a chain of more than 40 links is not followed.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) break;
        const std::string to(buf.data(), static_cast<size_t>(n));
        const size_t cut = path.find_last_of('/');
        path = to[0] == '/' || cut == std::string::npos ? to : path.substr(0, cut + 1) + to;
    }
    return path;
}

// ---------------------------------------------------------------- PlatMappedStretch
PlatMappedStretch::~PlatMappedStretch() { Release(); }

PlatMappedStretch::PlatMappedStretch(PlatMappedStretch&& other) noexcept
    : m_pBase(other.m_pBase), m_nMapped(other.m_nMapped), m_nSkip(other.m_nSkip), m_nSize(other.m_nSize)
{
    other.m_pBase = nullptr;
    other.m_nSize = -1;
}

PlatMappedStretch& PlatMappedStretch::operator=(PlatMappedStretch&& other) noexcept
{
    if (this != &other) {
        Release();
        std::swap(m_pBase, other.m_pBase);
        std::swap(m_nMapped, other.m_nMapped);
        std::swap(m_nSkip, other.m_nSkip);
        std::swap(m_nSize, other.m_nSize);
    }
    return *this;
}

void PlatMappedStretch::Release()
{
    if (m_pBase) munmap(m_pBase, m_nMapped);
    m_pBase = nullptr;
    m_nSize = -1;
}

bool PlatCopySource::Map(int64_t nFrom, int64_t nBytes, PlatMappedStretch& out) const
{
    out.Release();
    struct stat st;
    if (m_fd < 0 || nFrom < 0 || nBytes < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int64_t nAvail = std::min<int64_t>(nBytes, static_cast<int64_t>(st.st_size) - nFrom);
    if (nAvail <= 0) {
        out.m_nSize = 0;
        return true;
    }
    const int64_t nBase = nFrom - nFrom % kPage;
    const size_t nMap = static_cast<size_t>(nFrom - nBase + nAvail);
    // Mapped in whole ahead: faults taken inside a write cost far more. A
    // file that shrinks meanwhile makes the write short, not a signal.
    void* pMap = mmap(nullptr, nMap, PROT_READ, MAP_SHARED | MAP_POPULATE, m_fd, static_cast<off_t>(nBase));
    if (pMap == MAP_FAILED) return false;
    out.m_pBase = pMap;
    out.m_nMapped = nMap;
    out.m_nSkip = static_cast<size_t>(nFrom - nBase);
    out.m_nSize = nAvail;
    return true;
}

PlatCopySource& PlatCopySource::operator=(PlatCopySource&& other) noexcept
{
    if (this != &other) {
        Close();
        std::swap(m_fd, other.m_fd);
    }
    return *this;
}

int64_t PlatNewFile::AppendMapped(const PlatMappedStretch& map, int64_t nMax)
{
    if (m_fd < 0 || m_bFailed || !map.IsMapped()) return -1;
    const int64_t nAvail = std::min(nMax, map.Size());
    int64_t done = 0;
    while (done < nAvail) {
        ssize_t w = write(m_fd, map.Data() + done, static_cast<size_t>(nAvail - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EFAULT) break;  // the file shrank under the mapping
        if (w <= 0) {
            m_bFailed = true;
            return -1;
        }
        done += w;
    }
    return done;
}

int64_t PlatNewFile::AppendFrom(PlatCopySource& src, int64_t nFrom, int64_t nBytes)
{
    if (m_fd < 0 || m_bFailed || src.m_fd < 0 || nFrom < 0 || nBytes < 0) return -1;
    int64_t done = 0;
    // The kernel copies page by page: when source and destination offsets
    // differ within a page, each source page would land across two pages of
    // this file, and copying out of a mapping of the source is faster.
    const off_t at = lseek(m_fd, 0, SEEK_CUR);
    const bool bAligned = at >= 0 && (nFrom - at) % kPage == 0;
    if (!bAligned && nBytes >= kMappedFrom) {
        PlatMappedStretch map;
        if (src.Map(nFrom, nBytes, map)) return AppendMapped(map, nBytes);
    }
#if defined(__linux__)
    while (bAligned && done < nBytes) {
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
    constexpr size_t kPiece = 64 * 1024;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kPiece]);
    if (!buf) return -1;
    while (done < nBytes) {
        size_t want = static_cast<size_t>(std::min<int64_t>(nBytes - done, static_cast<int64_t>(kPiece)));
        ssize_t r = pread(src.m_fd, buf.get(), want, static_cast<off_t>(nFrom + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        if (!WriteAll(buf.get(), static_cast<size_t>(r))) return -1;
        done += r;
    }
    return done;
}

bool PlatNewFile::RenameOver(const char* szDst)
{
    if (m_fd < 0 || !szDst || m_path.empty()) {
        Remove();
        return false;
    }
    const std::string tmp = m_path;
    if (!Close() || rename(tmp.c_str(), Plat_OsPath(szDst).c_str()) != 0) {
        Plat_SetLastError(errno);
        unlink(tmp.c_str());
        m_path.clear();
        return false;
    }
    m_path.clear();
    return true;
}

PlatCreate PlatNewFile::Create(const char* szPath, bool bPrivate)
{
    Close();
    if (!szPath) return PlatCreate::Failed;
    m_path = Plat_OsPath(szPath);
    m_bFailed = false;
    m_fd = OpenNew(m_path, bPrivate ? 0600 : 0666);
    if (m_fd >= 0) return PlatCreate::Created;
    Plat_SetLastError(errno);
    m_path.clear();
    return errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
}

PlatCreate PlatNewFile::CreateIn(const PlatFolder& folder, const char* szName)
{
    Close();
    m_path.clear();
    if (folder.m_fd < 0 || !szName || !*szName || std::strchr(szName, '/')) return PlatCreate::Failed;
    m_bFailed = false;
    m_fd = openat(folder.m_fd, szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) return errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
    m_path = folder.m_path + szName;
    return PlatCreate::Created;
}

bool PlatNewFile::WriteAt(const void* pBuf, size_t nBytes, int64_t nAt)
{
    if (m_fd < 0 || m_bFailed || nAt < 0) return false;
    const char* p = static_cast<const char*>(pBuf);
    while (nBytes) {
        ssize_t w = pwrite(m_fd, p, nBytes, static_cast<off_t>(nAt));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            m_bFailed = true;
            return false;
        }
        p += w;
        nBytes -= static_cast<size_t>(w);
        nAt += w;
    }
    return true;
}

int64_t PlatNewFile::Position() const
{
    if (m_fd < 0) return -1;
    const off_t at = lseek(m_fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

bool PlatNewFile::WriteAll(const void* pBuf, size_t nBytes)
{
    if (m_fd < 0 || m_bFailed) return false;
    if (!PlatFd_WriteAll(m_fd, static_cast<const char*>(pBuf), nBytes)) m_bFailed = true;
    return !m_bFailed;
}

void PlatNewFile::Reserve(int64_t nBytes)
{
#if defined(__linux__)
    // Past the end, the length unchanged; a system that cannot is left as it is.
    if (m_fd >= 0 && !m_bFailed && nBytes > 0 && fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(nBytes)) == 0)
        m_bReserved = true;
#else
    (void)nBytes;
#endif
}

bool PlatNewFile::Close()
{
    if (m_fd < 0) return false;
    bool ok = !m_bFailed;
    if (m_bReserved) {
        // Cutting the file at its own length gives back the space past it.
        struct stat st;
        ok = ok && fstat(m_fd, &st) == 0 && ftruncate(m_fd, st.st_size) == 0;
        m_bReserved = false;
    }
    ok = close(m_fd) == 0 && ok;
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
    // A pipe or device in the source's place is refused at once.
    int64_t nSize = -1;
    int in = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szSrc).c_str(), O_RDONLY, &nSize, true);
    if (in < 0) return PlatCreate::Failed;
    *pnSrcSize = nSize;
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
