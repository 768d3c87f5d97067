// PlatProfile.h: profile (INI) files (not installed).
//
// The stand-in for GetPrivateProfileStringA and WritePrivateProfileStringA,
// reading the file as Windows does:
//
//   - lines end at LF (a CR before it is dropped); a leading UTF-8 byte-order
//     mark is skipped; any other byte, a zero byte included, is part of its
//     line;
//   - a line starting with '[' and holding a ']' opens the section named
//     between them (a line "[x" without ']' opens nothing); any other line
//     holding '=' is a key, its name before the first '=' and its value
//     after it, up to the line's end (a zero byte ends the value read);
//     lines before the first section belong to none;
//   - names and values are taken without the blanks around them (in the
//     file and in the names asked for); names compare case-blind; quotes
//     are not interpreted;
//   - the first section of a name answers, and in it the first key of a
//     name; a repeated section or key later in the file is neither read nor
//     written;
//   - a missing file, section or key gives the default ("" for a null one),
//     and so does a null or empty section or a null key (listing the names
//     of a file is not offered).
//
// A write edits the file's bytes and leaves all others as they were: it
// replaces the value of the key's line (the blanks around it kept), or adds
// "key=value" after the section's last key line, or adds "[section]" and
// that line at the end of the file; a deletion removes the key's line, or
// the section's lines up to the next section. Added lines end as the file's
// first line does (LF in a new file), and a last line without a line end
// gets one first. A missing file is created (its folder must exist); a write
// that changes nothing leaves the file untouched. The file is replaced only
// when the new content was written whole.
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
