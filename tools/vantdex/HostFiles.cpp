// HostFiles.cpp: the packer's temporaries, the same on every system.
//
// Listing folders and copying files are in HostFilesPosix.cpp and
// HostFilesWin32.cpp.
#include "vantdex/HostFiles.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/ToolHost.h"

namespace vantdex {

// Narrows a folder listing to its regular files, and recognises and deletes leftover temporaries.
// IsTemporaryName decides for both cleaners: RemoveStaleTemporaries goes by name and file type, so
// it relies on the caller's lock, while RemoveStaleSaves works in the library file's own folder
// and also demands age. A file that cannot be deleted is passed over and not counted.
bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    FolderEntries entries;
    if (!ListFolder(folder, entries)) return false;
    names = std::move(entries.files);
    return true;
}

bool IsTemporaryName(const std::string& name)
{
    if (vanttool::IsWorkName(name)) return true;
    // Five characters of prefix and eight digits make 13, as in ".vant0a1B2c3D"; either letter
    // case passes.
    if (name.size() != 13 || name.compare(0, 5, ".vant") != 0) return false;
    for (size_t i = 5; i < 13; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

size_t RemoveStaleTemporaries(const std::string& folder)
{
    std::error_code ec;
    size_t removed = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (IsTemporaryName(it->path().filename().string()) && it->is_regular_file(e) &&
            std::filesystem::remove(it->path(), e))
            ++removed;
    }
    return removed;
}

size_t RemoveStaleSaves(const std::string& libPath)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(libPath).parent_path();
    // A bare "game.lib" has no parent path, and an empty path cannot be listed.
    if (dir.empty()) dir = ".";
    const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(kStaleSaveMinutes);
    std::error_code ec;
    size_t removed = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        // The length test leaves out the longer names of copies in progress. Links are refused
        // first because is_regular_file follows them.
        if (name.size() != 13 || !IsTemporaryName(name) || it->is_symlink(e) || !it->is_regular_file(e)) continue;
        const auto changed = it->last_write_time(e);
        if (!e && changed < before && fs::remove(it->path(), e)) ++removed;
    }
    return removed;
}

}  // namespace vantdex
