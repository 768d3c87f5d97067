// HostFiles.h: the file-system work the packer does beside the library.
//
// Listing the files of a folder and copying files into a library's
// resource folder, with as few system calls as each needs: adding a
// folder of many small files is nearly all such calls. Paths are in the
// host's form.
#pragma once

#include <string>
#include <vector>

namespace vantdex {

// The names of the regular files directly inside folder (a link counts as
// what it leads to), in no particular order. False when the folder cannot
// be read.
bool ListFiles(const std::string& folder, std::vector<std::string>& names);

enum class CopyResult : unsigned char { Pending, Copied, Exists, Failed };

// Copies the regular file src to dst, which must not exist yet, in the
// system's own copy where it has one. Exists: dst was there and is
// untouched. Failed: nothing is left at dst.
CopyResult CopyToNewFile(const std::string& src, const std::string& dst);

// Deletes a file this program made.
void RemoveFile(const std::string& path);

// Looks a path up and forgets the answer. Done ahead for names about to be
// created, it lets the system remember they are missing, so that creating
// them skips the search of their folder it would make under the folder's
// lock.
void LookUp(const std::string& path);

}  // namespace vantdex
