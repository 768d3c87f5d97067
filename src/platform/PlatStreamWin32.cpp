// PlatStreamWin32.cpp: the runtime's streams over regular files, and
// positioned reads on binary ones, on Windows. Text mode is the runtime's
// own: CR LF written, CR LF read as LF.
#include "platform/PlatStream.h"

#include <io.h>
#include <share.h>

#include <cerrno>

#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatWin32.h"

namespace {

HANDLE HandleOf(FILE* fp)
{
    const int fd = fp ? _fileno(fp) : -1;
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

const char* Plat_TextLineEnd() { return "\r\n"; }

FILE* Plat_fopen(const char* szPath, const char* szMode)
{
    if (!szPath || !szMode) return nullptr;
    if (szMode[0] != 'r' && szMode[0] != 'w' && szMode[0] != 'a') {
        Plat_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string os = Plat_OsPath(szPath);
    // Only regular files are opened: a folder or device in the file's place
    // is refused at once, and "w" truncates only a regular file.
    if (Plat_IsDirectory(szPath)) {
        Plat_SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (szMode[0] == 'w') {
        HANDLE probe = CreateFileA(os.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            const bool disk = PlatWin_IsDiskFile(probe);
            CloseHandle(probe);
            if (!disk) {
                Plat_SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        }
    }
    FILE* fp = _fsopen(os.c_str(), szMode, _SH_DENYNO);
    if (!fp) {
        Plat_SetLastError(static_cast<int>(GetLastError()));
        return nullptr;
    }
    if (!PlatWin_IsDiskFile(HandleOf(fp))) {
        fclose(fp);
        Plat_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return fp;
}

int64_t Plat_StreamReadAt(FILE* fp, void* pBuf, size_t nBytes, int64_t off)
{
    HANDLE h = HandleOf(fp);
    if (h == INVALID_HANDLE_VALUE || off < 0) return -1;
    // Borrowed: the stream keeps its handle.
    PlatHandle borrowed(PlatWin_Native(h));
    size_t done = 0;
    const int64_t n = borrowed.Read(pBuf, nBytes, off, done);
    (void)borrowed.Release();
    return n < 0 ? (done ? static_cast<int64_t>(done) : -1) : n;
}

int64_t Plat_StreamLength(FILE* fp)
{
    LARGE_INTEGER size;
    HANDLE h = HandleOf(fp);
    return h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}
