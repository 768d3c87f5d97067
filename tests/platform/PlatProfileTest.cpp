// The profile (INI) stand-in: look-up, defaults, add-or-replace, creation,
// refused entries, safe replacement, and writes that leave every other byte
// of the file as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/PlatProfile.h"
#include "support/VantTestSupport.h"

using namespace vant_test;
using namespace std::string_literals;

namespace {

std::string Get(const std::string& file, const char* section, const char* key, const char* def = "")
{
    char buf[256];
    Plat_GetProfileString(section, key, def, buf, sizeof buf, file.c_str());
    return buf;
}

const char* kSample =
    "; settings of the hero\n"
    "[Hero]\n"
    "Level=12\n"
    "Name = Arwen \n"
    "Level=99\n"
    "\n"
    "[Other]\n"
    "Key=a=b\n"
    "[hero]\n"
    "Extra=1\n";

}  // namespace

TEST(PlatProfile, LooksUpSectionsAndKeysCaseBlind)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, kSample);
    struct Case {
        const char *section, *key, *want;
    } cases[] = {
        {"Hero", "Level", "12"},     // the first of two equal keys
        {"HERO", "level", "12"},     // case-blind section and key
        {"Hero", "Name", "Arwen"},   // blanks around the value dropped
        {"Other", "Key", "a=b"},     // the value runs to the line's end
        {"hero", "Extra", "dflt"},   // a repeated section is not read
        {"Hero", "Missing", "dflt"}, // missing key: the default
        {"Nope", "Level", "dflt"},   // missing section: the default
    };
    for (const Case& c : cases) EXPECT_EQ(Get(file, c.section, c.key, "dflt"), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(Get(dir / "missing.ini", "Hero", "Level", "dflt"), "dflt");
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(Plat_GetProfileString("Hero", "Missing", nullptr, buf, sizeof buf, file.c_str()), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(PlatProfile, CutsTheValueToTheBuffer)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, "[A]\nK=abcdefghij\n");
    char buf[5];
    EXPECT_EQ(Plat_GetProfileString("A", "K", "", buf, sizeof buf, file.c_str()), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(Plat_GetProfileString("A", "K", "", buf, 0, file.c_str()), 0u);
}

TEST(PlatProfile, WriteAddsOrReplacesAndKeepsTheRest)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, kSample);
    ASSERT_TRUE(Plat_WriteProfileString("hero", "LEVEL", "13", file.c_str()));  // replace, case-blind
    ASSERT_TRUE(Plat_WriteProfileString("Hero", "Gold", "7", file.c_str()));    // add a key
    ASSERT_TRUE(Plat_WriteProfileString("New", "K", "v", file.c_str()));        // add a section
    EXPECT_EQ(Get(file, "Hero", "Level"), "13");
    EXPECT_EQ(Get(file, "Hero", "Gold"), "7");
    EXPECT_EQ(Get(file, "Hero", "Name"), "Arwen");
    EXPECT_EQ(Get(file, "Other", "Key"), "a=b");
    EXPECT_EQ(Get(file, "New", "K"), "v");
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("; settings of the hero"), std::string::npos) << text;
    // The first of the two keys was replaced; the second one stays.
    EXPECT_NE(text.find("Level=13\nName = Arwen \nLevel=99\nGold=7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[New]\nK=v\n"), std::string::npos) << text;
}

TEST(PlatProfile, WriteCreatesAMissingFileButNoFolder)
{
    TempDir dir;
    const std::string file = dir / "new.ini";
    ASSERT_TRUE(Plat_WriteProfileString("S", "K", "V", file.c_str()));
    EXPECT_EQ(ReadFile(file), TextModeBytes("[S]\nK=V\n"));
    EXPECT_FALSE(Plat_WriteProfileString("S", "K", "V", (dir / "no/such.ini").c_str()));
    EXPECT_FALSE(FileExists(dir / "no"));
    // Internal form of the path works as well.
    ASSERT_TRUE(Plat_WriteProfileString("S", "K2", "W", (dir.Internal() + "new.ini").c_str()));
    EXPECT_EQ(Get(file, "S", "K2"), "W");
}

TEST(PlatProfile, NullValueDeletesTheKeyAndNullKeyTheSection)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, "[A]\nX=1\nY=2\n[B]\nZ=3\n");
    ASSERT_TRUE(Plat_WriteProfileString("A", "X", nullptr, file.c_str()));
    ASSERT_TRUE(Plat_WriteProfileString("B", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(Get(file, "A", "X", "-"), "-");
    EXPECT_EQ(Get(file, "A", "Y"), "2");
    EXPECT_EQ(Get(file, "B", "Z", "-"), "-");
}

TEST(PlatProfile, RefusesEntriesThatWouldNotReadBack)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, "[A]\nX=1\n");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"", "K", "v"},   {"A]", "K", "v"},  {"A\n", "K", "v"}, {"A", "", "v"},    {"A", "K=1", "v"},
        {"A", ";K", "v"}, {"A", "#K", "v"},  {"A", "[K", "v"},  {"A", " K", "v"},  {"A", "K ", "v"},
        {"A", "K\n", "v"}, {"A", "K", "v\nX=2"}, {"A", "K", "v\r"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Plat_IsWritableProfileEntry(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(Plat_WriteProfileString(c.section, c.key, c.value, file.c_str())) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ReadFile(file), "[A]\nX=1\n");
    EXPECT_EQ(Get(file, "A", "X"), "1");
}

TEST(PlatProfile, AFolderInPlaceOfTheFileIsNotTouched)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    WriteFile(file, "[A]\nX=1\n");
    EXPECT_FALSE(Plat_WriteProfileString("A", "X", "2", dir.Path().c_str()));
    // Reading a folder gives the default; the written file is left as it was.
    EXPECT_EQ(Get(dir.Path(), "A", "X", "d"), "d");
    EXPECT_EQ(ReadFile(file), "[A]\nX=1\n");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"s.ini"});
}

// Each write changes the bytes of one line, or adds one line to the section,
// or one section at the end; the rest of the file stays byte for byte.
TEST(PlatProfile, WriteChangesOnlyTheLineItWasAskedTo)
{
    struct Case {
        const char* what;
        std::string before;
        const char *section, *key, *value;
        std::string after;
    } cases[] = {
        {"comment after the last key", "[A]\nX=1\n; end\n", "A", "X", "2", "[A]\nX=2\n; end\n"},
        {"comment after the last key, key added", "[A]\nX=1\n; end\n", "A", "Y", "2",
         "[A]\nX=1\nY=2\n; end\n"},
        {"stray zero byte", "[A]\nX=1\n\0junk\n[B]\nY=2\n"s, "B", "Y", "3", "[A]\nX=1\n\0junk\n[B]\nY=3\n"s},
        {"zero byte inside the value", "[A]\nX=ab\0cd\nY=1\n"s, "A", "X", "z", "[A]\nX=z\nY=1\n"},
        {"unclosed section line", "[A]\nX=1\n[Broken\nz=1\n", "A", "X", "2", "[A]\nX=2\n[Broken\nz=1\n"},
        {"unclosed section line, its key", "[A]\nX=1\n[Broken\nz=1\n", "A", "z", "2",
         "[A]\nX=1\n[Broken\nz=2\n"},
        {"duplicate keys: the first one", "[A]\nX=1\nX=2\n", "A", "X", "3", "[A]\nX=3\nX=2\n"},
        {"repeated section: the first one", "[A]\nX=1\n[B]\nY=1\n[a]\nX=5\n", "A", "X", "2",
         "[A]\nX=2\n[B]\nY=1\n[a]\nX=5\n"},
        {"repeated section: a key added to the first", "[A]\nX=1\n[B]\nY=1\n[a]\nZ=5\n", "a", "Z", "2",
         "[A]\nX=1\nZ=2\n[B]\nY=1\n[a]\nZ=5\n"},
        {"CR LF, replaced", "[A]\r\nX=1\r\nY=2\r\n", "A", "X", "5", "[A]\r\nX=5\r\nY=2\r\n"},
        {"CR LF, key added", "[A]\r\nX=1\r\n", "A", "Y", "2", "[A]\r\nX=1\r\nY=2\r\n"},
        {"CR LF, section added", "[A]\r\nX=1\r\n", "B", "K", "v", "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nX=1\n", "A", "X", "2", "\xEF\xBB\xBF[A]\nX=2\n"},
        {"byte-order mark, key added", "\xEF\xBB\xBF[A]\n", "a", "K", "v", "\xEF\xBB\xBF[A]\nK=v\n"},
        {"spacing around the value kept", "[A]\n  Name = Arwen \t\nZ=1\n", "A", "name", "Frodo",
         "[A]\n  Name = Frodo \t\nZ=1\n"},
        {"empty value", "[A]\nX=\nY=   \n", "A", "Y", "7", "[A]\nX=\nY=7   \n"},
        // A file without a line end gets text mode's (CR LF on Windows).
        {"no line end after the header", "[LocalInfo]", "LocalInfo", "K", "v", TextModeBytes("[LocalInfo]\nK=v\n")},
        {"no line end after the last key", "[A]\nX=1", "A", "Y", "2", "[A]\nX=1\nY=2\n"},
        {"no line end, section added", "[A]\nX=1", "B", "K", "v", "[A]\nX=1\n[B]\nK=v\n"},
        {"new key after the last one, before blank lines and comments",
         "[A]\nX=1\n\n; about B\n[B]\nY=2\n", "A", "W", "3", "[A]\nX=1\nW=3\n\n; about B\n[B]\nY=2\n"},
        {"key before any section is not the section's", "X=1\n[A]\n", "A", "X", "2", "X=1\n[A]\nX=2\n"},
        {"blanks around section and key names", " [ A ] ; c\n X = 1\n", "A", "X", "2", " [ A ] ; c\n X = 2\n"},
        {"same value: nothing changes", "[A]\r\nX=1", "A", "X", "1", "[A]\r\nX=1"},
        {"empty file", "", "S", "K", "V", TextModeBytes("[S]\nK=V\n")},
        {"deletion of the first key only", "[A]\r\nX=1\r\nY=2\r\nX=3\r\n", "A", "X", nullptr,
         "[A]\r\nY=2\r\nX=3\r\n"},
        {"deletion of the last line without line end", "[A]\nX=1\nY=2", "A", "Y", nullptr, "[A]\nX=1\n"},
        {"deletion of a missing key", "[A]\nX=1", "A", "Q", nullptr, "[A]\nX=1"},
        {"deletion of the first section of the name", "; top\n[A]\nX=1\n\n[B]\nY=2\n[A]\nZ=3\n", "a", nullptr,
         nullptr, "; top\n[B]\nY=2\n[A]\nZ=3\n"},
    };
    TempDir dir;
    const std::string file = dir / "s.ini";
    for (const Case& c : cases) {
        WriteFile(file, c.before);
        EXPECT_TRUE(Plat_WriteProfileString(c.section, c.key, c.value, file.c_str())) << c.what;
        EXPECT_EQ(ReadFile(file), c.after) << c.what;
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"s.ini"});
}

// The same odd files read as Windows reads them: the first key of the first
// section of a name, names compared case-blind with their blanks dropped.
TEST(PlatProfile, ReadsOddFilesLikeTheWriterSeesThem)
{
    struct Case {
        std::string text;
        const char *section, *key, *want;
    } cases[] = {
        {"[A]\nX=1\n; end\n", "A", "X", "1"},
        {"[A]\nX=1\n\0junk\n[B]\nY=2\n"s, "B", "Y", "2"},  // past a zero byte
        {"[A]\nX=ab\0cd\n"s, "A", "X", "ab"},               // a zero byte ends the value
        {"[A]\nX=1\n[Broken\nz=1\n", "A", "z", "1"},        // an unclosed line opens no section
        {"[A]\nX=1\n[Broken\nz=1\n", "Broken", "z", "-"},
        {"[A]\nX=1\nX=2\n", "A", "X", "1"},
        {"[A]\nX=1\n[B]\n[a]\nX=5\nZ=6\n", "a", "X", "1"},  // the first section of the name only
        {"[A]\nX=1\n[B]\n[a]\nX=5\nZ=6\n", "A", "Z", "-"},
        {"[A]\r\nX=1\r\n", "A", "X", "1"},
        {"[A]\r\nX=\r\n", "A", "X", ""},
        {"\xEF\xBB\xBF[A]\nX=1\n", "A", "X", "1"},
        {" [ A ] ; c\n\t X \t= a b \t\r\n", " a ", " x ", "a b"},
        {"X=1\n[A]\n", "A", "X", "-"},  // keys before any section belong to none
        {"[A]\nX\nY=2\n", "A", "X", "-"},  // a line without '=' is no key
    };
    TempDir dir;
    const std::string file = dir / "s.ini";
    for (const Case& c : cases) {
        WriteFile(file, c.text);
        EXPECT_EQ(Get(file, c.section, c.key, "-"), c.want) << c.section << "/" << c.key << " in " << c.text;
    }
}
