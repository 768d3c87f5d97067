// PlatStream.h: positioned reads on a binary stream (not installed).
//
// A stream that the library holds open for many reads (the packed file of an
// index library) is read at absolute offsets without moving its position and
// without passing through its buffer: one system call per read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads up to nBytes at offset off of a stream opened in binary mode with
// Plat_fopen. Returns the bytes read (fewer at the end of the file), or -1 on
// an error or a stream without a file behind it.
int64_t Plat_StreamReadAt(FILE* fp, void* pBuf, size_t nBytes, int64_t off);

// The length of the file behind a stream, or -1.
int64_t Plat_StreamLength(FILE* fp);
