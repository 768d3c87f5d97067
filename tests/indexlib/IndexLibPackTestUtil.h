// IndexLibPackTestUtil.h: fixture files in nested folders, for the import,
// pack and ID header tests.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace idxlib_pack_test
