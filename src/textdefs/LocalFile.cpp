// LocalFile.cpp: CLocalFile, named values in a profile settings file.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatProfile.h"
#include "textdefs/TextDefsText.h"
#include "textdefs/VantTextDefs.h"

namespace {

// The invalid handle value of the Windows interface.
void* const kNoHandle = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

// Size of each text buffer with its terminating zero, so the longest text is 1023 bytes.
constexpr size_t kText = 1024;

// Appends a text at the end of a file, creating it when missing.
bool AppendToFile(const char* szPath, const char* szText)
{
    FILE* fp = Plat_fopen(szPath, "ab");
    if (!fp) return false;
    size_t n = std::strlen(szText);
    bool ok = std::fwrite(szText, 1, n, fp) == n;
    // The file is closed even after a short write, and the result of fclose counts because
    // buffered bytes may fail only when they are flushed.
    return (std::fclose(fp) == 0) && ok;
}

}  // namespace

CLocalFile::CLocalFile(const char* szTitle, const char* szPath)
    : m_nError(0), m_hFile(kNoHandle)
{
    // Empty texts mean that no file and no attribute are chosen yet; GetValue and SetValue refuse
    // to work in that state.
    m_szFile[0] = m_szAttr[0] = m_szValue[0] = 0;
    textdefs::CopyCut(m_szTitle, kText, szTitle);
    GetInitPath(szPath);
}

CLocalFile::CLocalFile(const CLocalFile& other) { *this = other; }

CLocalFile& CLocalFile::operator=(const CLocalFile& other)
{
    // Assigning an object to itself would hand memcpy overlapping buffers, which is undefined.
    if (this == &other) return *this;
    m_nError = other.m_nError;
    std::memcpy(m_szPath, other.m_szPath, kText);
    std::memcpy(m_szFile, other.m_szFile, kText);
    std::memcpy(m_szAttr, other.m_szAttr, kText);
    std::memcpy(m_szTitle, other.m_szTitle, kText);
    std::memcpy(m_szValue, other.m_szValue, kText);
    m_hFile = kNoHandle;  // never held between calls, so never shared
    return *this;
}

CLocalFile::~CLocalFile() = default;

void CLocalFile::SetTitle(const char* szTitle) { textdefs::CopyCut(m_szTitle, kText, szTitle); }

int CLocalFile::SetFileName(const char* szFolder, const char* szName)
{
    return ReadLocalFile(szFolder, szName);
}

void CLocalFile::AttrBegin(const char* szAttr) { textdefs::CopyCut(m_szAttr, kText, szAttr); }

void CLocalFile::AttrEnd() { m_szAttr[0] = 0; }

// Looks up the key made of attribute and name: after AttrBegin("Font"), the name "Size" reads
// "Font_Size". The result points into m_szValue, so the next GetValue or accepted SetValue
// overwrites it. Null means that no attribute or file is set, or that the key is too long.
char* CLocalFile::GetValue(const char* szName)
{
    char key[kText];
    if (!m_szAttr[0] || !m_szFile[0] ||
        !textdefs::FormatFits(key, kText, "%s_%s", m_szAttr, szName ? szName : "")) {
        m_nError = 2;
        return nullptr;
    }
    char buf[kText];
    Plat_GetProfileString(m_szTitle, key, "", buf, kText, m_szFile);
    return Decode_Key(buf);
}

void CLocalFile::SetValue(const char* szName, const char* szValue)
{
    if (!szName) szName = "";
    if (!szValue) szValue = "";
    char key[kText];
    // All checks come before m_szValue changes, so a refused call keeps the earlier value. A value
    // of 1024 bytes or more is refused here rather than cut by the copy below.
    if (!m_szAttr[0] || !m_szFile[0] || !textdefs::FormatFits(key, kText, "%s_%s", m_szAttr, szName) ||
        std::strlen(szValue) >= kText || !Plat_IsWritableProfileEntry(m_szTitle, key, szValue)) {
        m_nError = 2;
        return;
    }
    Encrpty_Key(szValue);
    if (Plat_WriteProfileString(m_szTitle, key, m_szValue, m_szFile)) return;
    // The profile writer could not replace the file: append the entry.
    std::string line = std::string("\n") + key + "=" + m_szValue;
    if (!WriteLocalFile(&line[0])) m_nError = 2;
}

int CLocalFile::ReadLocalFile(const char* szFolder, const char* szName)
{
    // Cleared first, so that without a base path no earlier file stays selected.
    m_szFile[0] = 0;
    std::string folder = textdefs::HostPath(szFolder), name = textdefs::HostPath(szName);
    VANT_FAIL_IF(!m_szPath[0], 0);
    VANT_FAIL_IF(!textdefs::FormatFits(m_szFile, kText, "%s%s\\%s", m_szPath, folder.c_str(), name.c_str()), 0);
    // An existing file of the name in other letter case is the file (its
    // spelling has the same length, so it fits).
    textdefs::CopyFits(m_szFile, kText, textdefs::CaseBlindPath(m_szFile).c_str());
    if (Plat_FileExists(m_szFile)) return 1;
    if (!Plat_IsDirectory(m_szFile)) {
        // Append mode creates a missing file and keeps the content of one that exists.
        if (FILE* fp = Plat_fopen(m_szFile, "ab")) {
            std::fclose(fp);
            return 1;
        }
    }
    // Reached when the file could not be opened, for example because its folder is missing. The
    // result is 0 whether or not the creation works, and m_szFile stays set.
    CreateLocalFile(szFolder, szName);
    return 0;
}

// Relies on ReadLocalFile having put the full path into m_szFile; the arguments only serve to make
// the folders.
int CLocalFile::CreateLocalFile(const char* szFolder, const char* szName)
{
    VANT_FAIL_IF(!szName, 0);
    // The base folder, then each level of the folder below it.
    std::string dir = m_szPath;
    if (!Plat_IsDirectory(dir.c_str()) && !Plat_CreateDirectory(dir.c_str())) return 0;
    std::string folder = textdefs::HostPath(szFolder);
    size_t at = 0;
    while (at < folder.size()) {
        size_t cut = folder.find('\\', at);
        // The last level has no separator after it. For "a\b" the first pass adds "a\", the second
        // takes cut = 3, adds "b\" and ends the loop with at = 4.
        if (cut == std::string::npos) cut = folder.size();
        dir += folder.substr(at, cut - at) + "\\";
        at = cut + 1;
        if (!Plat_IsDirectory(dir.c_str()) && !Plat_CreateDirectory(dir.c_str())) return 0;
    }
    // A title of 1023 bytes, two brackets and the zero byte fill exactly 1026.
    char header[kText + 2];
    std::snprintf(header, sizeof header, "[%s]", m_szTitle);
    return AppendToFile(m_szFile, header) ? 1 : 0;
}

int CLocalFile::WriteLocalFile(const char* szText)
{
    VANT_FAIL_IF(!m_szFile[0], 0);
    return AppendToFile(m_szFile, szText ? szText : "") ? 1 : 0;
}

char* CLocalFile::Encrpty_Key(const char* szText)
{
    textdefs::CopyCut(m_szValue, kText, szText);
    return m_szValue;
}

// Values are stored as given: both names stand for one plain copy.
char* CLocalFile::Decode_Key(const char* szText) { return Encrpty_Key(szText); }

void CLocalFile::GetInitPath(const char* szPath)
{
    m_szPath[0] = 0;
    std::string cwd;
    // The base path then stays empty, which makes ReadLocalFile return 0.
    if (!textdefs::CurrentDirectory(cwd)) return;
    std::string path = textdefs::HostPath(szPath);
    // No separator is put between the two parts, so szPath has to bring its own: "C:\app" and
    // "\cfg\" give "C:\app\cfg\".
    textdefs::FormatFits(m_szPath, kText, "%s%s", cwd.c_str(), path.c_str());
}
