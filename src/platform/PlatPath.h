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

// Whether a name taken from a file may be used as a file name inside its
// folder: not empty, no '\' or '/', not "." or "..". The one place that
// decides it for every family.
bool Plat_IsSafeFileName(const char* szName);
