// The pieces the tools share (tools/common): the one ID rule and the
// library's message boxes turned into plain reasons.
#include <gtest/gtest.h>

#include <string>

#include "common/ToolCli.h"
#include "common/ToolMessages.h"
#include "indexlib/VantIndexLib.h"
#include "platform/VantPlatform.h"
#include "support/VantTestSupport.h"

namespace {

TEST(ToolCommon, OneIdRule)
{
    // Leading zeros do not mean octal, so "010" is ten, and their number does not matter. The
    // highest ID is 0xFFFFFFFE in either notation.
    struct Good {
        const char* text;
        uint32_t id;
    } goods[] = {
        {"0", 0},           {"010", 10},          {"0000000000000000000007", 7}, {"0x10", 16}, {"0X1f", 31},
        {"0x0000000A", 10}, {"4294967294", 0xFFFFFFFEu}, {"0xFFFFFFFE", 0xFFFFFFFEu}, {"0xfffffffe", 0xFFFFFFFEu},
    };
    for (const Good& g : goods) {
        // Starts from a value that no case expects, so an ID left unset is noticed.
        uint32_t id = 1;
        EXPECT_TRUE(vanttool::ParseId(g.text, id)) << g.text;
        EXPECT_EQ(id, g.id) << g.text;
    }
    // The reason only has to contain the given words. 18446744073709551617 is 2^64 + 1, which
    // would wrap to 1 in 64-bit arithmetic and pass for a good ID.
    struct Bad {
        const char* text;
        const char* why;
    } bads[] = {
        {"", "empty"},
        {"0x", "no digits after 0x"},
        {"0xFFFFFFFF", "0xFFFFFFFF stands for no ID"},
        {"4294967295", "0xFFFFFFFF stands for no ID"},
        {"4294967296", "above 0xFFFFFFFE"},
        {"0x100000000", "above 0xFFFFFFFE"},
        {"18446744073709551617", "above 0xFFFFFFFE"},
        {"-1", "decimal digits"},
        {"+1", "decimal digits"},
        {" 1", "decimal digits"},
        {"1 ", "decimal digits"},
        {"1e3", "decimal digits"},
        {"0b1", "decimal digits"},
        {"0x1g", "hexadecimal digits only"},
        {"0x-1", "hexadecimal digits only"},
    };
    for (const Bad& b : bads) {
        uint32_t id = 5;
        std::string why;
        EXPECT_FALSE(vanttool::ParseId(b.text, id, &why)) << b.text;
        // A refused text must leave the caller's ID as it was.
        EXPECT_EQ(id, 5u) << b.text;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.text << ": " << why;
    }
}

TEST(ToolCommon, LibraryMessagesBecomePlainReasons)
{
    vant_test::TempDir dir;
    vanttool::InstallMessageHandler();
    // Discards any reason left from before, so that the first check sees only its own.
    vanttool::TakeLibraryReason();

    // What the index library really says, in the tool's words.
    CVantIndexLib lib;
    EXPECT_LT(lib.Load((dir / "missing.lib").c_str(), 1), 0);
    // (paths as the tools show them, with '/')
    EXPECT_EQ(vanttool::TakeLibraryReason(), "cannot open " + vanttool::ShownPath(dir / "missing.lib") + " for reading");
    // The file exists and can be read but holds no library, which must give a different reason
    // from the missing file.
    vant_test::WriteFile(dir / "text.lib", std::string(4000, 't'));
    EXPECT_LT(lib.Load((dir / "text.lib").c_str(), 1), 0);
    EXPECT_EQ(vanttool::TakeLibraryReason(), vanttool::ShownPath(dir / "text.lib") + " is not an index library, or it is damaged");
    // Taking a reason also clears it, so a second call finds nothing.
    EXPECT_EQ(vanttool::TakeLibraryReason(), "");

    // Other texts are kept as they are, on one line.
    bool known = true;
    // known was set to true above, so this call has to clear it.
    EXPECT_EQ(vanttool::PlainLibraryText("Something new\r\nhappened!", &known), "Something new happened!");
    EXPECT_FALSE(known);
    // A recognised text is reworded: the paths get '/' and the line with the error number is
    // dropped.
    EXPECT_EQ(vanttool::PlainLibraryText("Copy a\\b.dds to c\\d.dds filed!\nLastError = 2", &known),
              "cannot copy a/b.dds to c/d.dds");
    EXPECT_TRUE(known);
    // Takes out the handler installed at the top, so that later tests do not run with it.
    Vant_SetMessageBoxHandler(nullptr, nullptr);
}

}  // namespace
