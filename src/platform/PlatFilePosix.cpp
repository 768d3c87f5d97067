// PlatFilePosix.cpp: files and folders on a POSIX system.
#include "platform/PlatFile.h"
#include "platform/PlatFdPosix.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/PlatPath.h"

namespace {

// Carries out the file and folder operations with POSIX calls, turning internal paths into the
// system's form on the way in and the current folder back on the way out. Failing operations store
// errno in this per-thread variable, which the Plat_LastError functions read. Success does not
// clear it, and neither a null path nor the two existence queries set it, so it is meaningful only
// straight after a failed call that records it.
thread_local int t_lastError = 0;

// Returns false so that it can end an "or" after a system call. Temporary path strings in that
// expression are destroyed only after it has run, so freeing them can't disturb errno first.
bool Fail()
{
    t_lastError = errno;
    return false;
}

}  // namespace

bool Plat_DeleteFile(const char* szPath)
{
    if (!szPath) return false;
    return unlink(Plat_OsPath(szPath).c_str()) == 0 || Fail();
}

bool Plat_MoveFile(const char* szSrc, const char* szDst)
{
    if (!szSrc || !szDst) return false;
    std::string src = Plat_OsPath(szSrc), dst = Plat_OsPath(szDst);
    // lstat looks at a link itself, so even a link that leads nowhere counts as an existing
    // destination; rename alone would replace it.
    struct stat st;
    // The same file under another spelling of its name may be renamed.
    if (lstat(dst.c_str(), &st) == 0 && strcasecmp(src.c_str(), dst.c_str()) != 0) {
        t_lastError = EEXIST;
        return false;
    }
    return rename(src.c_str(), dst.c_str()) == 0 || Fail();
}

bool Plat_ReplaceFile(const char* szSrc, const char* szDst)
{
    if (!szSrc || !szDst) return false;
    // rename works only within one file system; across two it fails and the source stays.
    return rename(Plat_OsPath(szSrc).c_str(), Plat_OsPath(szDst).c_str()) == 0 || Fail();
}

bool Plat_CreateDirectory(const char* szPath)
{
    if (!szPath) return false;
    std::string os = Plat_OsPath(szPath);
    while (os.size() > 1 && os.back() == '/') os.pop_back();
    return mkdir(os.c_str(), 0777) == 0 || Fail();
}

bool Plat_FileExists(const char* szPath)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts as a file.
    return szPath && stat(Plat_OsPath(szPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Plat_IsDirectory(const char* szPath)
{
    struct stat st;
    return szPath && stat(Plat_OsPath(szPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Plat_LastError() { return t_lastError; }

void Plat_SetLastError(int nError) { t_lastError = nError; }

void Plat_SetLastErrorExists() { t_lastError = EEXIST; }

bool Plat_LastErrorIsMissing() { return t_lastError == ENOENT; }

bool Plat_LastErrorIsDenied() { return t_lastError == EACCES || t_lastError == EPERM || t_lastError == EROFS; }

bool Plat_GetCurrentDirectory(char* szBuffer, size_t nSize)
{
    if (!szBuffer || nSize == 0) return false;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) {
        szBuffer[0] = 0;
        return Fail();
    }
    std::string s = Plat_InternalPath(buf);
    // The root stays "\"; stripping it would leave an empty path.
    if (s.size() > 1 && s.back() == '\\') s.pop_back();
    // Leaves room for the terminator: "\home\a" in a buffer of 5 becomes "\hom", and the call
    // still returns true.
    size_t n = std::min(s.size(), nSize - 1);
    std::memcpy(szBuffer, s.data(), n);
    szBuffer[n] = 0;
    return true;
}

bool Plat_ListMatching(const char* szDir, const char* szPattern, std::vector<PlatFindEntry>& out)
{
    const std::string osDir = Plat_OsPath(szDir);
    DIR* d = opendir(osDir.empty() ? "/" : osDir.c_str());
    if (!d) {
        t_lastError = errno;
        return false;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (!Plat_MatchPattern(szPattern, e->d_name)) continue;
        bool isDir = e->d_type == DT_DIR;
        // The entry type is not enough for a link or on file systems that don't report it, so stat
        // decides. A link to a folder counts as a folder, a broken link does not.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            std::string full = osDir + "/" + e->d_name;
            isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({e->d_name, isDir});
    }
    closedir(d);
    return true;
}

std::string Plat_FindExistingName(const char* szPath)
{
    if (!szPath) return {};
    std::string internal = Plat_InternalPath(szPath);
    // This finds regular files only; a folder's name goes on to the scan below, which does not
    // check types.
    if (Plat_FileExists(internal.c_str())) {
        size_t cut = internal.find_last_of('\\');
        return cut == std::string::npos ? internal : internal.substr(cut + 1);
    }
    size_t cut = internal.find_last_of('\\');
    std::string name = cut == std::string::npos ? internal : internal.substr(cut + 1);
    std::string dir = cut == std::string::npos ? std::string(".") : internal.substr(0, cut);
    // For a name directly under the root the part before the separator is empty, so the root is
    // named outright.
    std::string osDir = Plat_OsPath(dir.empty() ? "\\" : dir.c_str());
    DIR* d = opendir(osDir.c_str());
    if (!d) return {};
    std::string match;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            // Keeps the smallest match by byte value, so the result does not depend on the order
            // of readdir: for "readme", "README" wins over "ReadMe".
            if (match.empty() || std::strcmp(e->d_name, match.c_str()) < 0) match = e->d_name;
        }
    }
    closedir(d);
    return match;
}

bool PlatFile::OpenWrite(const char* szPath)
{
    // Closing first means that a failed open leaves the object closed, not still holding the
    // earlier file.
    Close();
    if (!szPath) return false;
    // O_TRUNC is left out so that the file is emptied only once it is known to be a regular one.
    const int fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_WRONLY | O_CREAT);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        // Saved before close, which may change errno.
        t_lastError = errno;
        if (fd >= 0) close(fd);
        return false;
    }
    m_h = PlatHandle(fd);
    return true;
}
