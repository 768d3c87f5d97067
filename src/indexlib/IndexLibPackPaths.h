// IndexLibPackPaths.h: path rules shared by import, export, packing,
// unpacking and the savers (not installed).
#pragma once

#include <cstddef>

class PlatFolder;

// Copies a folder path and ends it with a backslash, so that a file name
// can follow it. False when it does not fit.
bool IdxLib_FolderWithSeparator(const char* szFolder, char* pDst, std::size_t dstSize);

// An item's file is the resource path followed by its name, for every
// reader (IdxLib_ItemPath). Readers that hold a folder open and look names
// up inside it must reach that same file: the folder held open is the
// resource path's folder part, and the name looked up in it is the rest of
// the resource path followed by the item's name. With the resource path
// "lib\items\" the item "x" is "x" inside "lib\items\"; with "lib\a" (a
// one-character folder name, which gets no backslash) it is "ax" inside
// "lib\".
//
// Opens the folder part of szResPath; false (and nothing held open) when
// there is none or it cannot be opened, so that the callers go by pathname.
bool IdxLib_OpenResFolder(PlatFolder& folder, const char* szResPath);
// The item's pathname into pDst as IdxLib_ItemPath gives it, and in
// *ppLeaf the name to look up inside the folder IdxLib_OpenResFolder opened
// (a pointer into pDst). False as IdxLib_ItemPath.
bool IdxLib_ItemLeaf(const char* szResPath, const char* szName, char* pDst, std::size_t dstSize,
                     const char** ppLeaf);

// Whether a file may be written under this pathname as one opened for
// writing could be: it names no folder. Files are written beside their
// target and renamed over it at the end, so a target that could never be
// opened is refused before anything is written.
bool IdxLib_IsFileTarget(const char* szPath);
