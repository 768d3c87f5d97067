// IndexLibSystemPosix.cpp: threads from /proc, room from the blocks count,
// paths up to PATH_MAX.
#include "indexlib/IndexLibSystem.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

namespace idxlib_test {

int ThreadCount()
{
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

int64_t AllocatedBytes(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_blocks) * 512;
}

size_t LongestPath() { return PATH_MAX - 1; }

}  // namespace idxlib_test
