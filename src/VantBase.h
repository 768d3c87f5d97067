// VantBase.h: the export macro and the 32-bit types of VantEngineTools.
//
// The one header every other one builds on, the platform layer's included:
// it holds no function and includes nothing of the library.
//
// Types: on Windows DWORD, WORD, BYTE and HRESULT are the system's own
// (unsigned long, unsigned short, unsigned char, long), so that a host may
// include <windows.h> before or after our headers and the exported
// signatures are those of the system's interface; the result codes then come
// from the system's headers when they are included first. Elsewhere they are
// fixed-width types of the same widths, so that records and results keep
// their 32 bits on 64-bit hosts.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- export
// VANT_API: the one export macro of every public header; it exports a class
// or function while the library is built and imports it into a host.
#if defined(_WIN32)
#  if defined(VANT_BUILDING_LIBRARY)
#    define VANT_API __declspec(dllexport)
#  else
#    define VANT_API __declspec(dllimport)
#  endif
#else
#  define VANT_API __attribute__((visibility("default")))
#endif

// VANT_INLINE_API: exports an inline member under its name too (a class's
// own dllexport leaves its inline members out of a DLL's exports; a host
// imports the class and builds them inline).
#if defined(_WIN32)
#  if defined(VANT_BUILDING_LIBRARY)
#    define VANT_INLINE_API __declspec(dllexport)
#  else
#    define VANT_INLINE_API
#  endif
#else
#  define VANT_INLINE_API __attribute__((visibility("default")))
#endif

// VANT_LOCAL: keeps a member of an exported class out of the exports; it is
// built inline where used.
#if defined(_WIN32)
#  define VANT_LOCAL
#else
#  define VANT_LOCAL __attribute__((visibility("hidden")))
#endif

// VANT_NOINLINE: keeps the rare path of an inline operation out of line, so
// that the common path stays small where it is built in.
#if defined(_MSC_VER)
#  define VANT_NOINLINE __declspec(noinline)
#else
#  define VANT_NOINLINE __attribute__((noinline, cold))
#endif

// VANT_PRINTF(fmt, first): printf-style argument checks where the compiler
// offers them. With mingw-w64 the library formats with the C99 printf of its
// run-time (libstdc++ asks for __USE_MINGW_ANSI_STDIO), so "%zu" and "%lld"
// are checked as that printf takes them, not as msvcrt's.
#if defined(__MINGW32__)
#  define VANT_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__)
#  define VANT_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#  define VANT_PRINTF(fmt, first)
#endif

// ---------------------------------------------------------------- types
#if defined(_WIN32)
typedef unsigned long  DWORD;
typedef unsigned short WORD;
typedef unsigned char  BYTE;
typedef long           HRESULT;
#else
typedef uint32_t DWORD;    // an unsigned 32-bit quantity (Windows: unsigned long)
typedef uint16_t WORD;     // an unsigned 16-bit quantity (Windows: unsigned short)
typedef uint8_t  BYTE;     // a byte (Windows: unsigned char)
typedef int32_t  HRESULT;  // a result code, negative on failure (Windows: long)
#endif
static_assert(sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "DWORD and HRESULT are 32 bits wide");

// Results: S_OK and S_FALSE succeed; failures are negative. A host that
// included the system's headers first keeps their definitions.
#ifndef S_OK
constexpr HRESULT S_OK          = 0;
constexpr HRESULT S_FALSE       = 1;
constexpr HRESULT E_FAIL        = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG  = static_cast<HRESULT>(0x80070057u);
#endif

// 0xFFFFFFFF as a 32-bit result: no index, no ID, or failure.
constexpr DWORD VANT_NONE = 0xFFFFFFFFu;
