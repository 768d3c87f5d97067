// VantCommon.h: the foundation of VantEngineTools.
//
// The export macro, the 32-bit types and result codes of the original
// platform, and the diagnostics, string, path, file and checksum helpers:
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

// ---------------------------------------------------------------- export
#if defined(_WIN32)
#  if defined(VANT_BUILDING_LIBRARY)
#    define VANT_API __declspec(dllexport)
#  else
#    define VANT_API __declspec(dllimport)
#  endif
#else
#  define VANT_API __attribute__((visibility("default")))
#endif

#if defined(__GNUC__)
#  define VANT_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#  define VANT_PRINTF(fmt, first)
#endif

// ---------------------------------------------------------------- types
// The original platform's long is 32 bits wide; these keep every record and
// result at its original width on 64-bit hosts.
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t  BYTE;
typedef int32_t  HRESULT;

#ifndef S_OK
constexpr HRESULT S_OK          = 0;
constexpr HRESULT S_FALSE       = 1;
constexpr HRESULT E_FAIL        = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG  = static_cast<HRESULT>(0x80070057u);
#endif

// 0xFFFFFFFF as a 32-bit result: no index, no ID, or failure.
constexpr DWORD VANT_NONE = 0xFFFFFFFFu;

// ---------------------------------------------------------------- log files
// (formats and limits are documented where the functions are defined)
VANT_API void Vant_SetLogPath(const char* szDir);
VANT_API void Vant_SaveLog(const char* szFormat, ...) VANT_PRINTF(1, 2);
VANT_API void Vant_SaveLogEx(const char* szName, int nRestart, const char* szFormat, ...) VANT_PRINTF(3, 4);
VANT_API void Vant_SaveLogByDate(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_ADO_Thread(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_DB_Thread(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);
VANT_API void Vant_SaveLogByDate_MsvcrtFuction(const char* szName, const char* szFormat, ...) VANT_PRINTF(2, 3);

// ---------------------------------------------------------------- bounded strings
// 0 done, 22 refused (destination untouched, reason logged).
VANT_API int strcpy_ss(char* pDst, unsigned int nDstSize, const char* pSrc);
VANT_API int strcat_ss(char* pDst, unsigned int nDstSize, const char* pSrc);
VANT_API int sprintf_ss(char* pDst, unsigned int nDstSize, const char* szFormat, ...) VANT_PRINTF(3, 4);

// ---------------------------------------------------------------- string and path helpers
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
VANT_API void FileReadLine(FILE* fp, char* szDst, int nDstSize);
VANT_API int FileFindString(FILE* fp, const char* szPattern);
VANT_API int FileGetLineCount(const char* szPath);
VANT_API int FileGetLength(const char* szPath);
VANT_API int OU_SafeLoadFileToBuffer(const char* szPath, void* pBuffer, DWORD dwSize);
VANT_API DWORD OU_GetFileLength(const char* szPath);

// ---------------------------------------------------------------- checksums
VANT_API DWORD Vant_CRC32(DWORD dwCrc, const unsigned char* pData, DWORD dwLen);
