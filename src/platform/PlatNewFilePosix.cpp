// PlatNewFilePosix.cpp: exclusive creation, held-open folders, mappings and
// modes of files on a POSIX system.
#include "platform/PlatNewFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PlatFdPosix.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"

namespace {

// Opens and creates files through POSIX descriptors, each of them kept in a PlatHandle, and maps
// stretches of files for copying. PlatNewFile's m_path records ownership as well as a name: it is
// set only for a file the object created, so Remove and RenameOver act on that name and leave
// alone a file taken by OpenExisting. MapOf prepares a stretch that AppendMapped then writes out,
// and a failed write there marks the file failed, which stops later appends.
int OpenNew(const std::string& os, mode_t mode = 0666)
{
    // O_EXCL makes the existence test and the creation one step; it also refuses a symbolic link
    // lying at the name, even one that leads nowhere.
    return open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

}  // namespace

// ---------------------------------------------------------------- PlatFolder
PlatFolder::~PlatFolder() = default;

bool PlatFolder::Open(const char* szPath)
{
    m_h.Close();
    if (!szPath) return false;
    m_path = Plat_OsPath(szPath);
    const int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) m_h = PlatHandle(fd);
    // CreateIn appends a bare name to this path, so "a/b" becomes "a/b/" while "/" stays as it is.
    if (m_path.empty() || m_path.back() != '/') m_path += '/';
    return m_h.IsOpen();
}

int64_t PlatFolder::RegularFileLength(const char* szName) const
{
    struct stat st;
    // The name is looked up from the held descriptor. A slash is refused because it would lead out
    // of the folder, and flag 0 follows links, so a link to a regular file counts.
    if (!IsOpen() || !szName || !*szName || std::strchr(szName, '/') ||
        fstatat(PlatFd_Of(m_h.Native()), szName, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// ---------------------------------------------------------------- PlatNewFile
bool PlatNewFile::OpenExisting(const char* szPath)
{
    Close();
    m_path.clear();
    if (!szPath) return false;
    m_bFailed = false;
    const int fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_WRONLY);
    if (fd < 0) {
        Plat_SetLastError(errno);
        return false;
    }
    m_h = PlatHandle(fd);
    return true;
}

bool PlatNewFile::TakeModeOf(const PlatNewFile& other)
{
    struct stat st;
    if (!m_h.IsOpen() || !other.m_h.IsOpen() || fstat(PlatFd_Of(other.m_h.Native()), &st) != 0) return false;
    const int fd = PlatFd_Of(m_h.Native());
    // The owner first: a change of owner clears the set-ID bits that the
    // mode then gives back. Only a privileged process may give a file away.
    const bool bOwner = fchown(fd, st.st_uid, st.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
    (void)bOwner;  // failing that, the file stays this process's
    // The mask drops the file type bits: 0100644 becomes 0644.
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        Plat_SetLastError(errno);
        return false;
    }
    return true;
}

bool PlatNewFile::RenameOver(const char* szDst)
{
    if (!m_h.IsOpen() || !szDst || m_path.empty()) {
        Remove();
        return false;
    }
    const std::string tmp = m_path;
    // Closing comes first, so an error reported only at the close stops the rename while szDst is
    // still untouched.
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
    const int fd = OpenNew(m_path, bPrivate ? 0600 : 0666);
    if (fd >= 0) {
        m_h = PlatHandle(fd);
        return PlatCreate::Created;
    }
    Plat_SetLastError(errno);
    // With EEXIST the name belongs to someone else's file; were it kept, a later Remove would
    // delete that file.
    m_path.clear();
    return errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
}

PlatCreate PlatNewFile::CreateIn(const PlatFolder& folder, const char* szName)
{
    Close();
    m_path.clear();
    if (!folder.IsOpen() || !szName || !*szName || std::strchr(szName, '/')) return PlatCreate::Failed;
    m_bFailed = false;
    const int fd = openat(PlatFd_Of(folder.Handle().Native()), szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? PlatCreate::Exists : PlatCreate::Failed;
    m_h = PlatHandle(fd);
    m_path = folder.OsPath() + szName;
    return PlatCreate::Created;
}

void PlatNewFile::Remove()
{
    Close();
    if (!m_path.empty()) unlink(m_path.c_str());
    m_path.clear();
}

// A rename replaces a name whoever holds the file open.
bool Plat_IsOpenElsewhere(const char*) { return false; }

std::string Plat_LinkTarget(const char* szPath)
{
    std::string path = szPath ? Plat_OsPath(szPath) : std::string();
    // As the system does, a chain of more than 40 links is not followed.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        // One byte more than the reported length shows a link that changed in between: for a
        // 10-byte target, a read of 11 means it may be cut off, and the walk stops. Some file
        // systems report 0, hence the 255.
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) break;
        const std::string to(buf.data(), static_cast<size_t>(n));
        const size_t cut = path.find_last_of('/');
        // A relative target counts from the link's own folder: "../c" read from "/a/b/link" gives
        // "/a/b/../c".
        path = to[0] == '/' || cut == std::string::npos ? to : path.substr(0, cut + 1) + to;
    }
    return path;
}

// ---------------------------------------------------------------- mappings
int64_t Plat_MapGranularity() { return 4096; }

bool PlatMappedStretch::MapOf(const PlatHandle& h, int64_t nBase, size_t nMap, size_t nSkip, int64_t nSize)
{
    Release();
    // mmap refuses a length of zero, so an empty stretch succeeds without a base; size 0 still
    // counts as mapped, unlike -1.
    if (nSize == 0) {
        m_nSize = 0;
        return true;
    }
    int flags = MAP_SHARED;
#if defined(MAP_POPULATE)
    // Mapped in whole ahead: faults taken inside a write cost far more.
    flags |= MAP_POPULATE;
#endif
    // A file that shrinks meanwhile makes the write short, not a signal.
    void* pMap = mmap(nullptr, nMap, PROT_READ, flags, PlatFd_Of(h.Native()), static_cast<off_t>(nBase));
    if (pMap == MAP_FAILED) return false;
    m_pBase = pMap;
    m_nMapped = nMap;
    m_nSkip = nSkip;
    m_nSize = nSize;
    return true;
}

void PlatMappedStretch::Release()
{
    // The whole mapping is released from its base, including the skipped bytes that Data() steps
    // over.
    if (m_pBase) munmap(m_pBase, m_nMapped);
    m_pBase = nullptr;
    m_nSize = -1;
}

int64_t PlatNewFile::AppendMapped(const PlatMappedStretch& map, int64_t nMax)
{
    if (!m_h.IsOpen() || m_bFailed || !map.IsMapped()) return -1;
    const int64_t nAvail = std::min(nMax, map.Size());
    int64_t done = 0;
    while (done < nAvail) {
        // A write may take only part: if 4096 of 10000 bytes go out, the next pass starts at 4096
        // with 5904 left.
        const ssize_t w = write(PlatFd_Of(m_h.Native()), map.Data() + done, static_cast<size_t>(nAvail - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EFAULT) break;  // the file shrank under the mapping
        // A write of zero bytes counts as failure too, or the loop would never end.
        if (w <= 0) {
            m_bFailed = true;
            return -1;
        }
        done += w;
    }
    return done;
}
