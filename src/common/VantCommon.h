// VantCommon.h: the foundation of VantEngineTools.
//
// The diagnostics, string, path, file and checksum helpers:
//
//   - log files: Vant_SetLogPath, Vant_SaveLog, Vant_SaveLogEx and the four
//     dated logs;
//   - bounded copy, append and format: strcpy_ss, strcat_ss, sprintf_ss;
//   - string and path helpers (the backslash is the only separator);
//   - file helpers over runtime streams and whole files;
//   - checksums: Vant_CRC32 and CMd5.
//
// Every function here keeps no state of its own apart from the log buffers,
// and none throws.
#pragma once

#include <cstdint>
#include <cstdio>

// The export macro, DWORD, HRESULT, the result codes and VANT_NONE.
#include "VantBase.h"

// ---------------------------------------------------------------- log files
// Text logs below one process-wide log directory. Each call formats its text
// by the printf rules, appends it as one record (the text and a newline,
// nothing else) and closes the file again; nothing is reported, a record that
// cannot be written is dropped.
//
//   Vant_SetLogPath      sets the directory (copied; a host '/' path is kept in
//                        the internal '\' form). It is a plain prefix: include
//                        the trailing separator. Empty: the current directory.
//   Vant_SaveLog         appends to "<dir>Run.log"; the first call of the
//                        process deletes the old run log, and the path is fixed
//                        by that first call.
//   Vant_SaveLogEx       with restart != 0 composes "<dir><name>", deletes it
//                        and writes a fresh file; with restart 0 appends to the
//                        path of the latest restart call (the name is only
//                        tested against null).
//   Vant_SaveLogByDate   appends to "<dir><name>_<year>_<mm>_<dd>.log" of the
//   and its three        local date of each call (Plat_LocalDate, replaceable
//   variants             with Vant_SetLocalDateSource).
//
// Threads: each of the seven functions owns its buffers and serializes its own
// calls with a lock, so any function may be called from several threads at
// once; the directory is read under a lock of its own. Set the directory at
// start-up: records of calls running meanwhile may still go to the old one.
//
// Limits, chosen so that no buffer is ever overrun:
//   - a directory longer than 259 characters is cut to 259;
//   - a composed path longer than 259 characters is not cut (that would
//     write to some other file): the record is dropped;
//   - a formatted text longer than the buffer is cut: 1023 characters for
//     Vant_SaveLog, 1022 for the others, whose newline shares the buffer;
//     the record keeps its newline.
// A null format, name or directory does nothing. Files are written in text
// mode; on this platform a newline is a single line feed.
// Choice: every parameter is a const char*, since the functions only read
// their texts: callers passing a char* compile unchanged, string literals
// need no cast, and the exported names carry const char*.
VANT_API void Vant_SetLogPath(const char* szDir);
VANT_API void Vant_SaveLog(const char* szFormat, ...) VANT_PRINTF(1, 2);
VANT_API void Vant_SaveLogEx(const char* szName, int nRestart, const char* szFormat, ...) VANT_PRINTF(3, 4);
VANT_API void Vant_SaveLogByDate(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_ADO_Thread(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_DB_Thread(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_MsvcrtFuction(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);

// ---------------------------------------------------------------- bounded strings
// Copy, append and format into a caller's buffer of nDstSize bytes (the
// terminator included). Result 0: done, the whole result and its terminator
// written. Result 22 (EINVAL): refused as a whole, the destination untouched,
// and one line with the reason appended to the dated log named after the
// function ("strcpy_ss", "strcat_ss", "sprintf_ss"; see
// Vant_SaveLogByDate_MsvcrtFuction). Safe on any thread for distinct buffers.
//
//   strcpy_ss   refuses a null destination, size 0, a null source, and a source
//               of size or more characters. Source and destination may overlap.
//   strcat_ss   as strcpy_ss, and refuses when destination and source lengths
//               add up to size or more; a destination without a terminator
//               within its size is refused the same way (its length counts as
//               the size, and its log shows only those size bytes).
//   sprintf_ss  refuses a null destination, size 0, a null format, a size above
//               1024, and a formatted text of size or more characters; a text
//               longer than 1023 characters is refused with its full length
//               and its first 1023 characters (the log line itself is cut at
//               1022); an encoding error of the runtime is refused with length
//               -1. The arguments may point into the destination.
VANT_API int strcpy_ss(char* pDst, unsigned int nDstSize, const char* pSrc);
VANT_API int strcat_ss(char* pDst, unsigned int nDstSize, const char* pSrc);
VANT_API int sprintf_ss(char* pDst, unsigned int nDstSize, const char* szFormat, ...) VANT_PRINTF(3, 4);

// ---------------------------------------------------------------- string and path helpers
// Pure string functions on caller buffers: no state, no allocation, safe on
// any thread for unshared buffers. A destination size counts the terminator;
// copies are cut to size - 1 characters. The backslash is the only path
// separator ('/' is an ordinary character; host paths are not converted here),
// and drive letters mean nothing. A null pointer is treated as nothing found
// (result 0 or -1, destination untouched), and a destination size below 1
// writes nothing.
//
//   GetSegmentCount     segments are maximal runs of non-separators (no empty
//                       segments); an empty text has 0.
//   CutString           copies segment nIndex (from 0); 1 found, 0 not (the
//                       destination then untouched). A segment ended by the
//                       text with nothing stored (size 1) is 0.
//   StrMakeUpper        'a'..'z' only; no locale.
//   FindSubString       lowers both strings in place (current locale), then the
//                       first position of the pattern, or -1 (also for an empty
//                       text or pattern).
//   MakeNakedNameIndex  the part after the (nSkip+1)-th backslash from the end;
//                       the whole path when there are fewer or nSkip < 0;
//                       untouched when the part is empty or size <= 1.
//   MakeNakedPath       up to and including the last backslash; untouched when
//                       there is none.
//   GetFileNameNoExt    up to the first dot; always terminates.
//   GetFileNameExt      after the last dot; untouched when there is none, it
//                       ends the name, or size <= 1.
//   OU_GetPathFromPathname  the folder with its trailing backslash, or the
//                       whole name when it has no backslash: 1. 0 for null
//                       arguments, an empty name (destination emptied), and a
//                       name of dwDstSize or more characters (refused whole,
//                       destination untouched: a cut path would name another
//                       folder).
//   OU_GetNameFromPathname  a pointer just after the last backslash of the
//                       argument (into it; it lives as long as the argument).
VANT_API int GetSegmentCount(const char* szText, char cSep);
VANT_API int CutString(const char* szText, char* szDst, int nDstSize, int nIndex, char cSep);
VANT_API void StrMakeUpper(char* szText);
VANT_API int FindSubString(char* szText, char* szPattern);
VANT_API void MakeNakedNameIndex(const char* szPath, char* szDst, int nDstSize, int nSkip);
VANT_API void MakeNakedPath(const char* szPath, char* szDst, int nDstSize);
VANT_API void GetFileNameNoExt(const char* szName, char* szDst, int nDstSize);
VANT_API void GetFileNameExt(const char* szName, char* szDst, int nDstSize);
VANT_API int OU_GetPathFromPathname(char* szDst, DWORD dwDstSize, const char* szPathname);
VANT_API const char* OU_GetNameFromPathname(const char* szPathname);

// ---------------------------------------------------------------- file helpers
// No state; every file opened is closed before return. Paths may be in either
// form ('/' or '\'). Streams are the caller's, read with the C stdio functions
// from their current position.
//
//   FileReadLine      one line into szDst (cut to size - 1, always terminated
//                     when nDstSize >= 1; the rest of a long line is dropped).
//                     LF ends a line; CR ends it and swallows the next byte.
//                     End of file gives an empty string: test feof yourself.
//   FileFindString    1 and the stream right after the first match, or 0 at
//                     end of file or at a zero byte (the first byte read is
//                     only compared). Partial matches are resumed correctly,
//                     so "ab" is found in "aab". An empty pattern finds nothing.
//   FileGetLineCount  line feeds (text mode) plus 1; -1 and a debugger line
//                     when the file cannot be opened.
//   FileGetLength     length, or 0 with a debugger line when it cannot be
//                     opened or measured (also for lengths above INT_MAX). An
//                     empty file gives 0 too.
//   OU_SafeLoadFileToBuffer  1 when the whole file fits in dwSize bytes and was
//                     read (not terminated); 0 for null arguments, a missing,
//                     empty or larger file.
//   OU_GetFileLength  length; 0 for a null path or a file that cannot be opened;
//                     0xFFFFFFFF when it cannot be measured or is 4 GiB or more.
// Debugger lines go through the host hook Vant_SetDebugOutputHandler, cut to
// 127 characters.
VANT_API void FileReadLine(FILE* fp, char* szDst, int nDstSize);
VANT_API int FileFindString(FILE* fp, const char* szPattern);
VANT_API int FileGetLineCount(const char* szPath);
VANT_API int FileGetLength(const char* szPath);
VANT_API int OU_SafeLoadFileToBuffer(const char* szPath, void* pBuffer, DWORD dwSize);
VANT_API DWORD OU_GetFileLength(const char* szPath);

// ---------------------------------------------------------------- checksums
// The CRC-32 (zlib's) of dwLen bytes at pData, continuing from dwCrc (0 to
// start).
VANT_API DWORD Vant_CRC32(DWORD dwCrc, const unsigned char* pData, DWORD dwLen);

// The MD5 digest (RFC 1321) of nLen bytes at pData (any bytes, zeros
// included), as 32 lowercase hexadecimal digits and a terminator in
// szDigest.
VANT_API void Vant_MD5(const void* pData, size_t nLen, char szDigest[33]);

// CMd5: the MD5 digest (RFC 1321) of a zero-terminated text, handed out as 32
// lowercase hexadecimal digits, and the first error met.
//
// TargetStr computes the digest of the text's bytes before its terminator;
// GetDigestKey returns it (a pointer into the object, valid until the next
// TargetStr or the object's end), or null, recording "Have something wrong
// with MD5!", while no digest was computed. The first error text recorded
// stays for the object's life; GetErr returns it, or "No error !".
// TargetStr with a null text records "Have not assign the text !" and a work
// block that cannot be allocated "The Memory is not enough !"; both leave the
// object without a digest. No window messages are pumped between blocks:
// this library has no message queue. Copies
// (assignment and construction) copy the digest, the state and the error
// text; the work block exists only inside TargetStr and is never shared.
// One thread at a time per object; Context and ErrInfo are read-only.
class VANT_API CMd5 {
public:
    CMd5();
    ~CMd5();
    // Copies copy the digest, the state and the error text.
    CMd5(const CMd5& other);
    CMd5& operator=(const CMd5& other);

    // Computes, returns the digest (or null), returns the first error; see above.
    void TargetStr(const char* szText);
    const char* GetDigestKey();
    const char* GetErr();

protected:
    // The initial chaining values A, B, C, D.
    static const DWORD Context[4];
    // Error texts by row; column 0 is used, column 1 holds the same messages
    // in Chinese (GBK code page).
    static const char* const ErrInfo[5][2];

private:
    bool CaculateStr(const char* szText);
    void TransForm();
    void JustifytoStr();
    void SetErr(int nRow);
    bool Init();

    DWORD F(DWORD x, DWORD y, DWORD z);
    DWORD G(DWORD x, DWORD y, DWORD z);
    DWORD H(DWORD x, DWORD y, DWORD z);
    DWORD I(DWORD x, DWORD y, DWORD z);
    void FF(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac);
    void GG(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac);
    void HH(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac);
    void II(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD ac);
    DWORD LRotate(DWORD x, int s);

    unsigned char* m_pBlock;   // the block TransForm reads next
    unsigned char* m_pBuffer;  // 64-byte work block, held only inside TargetStr
    DWORD m_dwState[4];
    bool m_bValid;
    char m_szTargetFile[260];  // named by the cannot-open text; never filled
    DWORD m_dwCount[2];
    char m_szErr[50];
    char m_szDigest[33];
};
