// PlatFileWin32.cpp: files and folders on Windows.
#include "platform/PlatFile.h"

#include <algorithm>
#include <cstring>

#include "platform/PlatPath.h"
#include "platform/PlatWin32.h"

namespace {

// Wraps the Windows ANSI file calls: paths go through Plat_OsPath first, then to the system. Calls
// that change something return false on failure and leave the reason in t_lastError, through
// PlatWin_Fail or Plat_SetLastError; the Plat_LastError queries read it. The error is kept per
// thread, so a failure on one thread can't overwrite another's. Success doesn't reset it here, so
// it means something only straight after a failure.
thread_local int t_lastError = 0;

DWORD Attributes(const char* szPath) { return GetFileAttributesA(Plat_OsPath(szPath).c_str()); }

}  // namespace

bool Plat_DeleteFile(const char* szPath)
{
    return szPath && (DeleteFileA(Plat_OsPath(szPath).c_str()) || PlatWin_Fail());
}

bool Plat_MoveFile(const char* szSrc, const char* szDst)
{
    // MoveFileA fails when the destination exists, and renames a file to
    // another spelling of its own name.
    return szSrc && szDst && (MoveFileA(Plat_OsPath(szSrc).c_str(), Plat_OsPath(szDst).c_str()) || PlatWin_Fail());
}

bool Plat_ReplaceFile(const char* szSrc, const char* szDst)
{
    // Checked before the move, so a refused destination is left untouched. No system call has
    // failed at this point, so the error is set by hand.
    if (szDst && PlatWin_RefusesWrite(Attributes(szDst))) {
        Plat_SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    // MOVEFILE_WRITE_THROUGH holds the call until the move has reached the disk.
    return szSrc && szDst &&
           (MoveFileExA(Plat_OsPath(szSrc).c_str(), Plat_OsPath(szDst).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
            PlatWin_Fail());
}

bool Plat_CreateDirectory(const char* szPath)
{
    if (!szPath) return false;
    std::string os = Plat_OsPath(szPath);
    while (os.size() > 1 && os.back() == '\\') os.pop_back();
    return CreateDirectoryA(os.c_str(), nullptr) || PlatWin_Fail();
}

bool Plat_FileExists(const char* szPath)
{
    if (!szPath) return false;
    const DWORD a = Attributes(szPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool Plat_IsDirectory(const char* szPath)
{
    if (!szPath) return false;
    const DWORD a = Attributes(szPath);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int Plat_LastError() { return t_lastError; }

void Plat_SetLastError(int nError) { t_lastError = nError; }

void Plat_SetLastErrorExists() { t_lastError = ERROR_FILE_EXISTS; }

bool Plat_LastErrorIsMissing() { return t_lastError == ERROR_FILE_NOT_FOUND || t_lastError == ERROR_PATH_NOT_FOUND; }

bool Plat_LastErrorIsDenied()
{
    return t_lastError == ERROR_ACCESS_DENIED || t_lastError == ERROR_WRITE_PROTECT ||
           t_lastError == ERROR_SHARING_VIOLATION;
}

bool Plat_GetCurrentDirectory(char* szBuffer, size_t nSize)
{
    if (!szBuffer || nSize == 0) return false;
    char buf[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // On success n excludes the terminator; when buf is too small it is the size needed, and buf
    // holds no usable path.
    if (n == 0 || n >= sizeof buf) {
        szBuffer[0] = 0;
        return PlatWin_Fail();
    }
    std::string s(buf, n);
    // A drive's root keeps its separator ("C:\").
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    // A longer path is cut to fit and still reported as success: "C:\work" with nSize 4 gives
    // "C:\".
    const size_t cut = std::min(s.size(), nSize - 1);
    std::memcpy(szBuffer, s.data(), cut);
    szBuffer[cut] = 0;
    return true;
}

bool Plat_ListMatching(const char* szDir, const char* szPattern, std::vector<PlatFindEntry>& out)
{
    std::string os = Plat_OsPath(szDir);
    // Nothing is added after a colon: "C:*" lists the drive's current folder, while "C:\*" would
    // list its root.
    if (!os.empty() && os.back() != '\\' && os.back() != ':') os += '\\';
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((os + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return PlatWin_Fail();
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
        // Our own matcher: the system's also matches the short 8.3 names.
        if (!Plat_MatchPattern(szPattern, fd.cFileName)) continue;
        // Entries are appended, so what out already held stays. A folder without matches still
        // returns true.
        out.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

std::string Plat_FindExistingName(const char* szPath)
{
    if (!szPath) return {};
    // Names are case-blind here: the system gives the stored spelling.
    WIN32_FIND_DATAA fd;
    const std::string os = Plat_OsPath(szPath);
    // With a wildcard FindFirstFileA would return the first match, not the file of this name.
    if (std::strpbrk(os.c_str(), "*?")) return {};
    HANDLE h = FindFirstFileA(os.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    return fd.cFileName;
}

bool PlatFile::OpenWrite(const char* szPath)
{
    Close();
    if (!szPath) return false;
    HANDLE h = PlatWin_OpenRegular(Plat_OsPath(szPath), GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    m_h = PlatHandle(PlatWin_Native(h));
    // OPEN_ALWAYS keeps existing contents, so they are cut only once the file is open. If the cut
    // fails, the handle is closed before returning false.
    return m_h.Truncate(0) || (Close(), false);
}
