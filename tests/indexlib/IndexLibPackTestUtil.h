// IndexLibPackTestUtil.h: fixture files in nested folders, for the import,
// pack and ID header tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "indexlib/IndexLibTestUtil.h"
#include "support/VantTestSupport.h"

namespace idxlib_pack_test {

// Writes a file, creating the folders on its way first.
inline void Put(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    vant_test::WriteFile(path, bytes);
}

// Creates a folder and the folders on its way.
inline void MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

// One item of a library written by hand: its name, ID and data.
struct Entry {
    std::string name;
    uint32_t id;
    std::string data;
};

// An unpacked library written by hand: the library file (no sorting done
// yet) and its resource folder, named after the file up to its first dot.
inline std::string MakeLibrary(const vant_test::TempDir& dir, const std::vector<Entry>& entries,
                               const std::string& file = "items.lib")
{
    std::string folder = file.substr(0, file.find('.'));
    std::vector<idxlib_test::ItemSpec> items;
    for (const Entry& e : entries) items.push_back({e.name, e.id, 0, 0, ""});
    idxlib_test::HeaderSpec h;
    h.folder = folder + "\\";
    h.flags = 0;
    Put(dir / file, idxlib_test::LibBytes(h, items));
    MakeFolder(dir / folder);
    for (const Entry& e : entries) Put(dir / (folder + "/" + e.name), e.data);
    return dir / file;
}

// What a packed file of these entries must hold, byte for byte, once they
// are ordered by ID.
inline std::string ExpectedPacked(std::vector<Entry> entries, const std::string& folder)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::vector<idxlib_test::ItemSpec> items;
    std::vector<std::string> data;
    for (const Entry& e : entries) {
        items.push_back({e.name, e.id, 0, 0, ""});
        data.push_back(e.data);
    }
    idxlib_test::HeaderSpec h;
    h.folder = folder;
    h.flags = 0x2;
    return idxlib_test::PackedBytes(h, items, data);
}

}  // namespace idxlib_pack_test
