// PlatProfile.h: profile (INI) files (not installed).
//
// The stand-in for GetPrivateProfileStringA and WritePrivateProfileStringA:
//
//   - sections and keys are looked up case-blind, as on Windows; the first
//     key of a name in the first section of a name wins;
//   - a missing file, section or key gives the default ("" for a null one),
//     and so does a null or empty section or a null key (listing the names
//     of a file is not offered);
//   - writing adds or replaces one key and keeps every other section, key and
//     comment of the file; a missing section is added at the end, a missing
//     file is created (its folder must exist);
//   - values are taken as they stand between the "=" and the line's end, with
//     the surrounding blanks dropped; quotes are not interpreted;
//   - the file is replaced only when the new content was written whole.
//
// Parsing and formatting are done by SimpleIni. The written form of an entry
// is "key=value"; sections are separated by an empty line. Lines the parser
// does not take as a section, an entry or a comment are not kept on rewrite.
//
// Names that cannot be stored so that they read back are refused by the
// writer: an empty section or one holding ']' or a line break; an empty key,
// one holding '=' or a line break, beginning with ';', '#' or '[', or with
// blanks at either end; a value holding a line break.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the value of a key (or the default) into the buffer, cut to fit;
// returns the number of characters copied, without the terminator. A null or
// empty buffer gives 0.
uint32_t Plat_GetProfileString(const char* szSection, const char* szKey, const char* szDefault,
                               char* szBuffer, uint32_t nSize, const char* szFile);

// Adds or replaces key=value in the section. A null value deletes the key, a
// null key deletes the whole section. True when the file now holds the
// change (a deletion of something absent is a success).
bool Plat_WriteProfileString(const char* szSection, const char* szKey, const char* szValue,
                             const char* szFile);

// Whether the writer accepts this section, key and value (a null key or
// value stands for a deletion and is accepted).
bool Plat_IsWritableProfileEntry(const char* szSection, const char* szKey, const char* szValue);
