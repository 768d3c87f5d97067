// IndexLibFiles.cpp: the index library's string, path and whole-file rules.
#include <cstring>
#include <new>

#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatReadInto.h"

// ---------------------------------------------------------------- strings
bool IdxLib_CopyString(char* pDst, std::size_t dstSize, const char* szSrc)
{
    if (!pDst || dstSize == 0) return false;
    if (!szSrc) szSrc = "";
    std::size_t n = std::strlen(szSrc);
    bool fits = n < dstSize;
    if (!fits) n = dstSize - 1;
    std::memmove(pDst, szSrc, n);
    pDst[n] = 0;
    return fits;
}

bool IdxLib_AppendString(char* pDst, std::size_t dstSize, const char* szSrc)
{
    if (!pDst || dstSize == 0) return false;
    std::size_t used = strnlen(pDst, dstSize);
    if (used == dstSize) {
        pDst[dstSize - 1] = 0;
        return false;
    }
    return IdxLib_CopyString(pDst + used, dstSize - used, szSrc);
}

void IdxLib_MakeUpper(char* sz)
{
    if (!sz) return;
    for (; *sz; ++sz)
        if (*sz >= 'a' && *sz <= 'z') *sz = static_cast<char>(*sz - 'a' + 'A');
}

// ---------------------------------------------------------------- paths
bool IdxLib_HostPath(const char* szHost, char* pDst, std::size_t dstSize)
{
    if (!pDst || dstSize == 0) return false;
    if (!szHost || std::strlen(szHost) >= dstSize) {
        pDst[0] = 0;
        return false;
    }
    IdxLib_CopyString(pDst, dstSize, szHost);
    Plat_ToInternalPath(pDst);
    return true;
}

const char* IdxLib_NamePart(const char* szPathname)
{
    // After the last backslash (on Windows also after a drive's colon).
    return szPathname ? szPathname + Plat_NameStart(szPathname) : szPathname;
}

bool IdxLib_PathPart(char* pDst, std::size_t dstSize, const char* szPathname)
{
    if (!pDst || dstSize == 0) return false;
    pDst[0] = 0;
    if (!szPathname) return false;
    // A bare file name lies in the current folder: its folder part is empty.
    std::size_t n = static_cast<std::size_t>(IdxLib_NamePart(szPathname) - szPathname);
    if (n >= dstSize) return false;
    std::memcpy(pDst, szPathname, n);
    pDst[n] = 0;
    return true;
}

void IdxLib_FolderNameFromFile(const char* szPathname, char* pDst)
{
    std::memset(pDst, 0, VANT_IDXLIB_NAME_SIZE);
    char name[VANT_IDXLIB_NAME_SIZE];
    IdxLib_CopyString(name, sizeof name, IdxLib_NamePart(szPathname ? szPathname : ""));
    // The last dot, not looked for in the first character.
    for (std::size_t i = std::strlen(name); i > 1; --i) {
        if (name[i - 1] == '.') {
            name[i - 1] = 0;
            break;
        }
    }
    std::size_t len = std::strlen(name);
    if (len > VANT_IDXLIB_NAME_SIZE - 2) len = VANT_IDXLIB_NAME_SIZE - 2;  // room for the backslash
    std::memcpy(pDst, name, len);
    pDst[len] = '\\';
    pDst[len + 1] = 0;
}

void IdxLib_EndFolderName(char* szFolder, std::size_t size)
{
    std::size_t len = strnlen(szFolder, size);
    if (len >= size) {
        szFolder[size - 1] = 0;
        len = size - 1;
    }
    if (len > 1 && szFolder[len - 1] != '\\' && len + 1 < size) {
        szFolder[len] = '\\';
        szFolder[len + 1] = 0;
    }
}

bool IdxLib_IsSafeFolderName(const char* szFolder)
{
    if (!szFolder) return true;
    // A leading separator would make the folder a root of its own.
    if (szFolder[0] == '\\' || szFolder[0] == '/') return false;
    const char* part = szFolder;
    for (const char* p = szFolder;; ++p) {
        if (*p == '\\' || *p == '/' || *p == 0) {
            const std::size_t n = static_cast<std::size_t>(p - part);
            if (n == 2 && part[0] == '.' && part[1] == '.') return false;
            // The system's own rule for names (on Windows no drive, stream
            // or device); dots alone other than ".." stay in the library's
            // folder (Windows drops the dots of "...").
            char name[VANT_IDXLIB_NAME_SIZE];
            if (n >= sizeof name) return false;
            std::memcpy(name, part, n);
            name[n] = 0;
            if (std::strspn(name, ".") < n && !Plat_IsSystemFileName(name)) return false;
            if (*p == 0) return true;
            part = p + 1;
        }
    }
}

bool IdxLib_ItemPath(const char* szResPath, const char* szName, char* pDst, std::size_t dstSize)
{
    if (!pDst || dstSize == 0) return false;
    pDst[0] = 0;
    if (!Plat_IsSafeFileName(szName)) return false;
    if (!IdxLib_CopyString(pDst, dstSize, szResPath) || !IdxLib_AppendString(pDst, dstSize, szName)) {
        pDst[0] = 0;
        return false;
    }
    return true;
}

namespace {

// Where the name behind the last separator of a path begins: a backslash,
// or a '/' that a folder name read from a file may hold and that the
// system takes as a separator too.
std::size_t LeafStart(const char* szPath)
{
    std::size_t start = 0;
    for (std::size_t i = 0; szPath[i]; ++i)
        if (szPath[i] == '\\' || szPath[i] == '/') start = i + 1;
    return start;
}

}  // namespace

bool IdxLib_OpenResFolder(PlatFolder& folder, const char* szResPath)
{
    char szFolder[VANT_IDXLIB_PATH_SIZE];
    const std::size_t n = szResPath ? LeafStart(szResPath) : 0;
    if (n == 0 || n >= sizeof szFolder) return false;
    std::memcpy(szFolder, szResPath, n);
    szFolder[n] = 0;
    return folder.Open(szFolder);
}

bool IdxLib_ItemLeaf(const char* szResPath, const char* szName, char* pDst, std::size_t dstSize,
                     const char** ppLeaf)
{
    // A safe name holds no separator: the leaf is the resource path's rest
    // followed by the name.
    if (!IdxLib_ItemPath(szResPath, szName, pDst, dstSize)) return false;
    *ppLeaf = pDst + LeafStart(pDst);
    return true;
}

bool IdxLib_IsFileTarget(const char* szPath) { return szPath && szPath[0] && !Plat_IsDirectory(szPath); }

// ---------------------------------------------------------------- files
DWORD IdxLib_FileLength(const char* szPath)
{
    const int64_t size = Plat_RegularFileLength(szPath);
    return size > 0 && size <= 0xFFFFFFFFll ? static_cast<DWORD>(size) : 0;
}

unsigned char* IdxLib_ReadWholeFile(const char* szPath, DWORD* pdwLength)
{
    struct Target {
        unsigned char* pData = nullptr;
    } target;
    auto allocate = [](void* ctx, uint64_t size) -> void* {
        if (size > 0xFFFFFFFFull) return nullptr;
        Target* t = static_cast<Target*>(ctx);
        t->pData = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)];
        return t->pData;
    };
    const int64_t size = Plat_ReadFileInto(szPath, allocate, &target);
    if (size <= 0) {
        delete[] target.pData;
        return nullptr;
    }
    if (pdwLength) *pdwLength = static_cast<DWORD>(size);
    return target.pData;
}
