// HostFilesPosix.cpp: listing folders and copying files on POSIX systems.
#include "vantdex/HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ToolHost.h"

namespace vantdex {
namespace {

// The process's file-creation mask, read once before main runs: reading it
// means setting it for a moment, which must not happen while copying
// threads create files.
const mode_t g_umask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
}();

// The first size bytes of in, as the file was measured when opened, onto
// out; fewer when it has shrunk since.
bool CopyData(int in, int out, off_t size)
{
    off_t done = 0;
#if defined(__linux__)
    while (done < size) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            break;  // the buffer below copies it
        if (n < 0) return false;
        if (n == 0) return true;
        done += n;
    }
#endif
    static thread_local char buf[1 << 16];
    while (done < size) {
        const ssize_t r = pread(in, buf, static_cast<size_t>(std::min<off_t>(size - done, sizeof buf)), done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        for (ssize_t w = 0; w < r;) {
            const ssize_t n = write(out, buf + w, static_cast<size_t>(r - w));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            w += n;
        }
        done += r;
    }
    return true;
}

#if defined(__linux__)
// A file without a name in dst's folder (O_TMPFILE), named dst only once it
// is whole: an interrupted, even a killed, copy leaves nothing behind, and
// costs one entry in the folder instead of a temporary's three changes.
// -1 where the file system has no such files.
int OpenUnnamedBeside(const std::string& dst)
{
    const size_t slash = dst.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : dst.substr(0, slash + 1);
    return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file fd the name dst, never over a file already there.
bool NameUnnamed(int fd, const std::string& dst)
{
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#endif

}  // namespace

CopyResult CopyToNewFile(const std::string& src, const std::string& dst)
{
    // Opened without waiting: a pipe or device put in a file's place is
    // refused below instead of blocking the copy.
    const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return CopyResult::Failed;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return CopyResult::Failed;
    }
    struct stat there;
    if (lstat(dst.c_str(), &there) == 0) {
        close(in);
        return CopyResult::Exists;
    }
#if defined(__linux__)
    const int unnamed = OpenUnnamedBeside(dst);
    if (unnamed >= 0) {
        const bool copied = CopyData(in, unnamed, st.st_size);
        if (copied && NameUnnamed(unnamed, dst)) {
            close(in);
            return close(unnamed) == 0 ? CopyResult::Copied : CopyResult::Failed;
        }
        const int err = errno;
        close(unnamed);
        if (!copied || err == EEXIST) {
            close(in);
            return copied ? CopyResult::Exists : CopyResult::Failed;
        }
        // No /proc to name it through: copy again through a named temporary.
        if (lseek(in, 0, SEEK_SET) != 0) {
            close(in);
            return CopyResult::Failed;
        }
    }
#endif
    const size_t slash = dst.find_last_of('/');
    std::string temp = dst.substr(0, slash + 1) + "." + dst.substr(slash + 1) + ".vanttmp-XXXXXX";
    vanttool::TempPath guard;
    const int out = mkstemp(&temp[0]);
    if (out < 0) {
        close(in);
        return CopyResult::Failed;
    }
    guard.Set(temp);
    fchmod(out, 0666 & ~g_umask);
    bool ok = CopyData(in, out, st.st_size);
    ok = close(out) == 0 && ok;
    close(in);
    CopyResult result = ok ? CopyResult::Copied : CopyResult::Failed;
    // A second name, then the temporary's goes: a file that appeared at
    // dst meanwhile is never replaced.
    if (ok && link(temp.c_str(), dst.c_str()) != 0) result = errno == EEXIST ? CopyResult::Exists : CopyResult::Failed;
    unlink(temp.c_str());
    guard.Clear();
    return result;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void LookUp(const std::string& path)
{
    struct stat st;
    stat(path.c_str(), &st);
}

bool ListFolder(const std::string& folder, FolderEntries& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    errno = 0;
    while (const dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
        if (IsTemporaryName(n)) {
            errno = 0;
            continue;
        }
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (fstatat(dirfd(dir), n, &st, 0) != 0) {
                out.others.push_back(std::string(n) + (type == DT_LNK ? " (a link to nothing)" : " (cannot be read)"));
                errno = 0;
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG) out.files.emplace_back(n);
        else if (type == DT_DIR) out.folders.emplace_back(n);
        else out.others.push_back(std::string(n) + (type == DT_FIFO ? " (a pipe)" : " (not a regular file)"));
        errno = 0;
    }
    const bool ok = errno == 0;
    closedir(dir);
    return ok;
}

}  // namespace vantdex
