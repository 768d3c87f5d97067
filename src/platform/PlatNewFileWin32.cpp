// PlatNewFileWin32.cpp: exclusive creation, held-open folders, mappings and
// the replacing rename on Windows.
#include "platform/PlatNewFile.h"

#include <algorithm>
#include <cstring>

#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatWin32.h"

// ---------------------------------------------------------------- PlatFolder
PlatFolder::~PlatFolder() = default;

bool PlatFolder::Open(const char* szPath)
{
    m_h.Close();
    if (!szPath) return false;
    m_path = Plat_OsPath(szPath);
    // Held open (and so kept from being removed or renamed) while in use;
    // names inside it are opened by the folder's path and the name, since
    // the system has no open relative to a folder handle.
    HANDLE h = CreateFileA(m_path.empty() ? "." : m_path.c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) m_h = PlatHandle(PlatWin_Native(h));
    if (!m_path.empty() && m_path.back() != '\\' && m_path.back() != ':') m_path += '\\';
    return m_h.IsOpen();
}

int64_t PlatFolder::RegularFileLength(const char* szName) const
{
    if (!IsOpen() || !szName || !*szName || std::strpbrk(szName, "\\/")) return -1;
    return Plat_RegularFileLength((m_path + szName).c_str());
}

// ---------------------------------------------------------------- PlatNewFile
bool PlatNewFile::OpenExisting(const char* szPath)
{
    Close();
    m_path.clear();
    if (!szPath) return false;
    m_bFailed = false;
    HANDLE h = PlatWin_OpenRegular(Plat_OsPath(szPath), GENERIC_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    m_h = PlatHandle(PlatWin_Native(h));
    return true;
}

bool PlatNewFile::TakeModeOf(const PlatNewFile& other)
{
    // Windows files have no mode bits: their access is their folder's and
    // is inherited by the new file (a read-only file was refused already).
    // What they have are attributes: the new file keeps the old one's
    // hidden, system, archive and not-indexed marks, as ReplaceFileA would.
    if (!m_h.IsOpen() || !other.m_h.IsOpen()) return false;
    BY_HANDLE_FILE_INFORMATION old;
    if (!GetFileInformationByHandle(PlatWin_Of(other.m_h.Native()), &old)) return PlatWin_Fail();
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attrs = old.dwFileAttributes & kept;
    if (attrs == 0 || attrs == FILE_ATTRIBUTE_ARCHIVE) return true;  // what a new file has anyway
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attrs;
    return SetFileInformationByHandle(PlatWin_Of(m_h.Native()), FileBasicInfo, &info, sizeof info) ||
           PlatWin_Fail();
}

bool PlatNewFile::RenameOver(const char* szDst)
{
    if (!m_h.IsOpen() || !szDst || m_path.empty()) {
        Remove();
        return false;
    }
    const std::string tmp = m_path, dst = Plat_OsPath(szDst);
    const bool bRefused = PlatWin_RefusesWrite(GetFileAttributesA(dst.c_str()));
    if (bRefused || !Close() ||
        !MoveFileExA(tmp.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (bRefused) Plat_SetLastError(ERROR_ACCESS_DENIED);
        else PlatWin_Fail();
        Close();
        DeleteFileA(tmp.c_str());
        m_path.clear();
        return false;
    }
    m_path.clear();
    return true;
}

namespace {

HANDLE CreateNew(const std::string& os)
{
    return CreateFileA(os.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

PlatCreate Result(DWORD err)
{
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? PlatCreate::Exists : PlatCreate::Failed;
}

}  // namespace

PlatCreate PlatNewFile::Create(const char* szPath, bool /*bPrivate: access comes from the folder*/)
{
    Close();
    if (!szPath) return PlatCreate::Failed;
    m_path = Plat_OsPath(szPath);
    m_bFailed = false;
    HANDLE h = CreateNew(m_path);
    if (h != INVALID_HANDLE_VALUE) {
        m_h = PlatHandle(PlatWin_Native(h));
        return PlatCreate::Created;
    }
    const DWORD err = GetLastError();
    Plat_SetLastError(static_cast<int>(err));
    m_path.clear();
    return Result(err);
}

PlatCreate PlatNewFile::CreateIn(const PlatFolder& folder, const char* szName)
{
    Close();
    m_path.clear();
    if (!folder.IsOpen() || !szName || !*szName || std::strpbrk(szName, "\\/")) return PlatCreate::Failed;
    m_bFailed = false;
    const std::string path = folder.OsPath() + szName;
    HANDLE h = CreateNew(path);
    if (h == INVALID_HANDLE_VALUE) return Result(GetLastError());
    m_h = PlatHandle(PlatWin_Native(h));
    m_path = path;
    return PlatCreate::Created;
}

void PlatNewFile::Remove()
{
    Close();
    if (!m_path.empty()) DeleteFileA(m_path.c_str());
    m_path.clear();
}

bool Plat_IsOpenElsewhere(const char* szPath)
{
    if (!szPath) return false;
    // Asking for the file alone, with the access a rename needs, fails with
    // a sharing violation exactly while another handle holds it.
    HANDLE h = CreateFileA(Plat_OsPath(szPath).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string Plat_LinkTarget(const char* szPath)
{
    if (!szPath) return std::string();
    const std::string os = Plat_OsPath(szPath);
    // Only a symbolic link (a reparse point) is followed: any other path is
    // kept in the form it was given, drive, share and letter case alike.
    const DWORD attrs = GetFileAttributesA(os.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return os;
    // Opening follows the whole chain; the system names the file reached.
    HANDLE h = CreateFileA(os.c_str(), 0, kPlatWinShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return os;  // leads to nothing yet: the link itself is replaced
    char buf[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf) return os;
    std::string target(buf, n);
    // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share\x" is "\\server\share\x".
    if (target.compare(0, 8, "\\\\?\\UNC\\") == 0) target = "\\\\" + target.substr(8);
    else if (target.compare(0, 4, "\\\\?\\") == 0) target = target.substr(4);
    return target;
}

// ---------------------------------------------------------------- mappings
int64_t Plat_MapGranularity()
{
    static const int64_t grain = [] {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        return static_cast<int64_t>(si.dwAllocationGranularity);
    }();
    return grain;
}

bool PlatMappedStretch::MapOf(const PlatHandle& h, int64_t nBase, size_t nMap, size_t nSkip, int64_t nSize)
{
    Release();
    if (nSize == 0) {
        m_nSize = 0;
        return true;
    }
    HANDLE mapping = CreateFileMappingA(PlatWin_Of(h.Native()), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return PlatWin_Fail();
    void* pView = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(nBase) >> 32),
                                static_cast<DWORD>(nBase & 0xFFFFFFFF), nMap);
    CloseHandle(mapping);  // the view keeps the mapping
    if (!pView) return PlatWin_Fail();
    m_pBase = pView;
    m_nMapped = nMap;
    m_nSkip = nSkip;
    m_nSize = nSize;
    return true;
}

void PlatMappedStretch::Release()
{
    if (m_pBase) UnmapViewOfFile(m_pBase);
    m_pBase = nullptr;
    m_nSize = -1;
}

int64_t PlatNewFile::AppendMapped(const PlatMappedStretch& map, int64_t nMax)
{
    if (!m_h.IsOpen() || m_bFailed || !map.IsMapped()) return -1;
    const int64_t nAvail = std::min(nMax, map.Size());
    if (nAvail > 0 && !m_h.Write(map.Data(), static_cast<size_t>(nAvail))) {
        m_bFailed = true;
        return -1;
    }
    return nAvail;
}
