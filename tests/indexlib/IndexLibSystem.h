// IndexLibSystem.h: what the pack tests ask the system about this process
// and its files, where the systems answer differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace idxlib_test {

// The number of threads this process has now, or -1 where the system
// gives no list of them.
int ThreadCount();

// The bytes the file system has set aside for the file (which may be more
// or, for a sparse file, less than its length), or -1 when it cannot say.
int64_t AllocatedBytes(const std::string& path);

// The longest pathname the system opens, in characters.
size_t LongestPath();

}  // namespace idxlib_test
