// PlatFileRead.h: reading the start of a file in one call (not installed).
//
// For readers that already know how many bytes they want (a packer that
// takes each item's recorded size): open, one read, close, without asking
// the file's length first. Paths are in the internal form (or the host's
// '/' form). No function throws.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to nBytes from the start of a regular file into pBuf. Returns the
// bytes read (fewer at the end of the file), or -1 when the file cannot be
// opened or read (a folder cannot be read).
int64_t Plat_ReadFileStart(const char* szPath, void* pBuf, size_t nBytes);
