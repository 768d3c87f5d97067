// HostFiles.cpp: listing folders and copying files on the host system.
#include "vantdex/HostFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/ToolHost.h"

#if defined(_WIN32)
#include <functional>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantdex {
namespace {
// Guards the registry of temporaries (removed if the run is interrupted):
// copies run on several threads.
std::mutex g_tempMutex;
}  // namespace

#if defined(_WIN32)

CopyResult CopyToNewFile(const std::string& src, const std::string& dst)
{
    // Copied under a temporary name, which then takes dst's only while dst
    // is free.
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dst, ec))) return CopyResult::Exists;
    const fs::path d(dst);
    char tail[8];
    std::snprintf(tail, sizeof tail, "%06u", static_cast<unsigned>(std::hash<std::string>()(dst) % 1000000));
    const std::string temp = (d.parent_path() / ("." + d.filename().string() + ".vanttmp-" + tail)).string();
    vanttool::TempPath guard;
    {
        std::lock_guard<std::mutex> hold(g_tempMutex);
        guard.Set(temp);
    }
    if (!fs::copy_file(src, temp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(temp, ec);
        return CopyResult::Failed;
    }
    if (fs::exists(fs::symlink_status(dst, ec))) {
        fs::remove(temp, ec);
        return CopyResult::Exists;
    }
    fs::rename(temp, dst, ec);
    if (ec) fs::remove(temp, ec);
    std::lock_guard<std::mutex> hold(g_tempMutex);
    guard.Clear();
    return ec ? CopyResult::Failed : CopyResult::Copied;
}

bool ListFolder(const std::string& folder, FolderEntries& out)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryName(name)) continue;
        std::error_code e;
        if (it->is_regular_file(e)) out.files.push_back(name);
        else if (it->is_directory(e)) out.folders.push_back(name);
        else out.others.push_back(name + (it->is_symlink(e) ? " (a link to nothing)" : " (not a regular file)"));
    }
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
    struct stat there;
    if (lstat(dst.c_str(), &there) == 0) {
        close(in);
        return CopyResult::Exists;
    }
    const size_t slash = dst.find_last_of('/');
    std::string temp = dst.substr(0, slash + 1) + "." + dst.substr(slash + 1) + ".vanttmp-XXXXXX";
    vanttool::TempPath guard;
    int out;
    {
        std::lock_guard<std::mutex> hold(g_tempMutex);
        out = mkstemp(&temp[0]);
        if (out >= 0) guard.Set(temp);
    }
    if (out < 0) {
        close(in);
        return CopyResult::Failed;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(out, 0666 & ~mask);
    bool ok = CopyData(in, out, st.st_size);
    ok = close(out) == 0 && ok;
    close(in);
    CopyResult result = ok ? CopyResult::Copied : CopyResult::Failed;
    // A second name, then the temporary's goes: a file that appeared at
    // dst meanwhile is never replaced.
    if (ok && link(temp.c_str(), dst.c_str()) != 0) result = errno == EEXIST ? CopyResult::Exists : CopyResult::Failed;
    unlink(temp.c_str());
    std::lock_guard<std::mutex> hold(g_tempMutex);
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

#endif

bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    FolderEntries entries;
    if (!ListFolder(folder, entries)) return false;
    names = std::move(entries.files);
    return true;
}

bool IsTemporaryName(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t at = name.rfind(".vanttmp-");
    if (at != std::string::npos && at > 0 && name.size() == at + 15) return true;
    if (name.size() != 13 || name.compare(0, 5, ".vant") != 0) return false;
    for (size_t i = 5; i < 13; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

size_t RemoveStaleTemporaries(const std::string& folder)
{
    std::error_code ec;
    size_t removed = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (IsTemporaryName(it->path().filename().string()) && it->is_regular_file(e) &&
            std::filesystem::remove(it->path(), e))
            ++removed;
    }
    return removed;
}

}  // namespace vantdex
