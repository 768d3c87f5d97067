// PlatHandle.h: the one file handle of the platform layer (not installed).
//
// Every open file of the layer is a PlatHandle: the system's own handle (a
// descriptor on POSIX, a HANDLE on Windows) kept opaque, owned by the object
// and closed by Close or the destructor. The primitives below are the whole
// of what each system provides for open files; everything built on them
// (streams of bytes, copies, whole-file reads, the safe replace) is written
// once. Paths are in the internal form (or the host's '/' form). No
// function throws; a failure leaves the system's error for Plat_LastError.
#pragma once

#include <cstddef>
#include <cstdint>

// The system's handle, wide enough for a descriptor or a HANDLE.
typedef intptr_t PlatNative;
constexpr PlatNative kPlatNoHandle = -1;

class PlatHandle {
public:
    PlatHandle() = default;
    explicit PlatHandle(PlatNative h) : m_h(h) {}
    ~PlatHandle() { Close(); }
    PlatHandle(const PlatHandle&) = delete;
    PlatHandle& operator=(const PlatHandle&) = delete;
    PlatHandle(PlatHandle&& other) noexcept : m_h(other.m_h) { other.m_h = kPlatNoHandle; }
    PlatHandle& operator=(PlatHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_h = other.m_h;
            other.m_h = kPlatNoHandle;
        }
        return *this;
    }

    bool IsOpen() const { return m_h != kPlatNoHandle; }
    PlatNative Native() const { return m_h; }
    // Gives the handle up without closing it.
    PlatNative Release()
    {
        const PlatNative h = m_h;
        m_h = kPlatNoHandle;
        return h;
    }
    // True when the system closed it without an error (false when not open).
    bool Close();

    // The file's length, or -1 (with bRegularOnly also for anything but a
    // regular file).
    int64_t Size(bool bRegularOnly = false) const;
    // Reads until nBytes arrived or the file ended: from the position when
    // nFrom < 0, else at nFrom without moving it. The bytes read, or -1 when
    // a read fails; done holds what arrived before it either way.
    int64_t Read(void* pBuf, size_t nBytes, int64_t nFrom, size_t& done) const;
    // One read of up to nBytes (the system may give fewer), from the
    // position when nFrom < 0, else at nFrom without moving it: the bytes
    // read, 0 at the end, or -1.
    int64_t ReadOnce(void* pBuf, size_t nBytes, int64_t nFrom) const;
    // Writes all bytes at the position (nAt < 0), or at nAt without moving it.
    bool Write(const void* pBuf, size_t nBytes, int64_t nAt = -1) const;
    int64_t Position() const;  // -1 on failure
    bool Seek(int64_t nAt) const;
    bool Truncate(int64_t nLength) const;
    // Sets aside disk space up to nBytes past the start without changing
    // the length, where the system can; false when it cannot.
    bool Reserve(int64_t nBytes) const;
    // Whether the file has other names (hard links) than the one it was
    // opened by.
    bool HasOtherNames() const;

private:
    PlatNative m_h = kPlatNoHandle;
};

// The multiple of which a mapped stretch of a file starts.
int64_t Plat_MapGranularity();

// A folder held open, in which files are opened by name alone, so that the
// system does not walk the folder's whole path for each one.
class PlatFolder;

// The one way a file is opened for reading: regular files only, without
// blocking, so that a pipe, device or folder in a file's place is refused at
// once, never waited for or read without end. szPath is a path, or a bare
// file name inside pIn when given. *pnSize, when asked, gets the length.
PlatHandle Plat_OpenRead(const char* szPath, int64_t* pnSize = nullptr, const PlatFolder* pIn = nullptr);

// As Plat_OpenRead (a path), holding the file alone while it is open: on
// Windows no other handle may read or write it meanwhile, and a file that
// another handle holds open for reading or writing is refused. Systems
// without share modes open it as Plat_OpenRead does.
PlatHandle Plat_OpenReadAlone(const char* szPath, int64_t* pnSize = nullptr);

// The length of the regular file of this path (one status query, nothing
// opened), or -1 when there is none.
int64_t Plat_RegularFileLength(const char* szPath);

// Copies up to nBytes of src from offset nFrom to dst's position in the
// system's kernel. The bytes copied (0 where src ends at nFrom), or -1 when
// the kernel cannot copy between these files (nothing was copied then; copy
// through a buffer instead), or -2 on a failure part way.
int64_t Plat_KernelCopy(const PlatHandle& src, int64_t nFrom, const PlatHandle& dst, int64_t nBytes);
