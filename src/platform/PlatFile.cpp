// PlatFile.cpp: the parts of files and folders that are the same on every
// system: the low-level file over its handle, copies, whole-file reads and
// the directory search's patterns and order.
#include "platform/PlatFile.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/PlatPath.h"

// ---------------------------------------------------------------- streams
std::string Plat_TextModeBytes(const std::string& text)
{
    const std::string eol = Plat_TextLineEnd();
    if (eol == "\n") return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR already in the text is kept, so with CR LF ends a CR LF pair comes out as CR CR LF;
        // callers pass plain LF.
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

// ---------------------------------------------------------------- PlatFile
PlatFile::~PlatFile() { Close(); }

bool PlatFile::OpenRead(const char* szPath)
{
    m_h = Plat_OpenRead(szPath);
    return m_h.IsOpen();
}

void PlatFile::Close() { m_h.Close(); }

int64_t PlatFile::Size() const { return m_h.Size(); }

namespace {

// Reads until nBytes arrived or the file ended; a failure after some bytes
// gives those.
int64_t ReadLoop(const PlatHandle& h, void* pBuf, size_t nBytes, int64_t off)
{
    size_t done = 0;
    if (h.Read(pBuf, nBytes, off, done) >= 0) return static_cast<int64_t>(done);
    // -1 means that nothing arrived at all. After a partial read the caller gets the count, and a
    // lasting error shows on its next call.
    return done ? static_cast<int64_t>(done) : -1;
}

}  // namespace

int64_t PlatFile::Read(void* pBuf, size_t nBytes) { return ReadLoop(m_h, pBuf, nBytes, -1); }

int64_t PlatFile::ReadAt(void* pBuf, size_t nBytes, int64_t off)
{
    // A negative offset has to be refused here, because ReadLoop takes it to mean the current
    // position.
    return off < 0 ? -1 : ReadLoop(m_h, pBuf, nBytes, off);
}

bool PlatFile::ReadExactAt(void* pBuf, size_t nBytes, int64_t off)
{
    // A range that runs past the end of the file gives false, though the buffer may already be
    // partly filled.
    return ReadAt(pBuf, nBytes, off) == static_cast<int64_t>(nBytes);
}

bool PlatFile::WriteAll(const void* pBuf, size_t nBytes) { return m_h.Write(pBuf, nBytes); }

bool PlatFile::Seek(int64_t off) { return m_h.Seek(off); }

// ---------------------------------------------------------------- copies
bool Plat_CopyFile(const char* szSrc, const char* szDst, bool bFailIfExists)
{
    if (!szSrc || !szDst) return false;
    if (bFailIfExists && Plat_FileExists(szDst)) {
        Plat_SetLastErrorExists();
        return false;
    }
    PlatFile in;
    if (!in.OpenRead(szSrc)) return false;
    PlatAtomicFile out;
    // Opened only after the source, so a source that can't be read leaves the destination
    // untouched.
    if (!out.Open(szDst)) return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        int64_t n = in.Read(buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) break;
        // On an early return the destructor of out abandons the write, which removes a temporary
        // file made beside the destination.
        if (!out.Write(buf.data(), static_cast<size_t>(n))) return false;
    }
    // Write gathers small pieces in memory, so a failed write may show only here; the copy has
    // succeeded only if Commit has.
    return out.Commit();
}

// ---------------------------------------------------------------- whole files
bool Plat_ReadWholeFile(const char* szPath, std::vector<uint8_t>& out)
{
    out.clear();
    int64_t size = -1;
    PlatHandle h = Plat_OpenRead(szPath, &size);
    if (!h.IsOpen() || size < 0) return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    // The count must equal the length found at opening, so a file that shrank in between fails and
    // leaves out empty. An empty file skips the read and succeeds.
    if (size > 0 && h.Read(out.data(), out.size(), 0, done) != size) {
        out.clear();
        return false;
    }
    return true;
}

int64_t Plat_FileLength(const char* szPath)
{
    int64_t size = -1;
    PlatHandle h = Plat_OpenRead(szPath, &size);
    return h.IsOpen() ? size : -1;
}

// ---------------------------------------------------------------- directory search
bool Plat_MatchPattern(const char* pat, const char* name)
{
    // star is the latest '*' met and resume is where in the name the text after it was last tried.
    // On a mismatch that '*' takes in one more character. With "*ab" against "aab", 'b' fails on
    // the second 'a', so the match restarts there and succeeds. Earlier stars need no second try.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' ||
                   (*pat && std::tolower(static_cast<unsigned char>(*pat)) ==
                                std::tolower(static_cast<unsigned char>(*name)))) {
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
    // The name is used up, so only trailing stars may remain: "a*" matches "a", but "a?" does not.
    return *pat == 0;
}

std::vector<PlatFindEntry> Plat_FindFiles(const char* szPattern)
{
    std::vector<PlatFindEntry> found;
    if (!szPattern) return found;
    const std::string internal = Plat_InternalPath(szPattern);
    const size_t cut = internal.find_last_of('\\');
    // The separator stays on the folder, so a pattern directly under the root searches "\" and not
    // an empty name.
    const std::string dir = cut == std::string::npos ? std::string(".") : internal.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? internal : internal.substr(cut + 1);
    // A folder that can't be read gives an empty list, just as one without matches does.
    if (!Plat_ListMatching(dir.c_str(), pattern.c_str(), found)) return found;
    // The order is by byte value, so "B" comes before "a" even though matching ignores case.
    std::sort(found.begin(), found.end(),
              [](const PlatFindEntry& a, const PlatFindEntry& b) { return a.name < b.name; });
    return found;
}
