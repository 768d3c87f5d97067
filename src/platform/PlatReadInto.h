// PlatReadInto.h: a whole file read into a buffer chosen once its length is
// known (not installed).
//
// One open, one length query, one read and one close: the fewest system
// calls that read a file of unknown length without reading it twice; or,
// into a buffer that is probably large enough, one open, one read and one
// close. Files are opened without blocking, so that a pipe or device put in
// a file's place cannot hang the reader.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the buffer for a file of this many bytes, or null to refuse it.
typedef void* (*PlatBufferFn)(void* ctx, uint64_t size);

// Reads the whole regular file szPath. pfnBuffer is called once, with the
// file's length, unless the file is empty. Returns the length read (0 for
// an empty file), or -1 when the file cannot be opened or is no regular
// file, the buffer is refused, or the file yields fewer bytes than its
// length.
int64_t Plat_ReadFileInto(const char* szPath, PlatBufferFn pfnBuffer, void* ctx);

// Reads the regular file szPath into pBuf, at most nCap bytes, with one
// read: a regular file yields every byte up to nCap in one read (reads of a
// gigabyte or more, which the system may cut, are continued), so a result
// below nCap is the whole file, while nCap itself means the file may be
// longer. -1 when it cannot be opened or read.
int64_t Plat_ReadFileUpTo(const char* szPath, void* pBuf, size_t nCap);

// Plat_RegularFileLength (one status query, nothing opened) comes with the
// file handle.
#include "platform/PlatHandle.h"
