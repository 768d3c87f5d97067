// PlatAtomicFile.cpp: writing a file over its destination, on any system.
// The system's part is the few primitives of PlatNewFile.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>

#include "platform/PlatFile.h"

namespace {

// Writes are gathered into pieces of this size: library files are written
// record by record.
constexpr size_t kBuffer = 64 * 1024;

// Tries at the temporary names of successive serials before giving up.
constexpr int kNameTries = 100;

uint32_t ProcessSeed()
{
    static const uint32_t seed = [] {
        std::random_device rd;
        return static_cast<uint32_t>(rd());
    }();
    return seed;
}

// A mix of the serial and the process's seed, so that processes writing in
// one folder at once start from different names.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

std::string Plat_TempName(uint32_t nSerial)
{
    static const char kHex[] = "0123456789abcdef";
    const uint32_t v = Mix(ProcessSeed() + nSerial);
    std::string name = ".vant";
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(v >> shift) & 0xF];
    return name;
}

uint32_t Plat_NextTempSerial()
{
    static std::atomic<uint32_t> serial{0};
    return serial++;
}

PlatAtomicFile::~PlatAtomicFile() { Abandon(); }

bool PlatAtomicFile::Open(const char* szDstPath)
{
    Abandon();
    if (!szDstPath || !*szDstPath) return false;
    m_bFailed = false;
    const std::string target = Plat_LinkTarget(szDstPath);
    // Asked before this object opens it too.
    const bool bHeld = Plat_IsOpenElsewhere(target.c_str());
    PlatNewFile old;
    // Only a file that is not there yet is made new; anything else that
    // cannot be opened for writing is refused as it stands.
    if (!old.OpenExisting(target.c_str())) return Plat_LastErrorIsMissing() && OpenBeside(target, nullptr);
    if (!bHeld && !old.HasOtherNames()) {
        if (OpenBeside(target, &old)) return true;
        if (!Plat_LastErrorIsDenied()) return false;
    }
    old.Close();
    if (!m_file.OpenExisting(target.c_str())) return false;
    m_bInPlace = m_bOpen = true;
    return true;
}

bool Plat_CreateTempBeside(const char* szPath, bool bPrivate, PlatNewFile& out, std::string& tmp)
{
    const std::string path = szPath ? szPath : "";
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        tmp = folder + Plat_TempName(Plat_NextTempSerial());
        switch (out.Create(tmp.c_str(), bPrivate)) {
        case PlatCreate::Exists: continue;
        case PlatCreate::Failed: return false;
        case PlatCreate::Created: return true;
        }
    }
    return false;
}

bool PlatAtomicFile::OpenBeside(const std::string& target, PlatNewFile* pOld)
{
    std::string tmp;
    if (!Plat_CreateTempBeside(target.c_str(), pOld != nullptr, m_file, tmp)) return false;
    if (pOld && !m_file.TakeModeOf(*pOld)) {
        m_file.Remove();
        return false;
    }
    m_target = target;
    m_bInPlace = false;
    m_bOpen = true;
    return true;
}

bool PlatAtomicFile::Write(const void* pBuf, size_t nBytes)
{
    if (!m_bOpen || m_bFailed) return false;
    if (!m_pBuf) {
        m_pBuf.reset(new (std::nothrow) char[kBuffer]);
        m_nBuf = 0;
    }
    if (!m_pBuf || nBytes >= kBuffer) {
        if (Flush() && !m_file.WriteAll(pBuf, nBytes)) m_bFailed = true;
        return !m_bFailed;
    }
    if (m_nBuf + nBytes > kBuffer && !Flush()) return false;
    std::memcpy(m_pBuf.get() + m_nBuf, pBuf, nBytes);
    m_nBuf += nBytes;
    return true;
}

bool PlatAtomicFile::Flush()
{
    if (!m_bOpen || m_bFailed) return false;
    if (m_nBuf && !m_file.WriteAll(m_pBuf.get(), m_nBuf)) m_bFailed = true;
    m_nBuf = 0;
    return !m_bFailed;
}

PlatNewFile& PlatAtomicFile::File()
{
    if (m_nBuf) Flush();
    return m_file;
}

bool PlatAtomicFile::Commit()
{
    if (!m_bOpen) return false;
    bool ok = Flush();
    if (m_bInPlace) {
        const int64_t nLength = m_file.Position();
        ok = ok && nLength >= 0 && m_file.Truncate(nLength);
        ok = m_file.Close() && ok;
    } else {
        ok = ok ? m_file.RenameOver(m_target.c_str()) : (m_file.Remove(), false);
    }
    m_bOpen = false;
    m_target.clear();
    return ok;
}

void PlatAtomicFile::Abandon()
{
    m_file.Remove();  // in place: only closed
    m_nBuf = 0;
    m_bOpen = m_bInPlace = false;
    m_target.clear();
}
