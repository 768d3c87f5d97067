// CLocalFile: files and folders it creates, values through attribute scopes,
// refusals, copies.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "textdefs/TextDefsTestAccess.h"
#include "textdefs/VantTextDefs.h"

using namespace vant_test;

namespace {

// A plain INI reader of its own, to check that the written files are
// ordinary profile files: "[section]" lines and "key=value" lines, ended by
// LF or CR LF.
std::map<std::string, std::string> ReadIni(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

class LocalFileTest : public InTempDir {};

}  // namespace

TEST_F(LocalFileTest, CreatesFoldersAndFileWithTheSectionHeader)
{
    CLocalFile f;
    EXPECT_EQ(f.SetFileName("Save", "player.ini"), 0);
    EXPECT_EQ(ReadFile(m_dir / "Local/Save/player.ini"), "[LocalInfo]");
    EXPECT_EQ(f.SetFileName("Save", "player.ini"), 1);
    EXPECT_EQ(ReadFile(m_dir / "Local/Save/player.ini"), "[LocalInfo]");
    // A missing file in an existing folder is created empty, result 1.
    EXPECT_EQ(f.SetFileName("Save", "other.ini"), 1);
    EXPECT_TRUE(FileExists(m_dir / "Local/Save/other.ini"));
    EXPECT_EQ(ReadFile(m_dir / "Local/Save/other.ini"), "");
    EXPECT_EQ(f.m_nError, 0);
}

// A pipe in the settings file's place is neither waited for nor replaced.
TEST_F(LocalFileTest, APipeInTheFilesPlaceIsRefusedAtOnce)
{
    ASSERT_TRUE(std::filesystem::create_directories(m_dir / "Local/Save"));
    VANT_SKIP_UNLESS(MakeFifo(m_dir / "Local/Save/pipe.ini"));
    CLocalFile f;
    EXPECT_EQ(f.SetFileName("Save", "pipe.ini"), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(m_dir / "Local/Save/pipe.ini")));
}

// A settings file the user may write, in a folder he may not, is changed in
// place: the value goes to its own section, not to the end of the file.
TEST_F(LocalFileTest, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    CLocalFile f;
    ASSERT_EQ(f.SetFileName("Save", "player.ini"), 0);
    const std::string ini = m_dir / "Local/Save/player.ini";
    WriteFile(ini, "[LocalInfo]\n[Other]\nkey=1\n");
    f.AttrBegin("Hero");
    VANT_SKIP_UNLESS(MakeReadOnlyFolder(m_dir / "Local/Save"));
    VANT_EXPECT_UNPRIVILEGED(m_dir, [&] {
        f.SetValue("Level", "12");
        EXPECT_EQ(f.m_nError, 0);
        EXPECT_STREQ(f.GetValue("Level"), "12");
        auto values = ReadIni(ReadFile(ini));
        EXPECT_EQ(values["LocalInfo/Hero_Level"], "12") << ReadFile(ini);
        EXPECT_EQ(values["Other/key"], "1");
        EXPECT_EQ(values.size(), 2u) << ReadFile(ini);
    });
    EXPECT_EQ(MakeWritableFolder(m_dir / "Local/Save"), "");
}

TEST_F(LocalFileTest, MissingFoldersBelowAnExistingBaseAreCreated)
{
    CLocalFile f;
    EXPECT_EQ(f.SetFileName("Save", "a.ini"), 0);  // makes Local
    EXPECT_EQ(f.SetFileName("Slot/Deep", "b.ini"), 0);
    EXPECT_EQ(ReadFile(m_dir / "Local/Slot/Deep/b.ini"), "[LocalInfo]");
    EXPECT_EQ(std::string(TextDefsTestAccess::File(f)), m_dir.Internal() + "Local\\Slot\\Deep\\b.ini");
}

TEST_F(LocalFileTest, ValuesReadBackThroughTheObjectAndAPlainReader)
{
    CLocalFile f;
    f.SetFileName("Save", "player.ini");
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    f.SetValue("Name", "Arwen of Rivendell");
    f.SetValue("Level", "13");  // replaced in place
    EXPECT_STREQ(f.GetValue("Level"), "13");
    EXPECT_STREQ(f.GetValue("Name"), "Arwen of Rivendell");
    char* missing = f.GetValue("Nothing");
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing, "");
    EXPECT_EQ(f.m_nError, 0);

    const std::string text = ReadFile(m_dir / "Local/Save/player.ini");
    EXPECT_EQ(text.rfind("[LocalInfo]", 0), 0u) << text;
    auto ini = ReadIni(text);
    EXPECT_EQ(ini["LocalInfo/Hero_Level"], "13");
    EXPECT_EQ(ini["LocalInfo/Hero_Name"], "Arwen of Rivendell");
    EXPECT_EQ(ini.size(), 2u) << text;

    // Another object on the same file sees the values; keys are case-blind.
    CLocalFile g;
    EXPECT_EQ(g.SetFileName("Save", "player.ini"), 1);
    g.AttrBegin("HERO");
    EXPECT_STREQ(g.GetValue("level"), "13");
}

TEST_F(LocalFileTest, OutsideAnAttributeScopeNothingIsReadOrStored)
{
    CLocalFile f;
    f.SetFileName("Save", "player.ini");
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    f.AttrEnd();
    EXPECT_EQ(f.GetValue("Level"), nullptr);
    EXPECT_EQ(f.m_nError, 2);
    f.SetValue("Level", "99");
    EXPECT_EQ(f.m_nError, 2);
    f.AttrBegin("Hero");
    EXPECT_STREQ(f.GetValue("Level"), "12");
    EXPECT_EQ(f.m_nError, 2);  // never set back
}

TEST_F(LocalFileTest, RefusedValuesLeaveTheFileAlone)
{
    CLocalFile noFile;
    noFile.AttrBegin("Hero");
    noFile.SetValue("Level", "1");  // no file chosen
    EXPECT_EQ(noFile.m_nError, 2);
    EXPECT_EQ(noFile.GetValue("Level"), nullptr);

    CLocalFile f;
    f.SetFileName("Save", "player.ini");
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    const std::string before = ReadFile(m_dir / "Local/Save/player.ini");
    struct Case {
        std::string name, value;
    } cases[] = {
        {"Level", std::string(1024, 'v')},        // longer than the value buffer
        {"Level", "1\nHero_Gold=999999"},         // would add a line of its own
        {"Le=vel", "1"},                          // '=' in the key
        {std::string(1020, 'n'), "1"},            // key over 1023 characters
    };
    for (const Case& c : cases) {
        CLocalFile g(f);
        g.SetValue(c.name.c_str(), c.value.c_str());
        EXPECT_EQ(g.m_nError, 2) << c.name.substr(0, 10);
    }
    EXPECT_EQ(ReadFile(m_dir / "Local/Save/player.ini"), before);
    // The longest value that fits is stored whole.
    const std::string longest(1023, 'x');
    f.SetValue("Long", longest.c_str());
    EXPECT_EQ(f.m_nError, 0);
    EXPECT_EQ(std::string(f.GetValue("Long")), longest);
}

TEST_F(LocalFileTest, TheValueBufferMayBeWrittenBack)
{
    CLocalFile f;
    f.SetFileName("Save", "player.ini");
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    f.SetValue("Copy", f.GetValue("Level"));
    EXPECT_STREQ(f.GetValue("Copy"), "12");
}

TEST_F(LocalFileTest, TitleChoosesTheSectionOfLaterCalls)
{
    CLocalFile f("Game");
    f.SetFileName("Save", "player.ini");
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    f.SetTitle("Options");
    f.SetValue("Level", "3");
    EXPECT_STREQ(f.GetValue("Level"), "3");
    f.SetTitle("Game");
    EXPECT_STREQ(f.GetValue("Level"), "12");
    const std::string text = ReadFile(m_dir / "Local/Save/player.ini");
    EXPECT_EQ(text.rfind("[Game]", 0), 0u) << text;
    auto ini = ReadIni(text);
    EXPECT_EQ(ini["Game/Hero_Level"], "12");
    EXPECT_EQ(ini["Options/Hero_Level"], "3");
}

TEST_F(LocalFileTest, OwnBasePathAndCopies)
{
    CLocalFile f("Cfg", "/Config/");
    EXPECT_EQ(std::string(TextDefsTestAccess::Path(f)), m_dir.Internal() + "Config\\");
    EXPECT_EQ(f.SetFileName("", "x.ini"), 0);
    EXPECT_EQ(ReadFile(m_dir / "Config/x.ini"), "[Cfg]");

    f.AttrBegin("A");
    CLocalFile g(f);
    g.AttrBegin("B");
    g.SetValue("K", "b");
    f.SetValue("K", "a");
    CLocalFile h;
    h = g;
    EXPECT_STREQ(f.GetValue("K"), "a");
    EXPECT_STREQ(h.GetValue("K"), "b");
    auto ini = ReadIni(ReadFile(m_dir / "Config/x.ini"));
    EXPECT_EQ(ini["Cfg/A_K"], "a");
    EXPECT_EQ(ini["Cfg/B_K"], "b");
}

TEST_F(LocalFileTest, PathsThatDoNotFitChooseNoFile)
{
    CLocalFile f;
    const std::string longName(1100, 'n');
    EXPECT_EQ(f.SetFileName("Save", longName.c_str()), 0);
    EXPECT_STREQ(TextDefsTestAccess::File(f), "");
    f.AttrBegin("Hero");
    f.SetValue("Level", "1");
    EXPECT_EQ(f.m_nError, 2);
    // Still usable with a name that fits.
    EXPECT_EQ(f.SetFileName("Save", "ok.ini"), 0);
    f.SetValue("Level", "1");
    EXPECT_STREQ(f.GetValue("Level"), "1");
}

// A settings file the user edited by hand keeps every byte but the values
// written: its byte-order mark, CR LF line ends, comments, a repeated key and
// a repeated section; new keys join the first section of the title.
TEST_F(LocalFileTest, WritesLeaveTheRestOfAHandEditedFileAsItWas)
{
    CLocalFile f;
    EXPECT_EQ(f.SetFileName("Save", "player.ini"), 0);
    f.AttrBegin("Hero");
    f.SetValue("Level", "12");
    // A new file's lines end as text mode ends them (CR LF on Windows).
    EXPECT_EQ(ReadFile(m_dir / "Local/Save/player.ini"), TextModeBytes("[LocalInfo]\nHero_Level=12\n"));

    const std::string file = m_dir / "Local/Save/player.ini";
    WriteFile(file,
              "\xEF\xBB\xBF; saved by hand\r\n"
              "[LocalInfo]\r\n"
              "Hero_Level = 12\r\n"
              "Hero_Level=99\r\n"
              "; keep me\r\n"
              "[Other]\r\n"
              "Hero_Gold=1\r\n"
              "[localinfo]\r\n"
              "Hero_Gold=2");
    f.SetValue("Level", "13");
    f.SetValue("Gold", "7");
    EXPECT_EQ(f.m_nError, 0);
    EXPECT_EQ(ReadFile(file),
              "\xEF\xBB\xBF; saved by hand\r\n"
              "[LocalInfo]\r\n"
              "Hero_Level = 13\r\n"
              "Hero_Level=99\r\n"
              "Hero_Gold=7\r\n"
              "; keep me\r\n"
              "[Other]\r\n"
              "Hero_Gold=1\r\n"
              "[localinfo]\r\n"
              "Hero_Gold=2");
    EXPECT_STREQ(f.GetValue("Level"), "13");
    EXPECT_STREQ(f.GetValue("Gold"), "7");
}
