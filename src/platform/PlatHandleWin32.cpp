// PlatHandleWin32.cpp: the file handle's primitives on Windows.
#include "platform/PlatHandle.h"

#include <algorithm>
#include <cstring>

#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatWin32.h"

namespace {

// ReadFile and WriteFile take at most a DWORD at once.
constexpr size_t kMaxPiece = 0x40000000u;

bool SetPointer(HANDLE h, int64_t nAt)
{
    LARGE_INTEGER to;
    to.QuadPart = nAt;
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

int64_t GetPointer(HANDLE h)
{
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    return SetFilePointerEx(h, zero, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

// A positioned operation names its offset in the call (an OVERLAPPED on a
// synchronous handle), so that workers sharing one handle never meet at its
// pointer; null for an operation at the pointer.
OVERLAPPED* At(OVERLAPPED& ov, bool bAt, int64_t nAt)
{
    if (!bAt) return nullptr;
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(nAt));
    ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(nAt) >> 32);
    return &ov;
}

// A positioned read at or past the end fails with ERROR_HANDLE_EOF: that is
// the end of the file, as for a read at the pointer.
bool ReadPiece(HANDLE h, void* pBuf, DWORD want, DWORD& got, OVERLAPPED* pAt)
{
    got = 0;
    return ReadFile(h, pBuf, want, &got, pAt) || (pAt && GetLastError() == ERROR_HANDLE_EOF);
}

// A positioned operation still moves a synchronous handle's pointer: it is
// put back where it was after the operation.
class KeepPointer {
public:
    explicit KeepPointer(HANDLE h, bool bActive) : m_h(h), m_at(bActive ? GetPointer(h) : -1) {}
    ~KeepPointer()
    {
        if (m_at >= 0) SetPointer(m_h, m_at);
    }
    bool Failed(bool bActive) const { return bActive && m_at < 0; }

private:
    HANDLE m_h;
    int64_t m_at;
};

}  // namespace

bool PlatHandle::Close()
{
    if (m_h == kPlatNoHandle) return false;
    const bool ok = CloseHandle(PlatWin_Of(m_h)) != 0 || PlatWin_Fail();
    m_h = kPlatNoHandle;
    return ok;
}

int64_t PlatHandle::Size(bool bRegularOnly) const
{
    if (!IsOpen()) return -1;
    HANDLE h = PlatWin_Of(m_h);
    if (bRegularOnly && !PlatWin_IsDiskFile(h)) return -1;
    LARGE_INTEGER size;
    return GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}

int64_t PlatHandle::Read(void* pBuf, size_t nBytes, int64_t nFrom, size_t& done) const
{
    done = 0;
    if (!IsOpen()) return -1;
    HANDLE h = PlatWin_Of(m_h);
    const bool bAt = nFrom >= 0;
    KeepPointer keep(h, bAt);
    if (keep.Failed(bAt)) return PlatWin_Fail(), -1;
    while (done < nBytes) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(nBytes - done, kMaxPiece));
        OVERLAPPED ov;
        if (!ReadPiece(h, static_cast<char*>(pBuf) + done, want, got,
                       At(ov, bAt, nFrom + static_cast<int64_t>(done)))) {
            PlatWin_Fail();
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t PlatHandle::ReadOnce(void* pBuf, size_t nBytes, int64_t nFrom) const
{
    if (!IsOpen()) return -1;
    HANDLE h = PlatWin_Of(m_h);
    const bool bAt = nFrom >= 0;
    KeepPointer keep(h, bAt);
    DWORD got = 0;
    OVERLAPPED ov;
    if (keep.Failed(bAt) ||
        !ReadPiece(h, pBuf, static_cast<DWORD>(std::min(nBytes, kMaxPiece)), got, At(ov, bAt, nFrom)))
        return PlatWin_Fail(), -1;
    return static_cast<int64_t>(got);
}

bool PlatHandle::Write(const void* pBuf, size_t nBytes, int64_t nAt) const
{
    if (!IsOpen()) return false;
    HANDLE h = PlatWin_Of(m_h);
    const bool bAt = nAt >= 0;
    KeepPointer keep(h, bAt);
    if (keep.Failed(bAt)) return PlatWin_Fail();
    const char* p = static_cast<const char*>(pBuf);
    while (nBytes) {
        DWORD put = 0;
        OVERLAPPED ov;
        if (!WriteFile(h, p, static_cast<DWORD>(std::min(nBytes, kMaxPiece)), &put, At(ov, bAt, nAt)))
            return PlatWin_Fail();
        if (put == 0) {
            Plat_SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += put;
        nAt += put;
        nBytes -= put;
    }
    return true;
}

int64_t PlatHandle::Position() const { return IsOpen() ? GetPointer(PlatWin_Of(m_h)) : -1; }

bool PlatHandle::Seek(int64_t nAt) const { return IsOpen() && nAt >= 0 && SetPointer(PlatWin_Of(m_h), nAt); }

bool PlatHandle::Truncate(int64_t nLength) const
{
    if (!IsOpen() || nLength < 0) return false;
    HANDLE h = PlatWin_Of(m_h);
    KeepPointer keep(h, true);
    return (!keep.Failed(true) && SetPointer(h, nLength) && SetEndOfFile(h)) || PlatWin_Fail();
}

bool PlatHandle::HasOtherNames() const
{
    BY_HANDLE_FILE_INFORMATION info;
    return IsOpen() && GetFileInformationByHandle(PlatWin_Of(m_h), &info) && info.nNumberOfLinks > 1;
}

bool PlatHandle::Reserve(int64_t) const
{
    // Windows finds room as the file grows; no reserve is set.
    return false;
}

PlatHandle Plat_OpenRead(const char* szPath, int64_t* pnSize, const PlatFolder* pIn)
{
    if (!szPath) return PlatHandle();
    std::string os;
    if (pIn) {
        // A bare name inside the folder.
        if (!pIn->IsOpen() || !*szPath || std::strpbrk(szPath, "\\/")) return PlatHandle();
        os = pIn->OsPath() + szPath;
    } else {
        os = Plat_OsPath(szPath);
    }
    PlatHandle h(PlatWin_Native(PlatWin_OpenRegular(os, GENERIC_READ, OPEN_EXISTING)));
    if (h.IsOpen() && pnSize) *pnSize = h.Size();
    return h;
}

PlatHandle Plat_OpenReadAlone(const char* szPath, int64_t* pnSize)
{
    if (!szPath) return PlatHandle();
    PlatHandle h(PlatWin_Native(PlatWin_OpenRegular(Plat_OsPath(szPath), GENERIC_READ, OPEN_EXISTING, 0)));
    if (h.IsOpen() && pnSize) *pnSize = h.Size();
    return h;
}

int64_t Plat_RegularFileLength(const char* szPath)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!szPath || !GetFileAttributesExA(Plat_OsPath(szPath).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int64_t Plat_KernelCopy(const PlatHandle&, int64_t, const PlatHandle&, int64_t)
{
    // Windows copies whole files only (CopyFileA): stretches go through the
    // caller's buffer or a mapping.
    return -1;
}
