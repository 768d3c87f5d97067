// The ID header file: its exact text, the names derived for the macros, and
// a header for awkward names that a C++ compiler reads back.
#include <cstdlib>
#include <string>
#include <vector>

#include "indexlib/IndexLibPackTestUtil.h"
#include "indexlib/IndexLibTestUtil.h"
#include "indexlib/VantIndexLib.h"
#include "support/VantTestSupport.h"

namespace {

using idxlib_test::HeaderSpec;
using idxlib_test::ItemSpec;
using vant_test::FileExists;
using vant_test::MessageBoxCapture;
using vant_test::ReadFile;
using vant_test::TempDir;
using idxlib_pack_test::MakeFolder;
using idxlib_pack_test::Put;

// The fixed opening of the header, compared byte for byte in the first test, including the tab
// that ends its first line and the CR LF line ends. The other tests search for single lines and do
// not depend on it.
const std::string kComment =
    "//////////////////////////////////////////////////////////////////////\t\r\n"
    "//\r\n"
    "//\tDescription:\tThe file is created by VantDexPacker.\r\n"
    "//\t\t\t\t\tThe definitions are IDs for Resource files in Index lib.\r\n"
    "//\t\t\t\t\tDon't modify the file\r\n"
    "//\r\n"
    "//\tAuthor:\t\t\tVandrel\r\n"
    "//\tDate:\t\t\t2001.12.20.\r\n"
    "//\r\n"
    "//////////////////////////////////////////////////////////////////////\r\n";

// A library loaded from a hand-written file, so that any name can be tried.
struct Loaded {
    // The order of the members matters: boxes exists before lib can show a message, and lib is
    // destroyed before both boxes and dir.
    TempDir dir;
    MessageBoxCapture boxes;
    CVantIndexLib lib;
    explicit Loaded(const std::vector<ItemSpec>& items)
    {
        HeaderSpec h;
        h.folder = "items\\";
        Put(dir / "items.lib", idxlib_test::LibBytes(h, items));
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor. A
        // failed load is reported, but the test runs on with an unloaded library.
        EXPECT_EQ(lib.Load((dir / "items.lib").c_str(), 1), S_OK);
    }
    std::string Write(const std::string& name)
    {
        // ASSERT is no choice here either, as the function returns a value.
        EXPECT_EQ(lib.SaveHeaderFile((dir / name).c_str()), S_OK);
        return ReadFile(dir / name);
    }
};

TEST(IdHeader, SaveWritesTheDocumentedFile)
{
    TempDir dir;
    MessageBoxCapture boxes;
    MakeFolder(dir / "inc");
    Put(dir / "src/Sword.dds", "s");
    Put(dir / "src/shield.dds", "sh");
    CVantIndexLib lib;
    ASSERT_EQ(lib.New((dir / "items.lib").c_str()), S_OK);
    ASSERT_EQ(lib.Import(0, (dir / "src/Sword.dds").c_str()), S_OK);
    ASSERT_EQ(lib.Import(1, (dir / "src/shield.dds").c_str()), S_OK);
    // The second argument is the header's folder; the file name is the library's own with .h
    // added, so items.lib gives inc/items.lib.h.
    ASSERT_EQ(lib.Save(nullptr, (dir / "inc").c_str(), 0, 0, nullptr, 1), S_OK);
    // The range lines count items from 0 to the number of items less one, here 0 to 1. Import has
    // added the items with the IDs 0 and 1, in that order.
    EXPECT_EQ(ReadFile(dir / "inc/items.lib.h"),
              kComment +
                  "#if !defined(__ITEMS_LIB_H_H__)\r\n#define __ITEMS_LIB_H_H__\r\n\r\n\r\n"
                  "#define IDI_ITEMS_ITEMS_LIB_H_START 0//the start ID\r\n"
                  "#define IDI_ITEMS_LIB_H_ITEMS_END   1//the end ID\r\n\r\n"
                  "#define IDI_ITEMS_SWORD_DDS 0//Sword.dds\r\n"
                  "#define IDI_ITEMS_SHIELD_DDS 1//shield.dds\r\n"
                  "\r\n\r\n#endif//#if !defined(__ITEMS_LIB_H_H__)");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Letters become capitals, while digits and underscores stay. A run of other bytes gives one
// underscore, and none if the name already ends in one: "a - b" and "a_.b" both give A_B.
// Underscores of the name itself are not merged, so sword__1 keeps its two.
TEST(IdHeader, ItemNamesFollowTheIdentifierRule)
{
    struct Case {
        const char* name;
        const char* macro;
    } cases[] = {
        {"Sword.dds", "SWORD_DDS"},     {"my file.dds", "MY_FILE_DDS"}, {"x..y", "X_Y"},
        {"a_.b", "A_B"},                {".x", "_X"},                   {"sword__1.dds", "SWORD__1_DDS"},
        {"1up.wav", "1UP_WAV"},         {"\xE9t\xE9.png", "_T_PNG"},    {"a - b", "A_B"},
        {"..", "_"},                    {"UPPER_lower9", "UPPER_LOWER9"},
    };
    std::vector<ItemSpec> items;
    // IDs start at 10 and follow the order of the cases, so "x..y", the third, is expected as
    // IDI_ITEMS_X_Y 12.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) items.push_back({cases[i].name, DWORD(10 + i), 0, 0, ""});
    Loaded L(items);
    std::string text = L.Write("items.lib.h");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The comment behind the ID keeps the name as it is in the library, in its own letter case
        // and with its bytes above 0x7F.
        std::string line = "#define IDI_ITEMS_" + std::string(cases[i].macro) + " " + std::to_string(10 + i) + "//" +
                           cases[i].name + "\r\n";
        EXPECT_NE(text.find(line), std::string::npos) << cases[i].name;
    }
}

// In these cases the prefix is the file name without its last six characters: items.lib.h leaves
// ITEMS, while abcdef and the shorter a.h leave nothing. The start macro puts the prefix before
// the whole name and the end macro puts it after, so an empty prefix shows as a double underscore
// in different places.
TEST(IdHeader, PrefixBaseAndGuardComeFromTheFileName)
{
    struct Case {
        const char* file;
        const char* start;  // the range line names
        const char* end;
        const char* guard;
    } cases[] = {
        {"items.lib.h", "IDI_ITEMS_ITEMS_LIB_H_START", "IDI_ITEMS_LIB_H_ITEMS_END", "__ITEMS_LIB_H_H__"},
        {"a.h", "IDI__A_H_START", "IDI_A_H__END", "__A_H_H__"},
        {"abcdef", "IDI__ABCDEF_START", "IDI_ABCDEF__END", "__ABCDEF_H__"},
        {"my lib.dat.h", "IDI_MY_LIB_MY_LIB_DAT_H_START", "IDI_MY_LIB_DAT_H_MY_LIB_END", "__MY_LIB_DAT_H_H__"},
    };
    // The only item has ID 3, yet both range lines below expect 0: they follow the number of
    // items, not their IDs.
    Loaded L({{"Sword.dds", 3, 0, 0, ""}});
    for (const Case& c : cases) {
        std::string text = L.Write(c.file);
        EXPECT_NE(text.find(std::string("#define ") + c.start + " 0//the start ID\r\n"), std::string::npos) << c.file;
        EXPECT_NE(text.find(std::string("#define ") + c.end + "   0//the end ID\r\n"), std::string::npos) << c.file;
        EXPECT_NE(text.find(std::string("#if !defined(") + c.guard + ")\r\n#define " + c.guard + "\r\n"),
                  std::string::npos)
            << c.file;
    }
    // With an empty prefix the item names begin with IDI_ and an underscore.
    EXPECT_NE(L.Write("a.h").find("#define IDI__SWORD_DDS 3//Sword.dds\r\n"), std::string::npos);
}

TEST(IdHeader, EmptyLibraryAndLargeIds)
{
    // With no items the end of the range is 0 - 1 = -1, and no item line stands before the closing
    // #endif.
    Loaded empty({});
    std::string text = empty.Write("items.lib.h");
    EXPECT_NE(text.find("#define IDI_ITEMS_LIB_H_ITEMS_END   -1//the end ID\r\n\r\n\r\n\r\n#endif"), std::string::npos);

    // IDs are written as signed 32-bit numbers: 0x80000000 becomes -2147483648 and 0xFFFFFFFF
    // becomes -1.
    Loaded big({{"a", 0x80000000u, 0, 0, ""}, {"b", 0xFFFFFFFFu, 0, 0, ""}});
    text = big.Write("items.lib.h");
    EXPECT_NE(text.find("#define IDI_ITEMS_A -2147483648//a\r\n"), std::string::npos);
    EXPECT_NE(text.find("#define IDI_ITEMS_B -1//b\r\n"), std::string::npos);
}

// A name read from a hostile file cannot end the comment behind its
// definition or splice the next line into it.
TEST(IdHeader, NamesCannotBreakOutOfTheComment)
{
    Loaded L({{"a\r\n#error x", 1, 0, 0, ""}, {"b\\", 2, 0, 0, ""}, {"c", 3, 0, 0, ""}});
    std::string text = L.Write("items.lib.h");
    // In the comment CR and LF each become a question mark. In the macro name CR, LF and the hash
    // sign are one run and give a single underscore.
    EXPECT_NE(text.find("#define IDI_ITEMS_A_ERROR_X 1//a??#error x\r\n"), std::string::npos);
    // A backslash at the end of the line would join the next definition to this comment, so it is
    // written as a slash.
    EXPECT_NE(text.find("#define IDI_ITEMS_B_ 2//b/\r\n"), std::string::npos);
    EXPECT_NE(text.find("#define IDI_ITEMS_C 3//c\r\n"), std::string::npos);
}

TEST(IdHeader, UnwritablePathWarnsAndKeepsNothing)
{
    Loaded L({{"a", 1, 0, 0, ""}});
    // The parent folders do not exist, and SaveHeaderFile is expected to fail instead of making
    // them.
    const std::string path = L.dir / "no/such/folder/x.h";
    EXPECT_EQ(L.lib.SaveHeaderFile(path.c_str()), E_FAIL);
    ASSERT_EQ(L.boxes.Boxes().size(), 1u);
    EXPECT_EQ(L.boxes.Boxes()[0].caption, "WARNING");
    EXPECT_EQ(L.boxes.Boxes()[0].style, 0x30u);
    EXPECT_EQ(L.boxes.Boxes()[0].text, "Cannot create or open " + path + " to write!");
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(L.lib.SaveHeaderFile(nullptr), E_FAIL);
}

// A write error (the file system takes no more than 300 bytes) fails without
// a message and leaves the old header as it was, with nothing beside it.
TEST(IdHeader, WriteErrorKeepsTheOldHeader)
{
    Loaded L({{"a", 1, 0, 0, ""}});
    MakeFolder(L.dir / "inc");
    Put(L.dir / "inc/items.lib.h", "old header");
    {
        // The fixed opening comment alone is longer than 300 bytes, so no header fits within the
        // limit and the write has to fail part of the way.
        idxlib_test::FileSizeLimit limit(300);
        VANT_SKIP_UNLESS(limit.Reason());
        EXPECT_EQ(L.lib.SaveHeaderFile((L.dir / "inc/items.lib.h").c_str()), E_FAIL);
    }
    EXPECT_TRUE(L.boxes.Boxes().empty());
    EXPECT_EQ(ReadFile(L.dir / "inc/items.lib.h"), "old header");
    // No temporary or partial file may stay in the folder after the failure.
    EXPECT_EQ(vant_test::ListDir(L.dir / "inc"), std::vector<std::string>{"items.lib.h"});
}

// A folder in the header's place cannot be opened for writing: the warning,
// whether the name ends with a separator or not, also when Save writes the
// header (whose own result stays S_OK).
TEST(IdHeader, FolderInTheHeadersPlaceWarns)
{
    Loaded L({{"a", 1, 0, 0, ""}});
    MakeFolder(L.dir / "inc/items.lib.h");
    for (const std::string name : {"inc/items.lib.h", "inc/items.lib.h/"}) {
        // Cleared in each round, so the single box expected below belongs to this name.
        L.boxes.Clear();
        const std::string path = L.dir / name;
        EXPECT_EQ(L.lib.SaveHeaderFile(path.c_str()), E_FAIL) << name;
        ASSERT_EQ(L.boxes.Boxes().size(), 1u) << name;
        EXPECT_EQ(L.boxes.Boxes()[0].caption, "WARNING");
        EXPECT_EQ(L.boxes.Boxes()[0].style, 0x30u);
        EXPECT_EQ(L.boxes.Boxes()[0].text, "Cannot create or open " + path + " to write!");
    }
    L.boxes.Clear();
    // Sets the dirty flag by hand, as the library has only been loaded and not edited.
    L.lib.Dirty(1);
    EXPECT_EQ(L.lib.Save(nullptr, (L.dir / "inc").c_str(), 0, 0, nullptr, 1), S_OK);
    ASSERT_EQ(L.boxes.Boxes().size(), 1u);
    EXPECT_EQ(L.boxes.Boxes()[0].caption, "WARNING");
    // Nothing may be written into the folder that stands in the header's place.
    EXPECT_TRUE(vant_test::ListDir(L.dir / "inc/items.lib.h").empty());
}

// The header for awkward names compiles, and every macro has its item's ID.
TEST(IdHeader, CompilesWithEveryMacroAtItsValue)
{
    // The IDs take in both ends of the signed range. In the last name the two bytes of the first
    // letter make one underscore, and so do " (" and ").", which gives _RGER_2_OGG behind
    // IDI_GAME_.
    struct Case {
        const char* name;
        DWORD id;
        const char* macro;
    } cases[] = {
        {"my file.dds", 0, "IDI_GAME_MY_FILE_DDS"},     {"x..y", 5, "IDI_GAME_X_Y"},
        {"1up.wav", 17, "IDI_GAME_1UP_WAV"},            {"\xE9t\xE9.png", 42, "IDI_GAME__T_PNG"},
        {"a_.b.c", 0x7FFFFFFF, "IDI_GAME_A_B_C"},       {".hidden", 0x80000000u, "IDI_GAME__HIDDEN"},
        {"sword__1.dds", 3, "IDI_GAME_SWORD__1_DDS"},   {"Sword.dds", 4, "IDI_GAME_SWORD_DDS"},
        {"\xC3\xA4rger (2).ogg", 9, "IDI_GAME__RGER_2_OGG"},
    };
    std::vector<ItemSpec> items;
    for (const Case& c : cases) items.push_back({c.name, c.id, 0, 0, ""});
    Loaded L(items);
    ASSERT_EQ(L.lib.SaveHeaderFile((L.dir / "game.lib.h").c_str()), S_OK);

    // The second include must pass through the guard without an error.
    std::string program = "#include \"game.lib.h\"\n#include \"game.lib.h\"\n#include <cstdio>\nint main() {\n";
    std::string expected;
    // Adds one line to the program and the matching line to the expected output, so the two stay
    // in step.
    auto print = [&](const std::string& macro, long long value) {
        // The comment behind a definition is removed before the macro is expanded, so it cannot
        // swallow the closing brackets here.
        program += "    std::printf(\"%lld\\n\", static_cast<long long>(" + macro + "));\n";
        expected += std::to_string(value) + "\n";
    };
    print("IDI_GAME_GAME_LIB_H_START", 0);
    // Nine cases, so the end of the range is 8.
    print("IDI_GAME_LIB_H_GAME_END", static_cast<long long>(sizeof cases / sizeof cases[0]) - 1);
    // The same signed reading as in the header: 0x80000000 is expected as -2147483648.
    for (const Case& c : cases) print(c.macro, static_cast<int32_t>(c.id));
    program += "    return 0;\n}\n";
    Put(L.dir / "main.cpp", program);

    if (!VANT_CXX_COMPILER_RUNS)
        GTEST_SKIP() << "the build's compiler " VANT_CXX_COMPILER " runs on the build machine, not where this test runs";
    const std::string exe = L.dir / "ids";
    // With -Werror a mere warning about the header fails the test. The quotes keep paths with
    // spaces whole, and the compiler's messages go to cc.log, which is shown on failure.
    const std::string compile = std::string("'") + VANT_CXX_COMPILER + "' -std=c++17 -Wall -Wextra -Werror -o '" + exe +
                                "' '" + (L.dir / "main.cpp") + "' > '" + (L.dir / "cc.log") + "' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << ReadFile(L.dir / "cc.log");
    ASSERT_EQ(std::system(("'" + exe + "' > '" + (L.dir / "out.txt") + "'").c_str()), 0);
    EXPECT_EQ(ReadFile(L.dir / "out.txt"), expected);
}

}  // namespace
