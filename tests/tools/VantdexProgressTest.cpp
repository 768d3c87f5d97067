// vantdex's progress for work the library does in one call: the bytes
// written into the destination's folders since the call began.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/VantTestSupport.h"
#include "vantdex/Console.h"

namespace {

namespace fs = std::filesystem;
using vant_test::TempDir;
using vant_test::WriteFile;

TEST(VantdexProgress, CountsFilesNewOrChangedSinceTheStart)
{
    TempDir dir;
    fs::create_directories(dir / "items");
    WriteFile(dir / "items/kept.dds", std::string(1000, 'k'));
    WriteFile(dir / "items/replaced.dds", std::string(300, 'r'));
    WriteFile(dir / "beside.txt", "not watched");
    vantdex::WrittenBytes written({dir / "items", dir / "later"});
    EXPECT_EQ(written.Now(), 0u);

    WriteFile(dir / "items/.vant0123abcd", std::string(70, 't'));  // a temporary being filled
    EXPECT_EQ(written.Now(), 70u);
    fs::rename(dir / "items/.vant0123abcd", dir / "items/new.dds");
    WriteFile(dir / "items/replaced.dds", std::string(5, 'R'));  // smaller than it was
    WriteFile(dir / "beside.txt", "changed, but not in a watched folder");
    EXPECT_EQ(written.Now(), 75u);

    // A folder the writer makes meanwhile counts whole.
    fs::create_directories(dir / "later");
    WriteFile(dir / "later/a.bin", std::string(25, 'a'));
    EXPECT_EQ(written.Now(), 100u);
}

}  // namespace
