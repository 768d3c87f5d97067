// Existing files are found whatever the letter case of their name, as on
// Windows: reading finds them, and writing or deleting goes to them instead
// of to a second file beside them.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/VantTestSupport.h"
#include "textdefs/VantTextDefs.h"

using namespace vant_test;

namespace {

// Runs each test in a fresh current folder, against which the relative names resolve. Each test
// writes a file under one spelling and uses it through the library under another. A folder listing
// with just the first spelling then shows that no second file was made.
class CaseBlindNames : public InTempDir {};

}  // namespace

TEST_F(CaseBlindNames, SettingsFile)
{
    ASSERT_TRUE(std::filesystem::create_directories(m_dir / "Local/Save"));
    WriteFile(m_dir / "Local/Save/Player.ini", "[LocalInfo]\nHero_Level=5\n");
    CLocalFile f;
    // A missing file in an existing folder also gives 1, so it is the value read below that proves
    // the old file was found.
    EXPECT_EQ(f.SetFileName("Save", "PLAYER.INI"), 1);
    f.AttrBegin("Hero");
    EXPECT_STREQ(f.GetValue("Level"), "5");
    f.SetValue("Level", "6");
    EXPECT_EQ(ListDir(m_dir / "Local/Save"), std::vector<std::string>{"Player.ini"});
    EXPECT_NE(ReadFile(m_dir / "Local/Save/Player.ini").find("Hero_Level=6"), std::string::npos);
}

TEST_F(CaseBlindNames, DefinitionFile)
{
    WriteFile(m_dir / "IDS.h", "enum S\n{\nIDS_A = 0x0010, // a\nIDS_B // b\n};\n");
    auto f = std::make_unique<COtherSetFile>();
    ASSERT_EQ(f->LoadResIDBySectionName("ids.h", "S"), 1);
    // IDS_B has no value of its own and follows 0x0010, which is 16, so it counts on to 17.
    EXPECT_EQ(f->GetIDNumByIDName("IDS_B"), 17u);
    f->SaveDataOfFile("ids.h");
    EXPECT_EQ(ListDir(m_dir.Path()), std::vector<std::string>{"IDS.h"});
    // Saving writes its own layout of tabs and blank lines, yet IDS_B still has no number.
    EXPECT_EQ(ReadFile(m_dir / "IDS.h"), TextModeBytes("enum S\n{\n\tIDS_A=0x0010,\t\t//a\n\n\n\tIDS_B\t\t//b\n\n};\n\n"));
}

TEST_F(CaseBlindNames, ScriptFile)
{
    WriteFile(m_dir / "Guard.txt", "Flag<OnTalk>\n");
    ScriptReader r;
    ASSERT_EQ(r.LoadScriptFile((m_dir / "guard.txt").c_str(), 1), 1);
    ASSERT_NE(r.GetFlagPointer(1, "OnTalk"), nullptr);
    // Changes the loaded flag in place, so the save has something new to write.
    std::strcpy(r.GetFlagPointer(1, "OnTalk")->szName, "OnHello");
    ASSERT_EQ(r.SaveNpcScript((m_dir / "guard.txt").c_str()), 1);
    EXPECT_EQ(ListDir(m_dir.Path()), std::vector<std::string>{"Guard.txt"});
    EXPECT_EQ(ReadFile(m_dir / "Guard.txt"), TextModeBytes("Flag<OnHello>\n"));
    ASSERT_EQ(r.DeleteNpcScript((m_dir / "guard.txt").c_str()), 1);
    EXPECT_TRUE(ListDir(m_dir.Path()).empty());
}
