// PlatNewFile.cpp: copy sources, new files and copies into them, on any
// system. The system's part is the primitives of PlatHandle and the few of
// PlatNewFilePosix.cpp and its siblings.
#include "platform/PlatNewFile.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/PlatFile.h"

namespace {

// Offsets are compared within pages of this size; stretches from this size
// on are copied out of a mapping when their offsets do not line up.
constexpr int64_t kPage = 4096;
constexpr int64_t kMappedFrom = 64 * 1024;

// Pieces of the copies that go through a buffer.
constexpr size_t kPiece = 64 * 1024;

// Appends up to nBytes of in from offset nFrom to out through a buffer. The
// bytes appended (fewer where in ends), or -1.
int64_t BufferCopy(const PlatHandle& in, int64_t nFrom, const PlatHandle& out, int64_t nBytes)
{
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kPiece]);
    if (!buf) return -1;
    int64_t done = 0;
    while (done < nBytes) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(nBytes - done, static_cast<int64_t>(kPiece)));
        size_t got = 0;
        if (in.Read(buf.get(), want, nFrom + done, got) < 0) return -1;
        if (got == 0) break;
        if (!out.Write(buf.get(), got)) return -1;
        done += static_cast<int64_t>(got);
        if (got < want) break;  // in ends here
    }
    return done;
}

}  // namespace

// ---------------------------------------------------------------- PlatCopySource
PlatCopySource::~PlatCopySource() { Close(); }

bool PlatCopySource::Open(const char* szPath)
{
    m_h = Plat_OpenRead(szPath);
    return m_h.IsOpen();
}

bool PlatCopySource::OpenIn(const PlatFolder& folder, const char* szName)
{
    m_h = Plat_OpenRead(szName, nullptr, &folder);
    return m_h.IsOpen();
}

void PlatCopySource::Close() { m_h.Close(); }

int64_t PlatCopySource::Size() const { return m_h.Size(); }

int64_t PlatCopySource::RegularSize() const { return m_h.Size(true); }

int64_t PlatCopySource::ReadAt(void* pBuf, size_t nBytes, int64_t nFrom)
{
    size_t done = 0;
    return nFrom < 0 ? -1 : m_h.Read(pBuf, nBytes, nFrom, done);
}

bool PlatCopySource::Map(int64_t nFrom, int64_t nBytes, PlatMappedStretch& out) const
{
    out.Release();
    if (!m_h.IsOpen() || nFrom < 0 || nBytes < 0) return false;
    const int64_t nLength = m_h.Size(true);
    if (nLength < 0) return false;
    const int64_t nAvail = std::min<int64_t>(nBytes, nLength - nFrom);
    if (nAvail <= 0) return out.MapOf(m_h, 0, 0, 0, 0);
    const int64_t nGrain = Plat_MapGranularity();
    const int64_t nBase = nFrom - nFrom % nGrain;
    return out.MapOf(m_h, nBase, static_cast<size_t>(nFrom - nBase + nAvail), static_cast<size_t>(nFrom - nBase),
                     nAvail);
}

PlatMappedStretch::~PlatMappedStretch() { Release(); }

PlatMappedStretch::PlatMappedStretch(PlatMappedStretch&& other) noexcept
    : m_pBase(other.m_pBase), m_nMapped(other.m_nMapped), m_nSkip(other.m_nSkip), m_nSize(other.m_nSize)
{
    other.m_pBase = nullptr;
    other.m_nSize = -1;
}

PlatMappedStretch& PlatMappedStretch::operator=(PlatMappedStretch&& other) noexcept
{
    if (this != &other) {
        Release();
        std::swap(m_pBase, other.m_pBase);
        std::swap(m_nMapped, other.m_nMapped);
        std::swap(m_nSkip, other.m_nSkip);
        std::swap(m_nSize, other.m_nSize);
    }
    return *this;
}

// ---------------------------------------------------------------- PlatNewFile
PlatNewFile::~PlatNewFile() { Close(); }

bool PlatNewFile::Truncate(int64_t nLength) { return m_h.Truncate(nLength); }

bool PlatNewFile::HasOtherNames() const { return m_h.HasOtherNames(); }

bool PlatNewFile::WriteAll(const void* pBuf, size_t nBytes)
{
    if (!m_h.IsOpen() || m_bFailed) return false;
    if (!m_h.Write(pBuf, nBytes)) m_bFailed = true;
    return !m_bFailed;
}

bool PlatNewFile::WriteAt(const void* pBuf, size_t nBytes, int64_t nAt)
{
    if (!m_h.IsOpen() || m_bFailed || nAt < 0) return false;
    if (!m_h.Write(pBuf, nBytes, nAt)) m_bFailed = true;
    return !m_bFailed;
}

int64_t PlatNewFile::Position() const { return m_h.Position(); }

void PlatNewFile::Reserve(int64_t nBytes)
{
    // A system that cannot is left as it is: the reserve is only a hint.
    if (m_h.IsOpen() && !m_bFailed && nBytes > 0 && m_h.Reserve(nBytes)) m_bReserved = true;
}

bool PlatNewFile::Close()
{
    if (!m_h.IsOpen()) return false;
    bool ok = !m_bFailed;
    if (m_bReserved) {
        // Cutting the file at its own length gives back the space past it.
        const int64_t nLength = m_h.Size();
        ok = ok && nLength >= 0 && m_h.Truncate(nLength);
        m_bReserved = false;
    }
    return m_h.Close() && ok;
}

int64_t PlatNewFile::AppendFrom(PlatCopySource& src, int64_t nFrom, int64_t nBytes)
{
    if (!m_h.IsOpen() || m_bFailed || !src.Handle().IsOpen() || nFrom < 0 || nBytes < 0) return -1;
    // The kernel copies page by page: when source and destination offsets
    // differ within a page, each source page would land across two pages of
    // this file, and copying out of a mapping of the source is faster.
    const int64_t at = m_h.Position();
    const bool bAligned = at >= 0 && (nFrom - at) % kPage == 0;
    if (!bAligned && nBytes >= kMappedFrom) {
        PlatMappedStretch map;
        if (src.Map(nFrom, nBytes, map)) return AppendMapped(map, nBytes);
    }
    if (bAligned) {
        const int64_t n = Plat_KernelCopy(src.Handle(), nFrom, m_h, nBytes);
        if (n == -2) return -1;
        if (n >= 0) return n;  // all of it, or up to the source's end
    }
    const int64_t n = BufferCopy(src.Handle(), nFrom, m_h, nBytes);
    if (n < 0) m_bFailed = true;
    return n;
}

PlatCreate Plat_CopyToNewFile(const char* szSrc, const char* szDst, int64_t* pnSrcSize)
{
    *pnSrcSize = -1;
    if (!szSrc || !szDst) return PlatCreate::Failed;
    // A pipe or device in the source's place is refused at once.
    int64_t nSize = -1;
    PlatHandle in = Plat_OpenRead(szSrc, &nSize);
    if (!in.IsOpen()) return PlatCreate::Failed;
    *pnSrcSize = nSize;
    PlatNewFile out;
    const PlatCreate r = out.Create(szDst);
    if (r != PlatCreate::Created) return r;
    bool ok;
    // A small file goes through one buffer: one read and one write cost
    // less than setting up the kernel's copy.
    constexpr int64_t kSmall = 64 * 1024;
    if (nSize <= kSmall) {
        // One read of a whole buffer: a source that grew since it was
        // measured is refused as one that shrank.
        char buf[kSmall];
        const int64_t got = in.ReadOnce(buf, sizeof buf, 0);
        ok = got == nSize && out.WriteAll(buf, static_cast<size_t>(got));
    } else {
        int64_t done = Plat_KernelCopy(in, 0, out.Handle(), nSize);
        if (done == -1) done = 0;  // no kernel copy here: all through the buffer
        if (done >= 0 && done < nSize) {
            const int64_t rest = BufferCopy(in, done, out.Handle(), nSize - done);
            done = rest < 0 ? -1 : done + rest;
        }
        ok = done == nSize && in.Size() == nSize;
    }
    if (!out.Close() || !ok) {
        out.Remove();
        return PlatCreate::Failed;
    }
    return PlatCreate::Created;
}
