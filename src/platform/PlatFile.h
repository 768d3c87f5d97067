// PlatFile.h: files and folders (not installed).
//
// Every path taken here is in the internal form (or the host's '/' form);
// results that are paths come back in the internal form. No function throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/PlatHandle.h"

// ---------------------------------------------------------------- streams
// fopen with the runtime's modes. A text-mode read ("r", "r+", "a+" without
// 'b') drops the CR of each CR LF pair, so files written on Windows read the
// same; text-mode writes write LF as it is. Only regular files are opened:
// a pipe, device or folder in the file's place is refused at once, never
// waited for or read without end.
FILE* Plat_fopen(const char* szPath, const char* szMode);
// The line end that text-mode writes put on disk: LF here, CR LF on Windows.
const char* Plat_TextLineEnd();
// text with each LF made that line end: for text files written whole
// through a binary writer (the safe replacement), as text mode would.
std::string Plat_TextModeBytes(const std::string& text);

// ---------------------------------------------------------------- files and folders
bool Plat_DeleteFile(const char* szPath);
// Copies a file; with bFailIfExists an existing destination is kept and the
// copy fails. The destination is written beside and renamed into place, so a
// failed copy never leaves a half-written destination.
bool Plat_CopyFile(const char* szSrc, const char* szDst, bool bFailIfExists);
// Renames a file; fails when the destination exists (MoveFileA's rule).
bool Plat_MoveFile(const char* szSrc, const char* szDst);
// Renames a file over an existing destination in one step.
bool Plat_ReplaceFile(const char* szSrc, const char* szDst);
// Creates one folder; false when it exists already or cannot be made.
bool Plat_CreateDirectory(const char* szPath);
bool Plat_FileExists(const char* szPath);
bool Plat_IsDirectory(const char* szPath);
// The system's error code of the last failed call of this layer (errno).
int Plat_LastError();
// Keeps a system error code for Plat_LastError (of this thread), or the
// system's code for "the file exists".
void Plat_SetLastError(int nError);
void Plat_SetLastErrorExists();
// Whether that error was for a name that is not there.
bool Plat_LastErrorIsMissing();
// Whether it was a refusal: no permission, or a read-only file system.
bool Plat_LastErrorIsDenied();

// The current folder in the internal form, without a trailing separator
// ("/home/a" reads "\home\a"). Cut to fit; false when it cannot be read.
bool Plat_GetCurrentDirectory(char* szBuffer, size_t nSize);

// ---------------------------------------------------------------- directory search
struct PlatFindEntry {
    std::string name;  // the file name only
    bool bDirectory;
};
// The entries of one folder whose names match a pattern of '*' and '?',
// case-blind, sorted by name. The argument is "folder\pattern" (a pattern
// without folder searches the current one). "." and ".." are not listed.
std::vector<PlatFindEntry> Plat_FindFiles(const char* szPattern);

// Case-blind match of a name against a pattern of '*' and '?' (Windows
// file-name patterns).
bool Plat_MatchPattern(const char* szPattern, const char* szName);
// Appends the entries of the folder szDir (internal form, "" for the root)
// whose names match szPattern, in the system's order; false when the folder
// cannot be read. The system's part of Plat_FindFiles.
bool Plat_ListMatching(const char* szDir, const char* szPattern, std::vector<PlatFindEntry>& out);

// The name under which a file of this name exists in its folder, comparing
// case-blind as Windows does: the exact name first, else the first match.
// Empty when there is none.
std::string Plat_FindExistingName(const char* szPath);

// ---------------------------------------------------------------- whole files
// Reads a whole file; false when it cannot be opened or read.
bool Plat_ReadWholeFile(const char* szPath, std::vector<uint8_t>& out);
// Length of a regular file in bytes, or -1 when it cannot be opened.
int64_t Plat_FileLength(const char* szPath);

// ---------------------------------------------------------------- low-level handle
// A file owned by the object; closed by Close or the destructor.
class PlatFile {
public:
    PlatFile() = default;
    ~PlatFile();
    PlatFile(const PlatFile&) = delete;
    PlatFile& operator=(const PlatFile&) = delete;
    PlatFile(PlatFile&& other) noexcept = default;
    PlatFile& operator=(PlatFile&& other) noexcept = default;

    // Regular files only: a pipe or device in the file's place is refused at
    // once instead of blocking the open.
    bool OpenRead(const char* szPath);
    bool OpenWrite(const char* szPath);  // create or truncate a regular file
    bool IsOpen() const { return m_h.IsOpen(); }
    void Close();

    int64_t Size() const;                                   // -1 on failure
    int64_t Read(void* pBuf, size_t nBytes);                // bytes read, -1 on error
    int64_t ReadAt(void* pBuf, size_t nBytes, int64_t off); // no seek; bytes read
    bool ReadExactAt(void* pBuf, size_t nBytes, int64_t off);
    bool WriteAll(const void* pBuf, size_t nBytes);
    bool Seek(int64_t off);

    const PlatHandle& Handle() const { return m_h; }

private:
    PlatHandle m_h;
};

// ---------------------------------------------------------------- safe replace
// PlatAtomicFile, the one way a file is written over: see PlatNewFile.h.
#include "platform/PlatNewFile.h"
