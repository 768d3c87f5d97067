// HostFiles.cpp: listing folders and copying files on the host system.
#include "vantdex/HostFiles.h"

#include <algorithm>
#include <system_error>

#if defined(_WIN32)
#include <filesystem>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantdex {

#if defined(_WIN32)

CopyResult CopyToNewFile(const std::string& src, const std::string& dst)
{
    // Without overwriting, the copy refuses a destination that is there.
    std::error_code ec;
    if (std::filesystem::copy_file(src, dst, std::filesystem::copy_options::none, ec)) return CopyResult::Copied;
    return ec == std::errc::file_exists ? CopyResult::Exists : CopyResult::Failed;
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    return !ec;
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void LookUp(const std::string& path)
{
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
}

#else

namespace {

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
    const int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const CopyResult r = errno == EEXIST ? CopyResult::Exists : CopyResult::Failed;
        close(in);
        return r;
    }
    bool ok = CopyData(in, out, st.st_size);
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(dst.c_str());
    return ok ? CopyResult::Copied : CopyResult::Failed;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void LookUp(const std::string& path)
{
    struct stat st;
    stat(path.c_str(), &st);
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    errno = 0;
    while (const dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            regular = fstatat(dirfd(dir), n, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(n);
        errno = 0;
    }
    const bool ok = errno == 0;
    closedir(dir);
    return ok;
}

#endif

}  // namespace vantdex
