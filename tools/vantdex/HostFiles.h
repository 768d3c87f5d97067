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

// What lies directly inside a folder, in no particular order: regular
// files and folders (a link counts as what it leads to), and the rest
// (dangling links, pipes, devices) as "name (what it is)". The packer's own
// temporaries are left out: they are never items.
struct FolderEntries {
    std::vector<std::string> files, folders, others;
};
// False when the folder cannot be read.
bool ListFolder(const std::string& folder, FolderEntries& out);

// The regular files of ListFolder alone.
bool ListFiles(const std::string& folder, std::vector<std::string>& names);

// Whether a file name is one of the temporaries the packer or the library
// write beside a file before renaming it: ".NAME.vanttmp-XXXXXX" or
// ".vant" and eight hexadecimal digits.
bool IsTemporaryName(const std::string& name);

// Removes the temporaries (regular files) lying in folder, left by runs
// that were killed; only while the library's lock is held alone, so that
// none of them belongs to a live run. The number removed.
size_t RemoveStaleTemporaries(const std::string& folder);

enum class CopyResult : unsigned char { Pending, Copied, Exists, Failed };

// Copies the regular file src to dst, which must not exist yet, in the
// system's own copy where it has one. The copy is written under a
// temporary name (removed if the run is interrupted) and takes dst's name
// only when whole. Exists: dst was there and is untouched. Failed: nothing
// is left at dst.
CopyResult CopyToNewFile(const std::string& src, const std::string& dst);

// Deletes a file this program made.
void RemoveFile(const std::string& path);

// Looks a path up and forgets the answer. Done ahead for names about to be
// created, it lets the system remember they are missing, so that creating
// them skips the search of their folder it would make under the folder's
// lock.
void LookUp(const std::string& path);

}  // namespace vantdex
