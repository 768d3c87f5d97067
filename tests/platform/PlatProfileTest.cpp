// The profile (INI) stand-in: look-up, defaults, add-or-replace, creation,
// refused entries and safe replacement.
#include <gtest/gtest.h>

#include <string>

#include "platform/PlatProfile.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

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
        {"hero", "Extra", "1"},      // a repeated section adds to the first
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
    EXPECT_NE(text.find("Level=13\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Level=99"), std::string::npos) << text;  // one key, one value
    EXPECT_NE(text.find("[New]\nK=v\n"), std::string::npos) << text;
}

TEST(PlatProfile, WriteCreatesAMissingFileButNoFolder)
{
    TempDir dir;
    const std::string file = dir / "new.ini";
    ASSERT_TRUE(Plat_WriteProfileString("S", "K", "V", file.c_str()));
    EXPECT_EQ(ReadFile(file), "[S]\nK=V\n");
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
