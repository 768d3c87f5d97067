// PlatProfile.cpp: profile (INI) files over SimpleIni.
#include "platform/PlatProfile.h"

#if defined(_WIN32)
#include <string.h>
#define strcasecmp _stricmp
#else
#include <strings.h>
#endif

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Debian's SimpleIni.h keeps its member definitions behind SI_IMPLEMENTATION
// (for its own shared library); defining it here compiles the parser into
// this file, so the library needs no further link dependency.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "platform/PlatFile.h"

namespace {

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool ValidSection(const char* s)
{
    return s && *s && !HasLineBreak(s) && !std::strchr(s, ']');
}

bool ValidKey(const char* s)
{
    if (!s || !*s || HasLineBreak(s) || std::strchr(s, '=')) return false;
    if (*s == ';' || *s == '#' || *s == '[') return false;
    return !IsBlank(s[0]) && !IsBlank(s[std::strlen(s) - 1]);
}

// Case-blind order of names, ASCII letters folded as Windows does for
// profile names; the system's strcasecmp is much faster than SimpleIni's
// generic loop, and a profile read builds the whole tree each time.
struct NoCaseLess {
    bool operator()(const char* a, const char* b) const { return strcasecmp(a, b) < 0; }
};
typedef CSimpleIniTempl<char, NoCaseLess, SI_ConvertA<char>> Ini;

// The parser the library uses for every profile file: case-blind names,
// repeated keys kept (the first one answers), no quoting, no multi-line
// values, "key=value" when written.
struct ProfileIni {
    Ini ini{false, true, false};
    ProfileIni() { ini.SetSpaces(false); }
};

// Loads the file into the parser. A missing file is an empty profile; a file
// that exists but cannot be read fails.
bool LoadProfile(ProfileIni& p, const char* szFile)
{
    std::vector<uint8_t> bytes;
    if (!Plat_ReadWholeFile(szFile, bytes)) return !Plat_FileExists(szFile) && !Plat_IsDirectory(szFile);
    if (bytes.empty()) return true;
    return p.ini.LoadData(reinterpret_cast<const char*>(bytes.data()), bytes.size()) >= 0;
}

}  // namespace

uint32_t Plat_GetProfileString(const char* szSection, const char* szKey, const char* szDefault,
                               char* szBuffer, uint32_t nSize, const char* szFile)
{
    if (!szBuffer || nSize == 0) return 0;
    const char* value = szDefault ? szDefault : "";
    std::string found;
    try {
        ProfileIni p;
        if (szSection && *szSection && szKey && szFile && LoadProfile(p, szFile)) {
            if (const char* v = p.ini.GetValue(szSection, szKey, nullptr)) {
                found = v;
                value = found.c_str();
            }
        }
    } catch (...) {
        // An allocation failed inside the parser: answer with the default.
    }
    size_t n = std::strlen(value);
    if (n > nSize - 1) n = nSize - 1;
    std::memmove(szBuffer, value, n);
    szBuffer[n] = 0;
    return static_cast<uint32_t>(n);
}

bool Plat_IsWritableProfileEntry(const char* szSection, const char* szKey, const char* szValue)
{
    if (!ValidSection(szSection)) return false;
    if (szKey && !ValidKey(szKey)) return false;
    return !(szKey && szValue && HasLineBreak(szValue));
}

bool Plat_WriteProfileString(const char* szSection, const char* szKey, const char* szValue,
                             const char* szFile)
{
    if (!szFile || !*szFile || !Plat_IsWritableProfileEntry(szSection, szKey, szValue)) return false;
    std::string text;
    try {
        ProfileIni p;
        if (!LoadProfile(p, szFile)) return false;
        if (!szKey) {
            p.ini.Delete(szSection, nullptr);
        } else if (!szValue) {
            p.ini.Delete(szSection, szKey);
        } else {
            // A replaced key keeps the spelling it has in the file.
            std::string key = szKey;
            if (const Ini::TKeyVal* keys = p.ini.GetSection(szSection)) {
                auto it = keys->find(Ini::Entry(szKey));
                if (it != keys->end()) key = it->first.pItem;
            }
            if (p.ini.SetValue(szSection, key.c_str(), szValue, nullptr, true) < 0) return false;
        }
        if (p.ini.Save(text) < 0) return false;
    } catch (...) {
        return false;
    }
    PlatAtomicFile out;
    return out.Open(szFile) && out.Write(text.data(), text.size()) && out.Commit();
}
