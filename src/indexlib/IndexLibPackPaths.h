// IndexLibPackPaths.h: a path rule shared by import, export and unpacking
// (not installed).
#pragma once

#include <cstddef>

// Copies a folder path and ends it with a backslash, so that a file name
// can follow it. False when it does not fit.
bool IdxLib_FolderWithSeparator(const char* szFolder, char* pDst, std::size_t dstSize);
