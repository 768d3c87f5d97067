// PlatPath.h: the two forms of a path (not installed).
//
// The library keeps the Windows form, with the backslash as separator. A host
// on a POSIX system may hand in paths with '/'; every operation that takes a
// pathname from the host turns it into the internal form first. The platform
// layer turns the internal form back into the system's form whenever it hands
// a path to the operating system.
#pragma once

#include <cstddef>
#include <string>

// In place: each '/' becomes '\' (a host's '/' path, on either system).
void Plat_ToInternalPath(char* szPath);
std::string Plat_InternalPath(const char* szPath);

// The system's form of an internal path: each '\' becomes '/' on a POSIX host.
std::string Plat_OsPath(const char* szPath);

// Where the last name of an internal path begins: after its last '\'; on
// Windows, in a path without one, also after a drive's colon ("C:x.lib" is
// the file x.lib in drive C's current folder). 0 when the whole path is a
// name.
size_t Plat_NameStart(const char* szPath);

// Whether a name taken from a file may be used as a file name inside its
// folder: not empty, no '\' or '/', not "." or "..". The one place that
// decides it for every family.
// On Windows it also refuses what Plat_IsWindowsFileName refuses.
bool Plat_IsSafeFileName(const char* szName);

// Whether a name is a plain file name to Windows: no ':' (another stream of
// a file, or a drive-relative name), no reserved device name (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, in any letter case and with any
// extension), and no trailing dot or blank (which the system drops, so the
// name would reach another file).
bool Plat_IsWindowsFileName(const char* szName);

// The system's own rule for names inside a folder, beside the portable one:
// Plat_IsWindowsFileName on Windows; every name elsewhere.
bool Plat_IsSystemFileName(const char* szName);
