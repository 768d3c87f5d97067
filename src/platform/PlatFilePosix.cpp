// PlatFilePosix.cpp: files and folders on a POSIX system.
#if !defined(_WIN32)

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

thread_local int t_lastError = 0;

bool Fail()
{
    t_lastError = errno;
    return false;
}

// ---- text-mode reading: a cookie stream that drops the CR of CR LF pairs.
struct TextReader {
    FILE* raw;
    bool pendingCr;  // a CR was the last byte of the previous chunk
};

ssize_t TextRead(void* cookie, char* buf, size_t size)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    size_t out = 0;
    while (out < size) {
        int c = getc(r->raw);
        if (c == EOF) {
            if (r->pendingCr) {
                r->pendingCr = false;
                buf[out++] = '\r';
                continue;
            }
            break;
        }
        if (r->pendingCr) {
            r->pendingCr = false;
            if (c != '\n') {
                buf[out++] = '\r';
                if (out == size) {
                    ungetc(c, r->raw);
                    break;
                }
            }
        }
        if (c == '\r') {
            r->pendingCr = true;
            continue;
        }
        buf[out++] = static_cast<char>(c);
    }
    if (out == 0 && ferror(r->raw)) return -1;
    return static_cast<ssize_t>(out);
}

ssize_t TextWrite(void* cookie, const char* buf, size_t size)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    size_t n = fwrite(buf, 1, size, r->raw);
    return n == 0 && size != 0 ? -1 : static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* pos, int whence)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    r->pendingCr = false;
    if (fseeko(r->raw, *pos, whence) != 0) return -1;
    *pos = ftello(r->raw);
    return 0;
}

int TextClose(void* cookie)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    int rc = fclose(r->raw);
    delete r;
    return rc;
}

// Case-blind match of '*' and '?' (Windows file-name patterns).
bool MatchPattern(const char* pat, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' ||
                   (*pat && tolower(static_cast<unsigned char>(*pat)) ==
                                tolower(static_cast<unsigned char>(*name)))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    return *pat == 0;
}

}  // namespace

FILE* Plat_fopen(const char* szPath, const char* szMode)
{
    if (!szPath || !szMode) return nullptr;
    std::string os = Plat_OsPath(szPath);
    bool binary = std::strchr(szMode, 'b') != nullptr;
    bool update = std::strchr(szMode, '+') != nullptr;
    bool reads = szMode[0] == 'r' || update;
    int flags = update ? O_RDWR : szMode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (szMode[0] == 'w') flags |= O_CREAT;
    else if (szMode[0] == 'a') flags |= O_CREAT | O_APPEND;
    else if (szMode[0] != 'r') {
        t_lastError = EINVAL;
        return nullptr;
    }
    // Only regular files are opened, never waiting for a pipe's other end;
    // "w" truncates once the file is known to be one.
    int fd = PlatFd_OpenRegular(AT_FDCWD, os.c_str(), flags);
    if (fd >= 0 && szMode[0] == 'w' && ftruncate(fd, 0) != 0) PlatFd_Close(fd);
    FILE* fp = fd < 0 ? nullptr : fdopen(fd, szMode);
    if (!fp) {
        t_lastError = errno;
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (binary || !reads) return fp;
    TextReader* r = new (std::nothrow) TextReader{fp, false};
    if (!r) {
        fclose(fp);
        return nullptr;
    }
    cookie_io_functions_t io{TextRead, TextWrite, TextSeek, TextClose};
    FILE* text = fopencookie(r, szMode, io);
    if (!text) {
        fclose(fp);
        delete r;
        return nullptr;
    }
    return text;
}

bool Plat_DeleteFile(const char* szPath)
{
    if (!szPath) return false;
    return unlink(Plat_OsPath(szPath).c_str()) == 0 || Fail();
}

bool Plat_CopyFile(const char* szSrc, const char* szDst, bool bFailIfExists)
{
    if (!szSrc || !szDst) return false;
    if (bFailIfExists && Plat_FileExists(szDst)) {
        t_lastError = EEXIST;
        return false;
    }
    PlatFile in;
    if (!in.OpenRead(szSrc)) return false;
    PlatAtomicFile out;
    if (!out.Open(szDst)) return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        int64_t n = in.Read(buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(n))) return false;
    }
    return out.Commit();
}

bool Plat_MoveFile(const char* szSrc, const char* szDst)
{
    if (!szSrc || !szDst) return false;
    std::string src = Plat_OsPath(szSrc), dst = Plat_OsPath(szDst);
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
    return szPath && stat(Plat_OsPath(szPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Plat_IsDirectory(const char* szPath)
{
    struct stat st;
    return szPath && stat(Plat_OsPath(szPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Plat_LastError() { return t_lastError; }

void Plat_SetLastError(int nError) { t_lastError = nError; }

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
    if (s.size() > 1 && s.back() == '\\') s.pop_back();
    size_t n = std::min(s.size(), nSize - 1);
    std::memcpy(szBuffer, s.data(), n);
    szBuffer[n] = 0;
    return true;
}

std::vector<PlatFindEntry> Plat_FindFiles(const char* szPattern)
{
    std::vector<PlatFindEntry> found;
    if (!szPattern) return found;
    std::string internal = Plat_InternalPath(szPattern);
    size_t cut = internal.find_last_of('\\');
    std::string dir = cut == std::string::npos ? std::string(".") : internal.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? internal : internal.substr(cut + 1);
    std::string osDir = Plat_OsPath(dir.c_str());
    DIR* d = opendir(osDir.empty() ? "/" : osDir.c_str());
    if (!d) {
        t_lastError = errno;
        return found;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (!MatchPattern(pattern.c_str(), e->d_name)) continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            std::string full = osDir + "/" + e->d_name;
            isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        found.push_back({e->d_name, isDir});
    }
    closedir(d);
    std::sort(found.begin(), found.end(),
              [](const PlatFindEntry& a, const PlatFindEntry& b) { return a.name < b.name; });
    return found;
}

std::string Plat_FindExistingName(const char* szPath)
{
    if (!szPath) return {};
    std::string internal = Plat_InternalPath(szPath);
    if (Plat_FileExists(internal.c_str())) {
        size_t cut = internal.find_last_of('\\');
        return cut == std::string::npos ? internal : internal.substr(cut + 1);
    }
    size_t cut = internal.find_last_of('\\');
    std::string name = cut == std::string::npos ? internal : internal.substr(cut + 1);
    std::string dir = cut == std::string::npos ? std::string(".") : internal.substr(0, cut);
    std::string osDir = Plat_OsPath(dir.empty() ? "\\" : dir.c_str());
    DIR* d = opendir(osDir.c_str());
    if (!d) return {};
    std::string match;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            if (match.empty() || std::strcmp(e->d_name, match.c_str()) < 0) match = e->d_name;
        }
    }
    closedir(d);
    return match;
}

bool Plat_ReadWholeFile(const char* szPath, std::vector<uint8_t>& out)
{
    out.clear();
    PlatFile f;
    if (!f.OpenRead(szPath)) return false;
    int64_t size = f.Size();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !f.ReadExactAt(out.data(), out.size(), 0)) {
        out.clear();
        return false;
    }
    return true;
}

int64_t Plat_FileLength(const char* szPath)
{
    PlatFile f;
    return f.OpenRead(szPath) ? f.Size() : -1;
}

// ---------------------------------------------------------------- PlatFile
PlatFile::~PlatFile() { Close(); }

PlatFile::PlatFile(PlatFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

PlatFile& PlatFile::operator=(PlatFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool PlatFile::OpenRead(const char* szPath)
{
    Close();
    if (!szPath) return false;
    m_fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_RDONLY);
    return m_fd >= 0 || Fail();
}

bool PlatFile::OpenWrite(const char* szPath)
{
    Close();
    if (!szPath) return false;
    m_fd = PlatFd_OpenRegular(AT_FDCWD, Plat_OsPath(szPath).c_str(), O_WRONLY | O_CREAT);
    if (m_fd >= 0 && ftruncate(m_fd, 0) != 0) Close();
    return m_fd >= 0 || Fail();
}

void PlatFile::Close() { PlatFd_Close(m_fd); }

int64_t PlatFile::Size() const { return PlatFd_Size(m_fd); }

namespace {

// Reads until nBytes arrived or the file ended; a failure after some bytes
// gives those.
int64_t ReadLoop(int fd, void* pBuf, size_t nBytes, int64_t off)
{
    if (fd < 0) return -1;
    size_t done = 0;
    if (PlatFd_ReadAll(fd, pBuf, nBytes, off, done) >= 0) return static_cast<int64_t>(done);
    t_lastError = errno;
    return done ? static_cast<int64_t>(done) : -1;
}

}  // namespace

int64_t PlatFile::Read(void* pBuf, size_t nBytes) { return ReadLoop(m_fd, pBuf, nBytes, -1); }

int64_t PlatFile::ReadAt(void* pBuf, size_t nBytes, int64_t off)
{
    return off < 0 ? -1 : ReadLoop(m_fd, pBuf, nBytes, off);
}

bool PlatFile::ReadExactAt(void* pBuf, size_t nBytes, int64_t off)
{
    return ReadAt(pBuf, nBytes, off) == static_cast<int64_t>(nBytes);
}

bool PlatFile::WriteAll(const void* pBuf, size_t nBytes)
{
    return m_fd >= 0 && (PlatFd_WriteAll(m_fd, pBuf, nBytes) || Fail());
}

bool PlatFile::Seek(int64_t off)
{
    return m_fd >= 0 && lseek(m_fd, static_cast<off_t>(off), SEEK_SET) == off;
}

#endif  // !_WIN32
