// PlatTextStream.h: text files in the system's own text mode (not
// installed).
//
// The library builds text with '\n' line ends. A text-mode file on disk has
// the system's line ends: CR LF on Windows, as its run-time's text mode
// writes them, LF elsewhere. Every text file the library writes whole
// (definition files, scripts, settings) goes through here, so that it holds
// the bytes a stream in text mode would have written.
#pragma once

#include <cstddef>

// The line end of text files on this system: "\r\n" on Windows, "\n"
// elsewhere.
const char* Plat_TextLineEnd();

// Writes nSize bytes of text as the whole new content of szPath, each '\n'
// as the system's line end and every other byte as it is, through the safe
// replace (PlatAtomicFile). True when the file holds it.
bool Plat_WriteTextFile(const char* szPath, const char* pText, size_t nSize);
