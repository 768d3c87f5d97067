// TextDefsText.h: bounded text helpers of the text definition classes.
#pragma once

#include <cstddef>
#include <string>

namespace textdefs {

// Formats into dst when the whole result fits (terminator included); else
// leaves dst unchanged and gives false.
bool FormatFits(char* dst, size_t nSize, const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Copies at most nSize - 1 characters and terminates; a null source copies
// an empty text. Source and destination may overlap.
void CopyCut(char* dst, size_t nSize, const char* src);

// Copies when the whole text fits; else leaves dst unchanged and gives false.
bool CopyFits(char* dst, size_t nSize, const char* src);

// A host pathname in the internal form ('\' separators); null gives "".
std::string HostPath(const char* szPath);

// The current directory in the internal form; false when it cannot be read.
bool CurrentDirectory(std::string& out);

// A file's path as the folder spells it, as Windows finds files whatever
// their letter case: the path itself when that file exists or no file of
// the name exists in any case; else the folder and the existing name.
std::string CaseBlindPath(const std::string& path);

}  // namespace textdefs
