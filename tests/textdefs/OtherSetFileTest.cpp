// COtherSetFile: the reader's rules, the writer's output, editing, round trips
// through a real compiler, and the limits of the fixed tables.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "textdefs/TextDefsTestAccess.h"
#include "textdefs/VantTextDefs.h"

using namespace vant_test;
using A = TextDefsTestAccess;

namespace {

const char* kExample =
    "// ids\n"
    "#pragma once\n"
    "\n"
    "enum ITEM_ID\n"
    "{\n"
    "\tIDI_SWORD = 0x0100, // sword\n"
    "\tIDI_AXE, // axe\n"
    "\tIDI_BOW, // bow\n"
    "};\n";

const char* kTwoSections =
    "#pragma once\n"
    "enum MONSTER_ID\n"
    "{\n"
    "\tIDM_ORC = 0x0200, // orc\n"
    "\tIDM_TROLL, // troll\n"
    "};\n"
    "enum NPC_ID\n"
    "{\n"
    "\tIDN_SMITH = 0x0300, // smith\n"
    "\tIDN_GUARD, // guard\n"
    "\tIDN_KING // king\n"
    "};\n";

std::unique_ptr<COtherSetFile> NewFile() { return std::make_unique<COtherSetFile>(); }

struct Rec {
    std::string name, comment;
    DWORD num;
    bool operator==(const Rec& o) const { return name == o.name && comment == o.comment && num == o.num; }
};

std::vector<Rec> Records(const COtherSetFile& f)
{
    std::vector<Rec> out;
    for (int i = 0; i < A::IDCount(f); ++i) {
        const SResIDRecord& r = A::Record(f, i);
        out.push_back({r.szIDName, r.szIDComment, r.dwIDNum});
    }
    return out;
}

// The records as a written file gives them back: comments end with their
// line feed.
std::vector<Rec> AsReadBack(std::vector<Rec> rs)
{
    for (Rec& r : rs) {
        if (!r.comment.empty() && r.comment.back() != '\n') r.comment += '\n';
    }
    return rs;
}

std::string Show(const std::vector<Rec>& rs)
{
    std::string s;
    for (const Rec& r : rs) s += "[" + r.name + "|" + r.comment + "|" + std::to_string(r.num) + "]";
    return s;
}

// Whether the build's compiler can be run from here: not from a Windows
// test program cross-built on another system (it runs under Wine, the
// compiler is the build machine's). The compiler part of a test is then left
// out; the Linux build runs it.
bool CompilerRuns()
{
    static const bool bRuns = [] {
        FILE* p = popen((ShellQuote(VANT_CXX_COMPILER) + " --version 2>&1").c_str(), "r");
        if (!p) return false;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) {
        }
        return pclose(p) == 0;
    }();
    return bRuns;
}

// Builds and runs a program that includes a definition file and prints the
// value of each name; returns its output.
std::string CompileAndPrint(const TempDir& dir, const std::string& header, const std::vector<std::string>& names)
{
    std::string src = "#include \"" + header + "\"\n#include <cstdio>\nint main() {\n";
    for (const auto& n : names) src += "  std::printf(\"%u\\n\", static_cast<unsigned>(" + n + "));\n";
    src += "  return 0;\n}\n";
    WriteFile(dir / "probe.cpp", src);
    const std::string exe = dir / "probe";
    const std::string cmd = ShellQuote(VANT_CXX_COMPILER) + " -std=c++17 -Wall -Werror -o " + ShellQuote(exe) + " " +
                            ShellQuote(dir / "probe.cpp") + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) return "compile failed: " + out;
    }
    out.clear();
    if (FILE* p = popen(ShellQuote(exe).c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(OtherSetFile, ReadsTheExampleSection)
{
    TempDir dir;
    WriteFile(dir / "ids.h", kExample);
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "ids.h").c_str(), "ITEM_ID"), 1);
    std::vector<Rec> want = {{"IDI_SWORD=0x0100", "sword\n", 256}, {"IDI_AXE", "axe\n", 257}, {"IDI_BOW", "bow\n", 258}};
    EXPECT_EQ(Records(*f), want) << Show(Records(*f));
    EXPECT_EQ(f->GetIDNumByIDName("IDI_SWORD=0x0100"), 256u);
    EXPECT_EQ(f->GetIDNumByIDName("IDI_SWORD"), 0xFFFFFFFFu);
    EXPECT_EQ(f->GetIDNumByIDName("IDI_BOW"), 258u);
    EXPECT_EQ(f->GetIDNumByIDName(nullptr), 0xFFFFFFFFu);
    // The section's lines left the held lines; "#pragmaonce" stays.
    EXPECT_EQ(A::DataLineCount(*f), 1);
    EXPECT_STREQ(A::DataLine(*f, 0), "#pragmaonce\n");
    EXPECT_EQ(A::BoundCount(*f), 3);
    EXPECT_EQ(A::Bound(*f, 3), 3);  // records in use after the pair
    EXPECT_EQ(A::Bound(*f, 2) - A::Bound(*f, 1) + 1, 3);
    EXPECT_EQ(A::LoadCount(*f), 0);
}

TEST(OtherSetFile, EntryLineRules)
{
    struct Case {
        const char* entries;  // the lines between "{" and "};"
        std::vector<Rec> want;
    } cases[] = {
        // blanks dropped everywhere, comments included
        {"IDI_A = 0x0010 , // first item\n", {{"IDI_A=0x0010", "firstitem\n", 16}}},
        // an odd number of digits gives all bits set, low 16 kept
        {"IDI_A = 0x100, // a\nIDI_B, // b\n", {{"IDI_A=0x100", "a\n", 65535}, {"IDI_B", "b\n", 65536}}},
        // "0x" alone gives 0; other characters give all bits set
        {"IDI_A = 0x, //a\n", {{"IDI_A=0x", "a\n", 0}}},
        {"IDI_A = 0xZZ, //a\n", {{"IDI_A=0xZZ", "a\n", 65535}}},
        // lower-case digits; no comment; a comma not followed by '/'
        {"IDI_A = 0xff0a,\nIDI_B, x\n", {{"IDI_A=0xff0a", "", 0xff0a}, {"IDI_B", "", 0xff0b}}},
        // a last entry without ',' ends its name at the comment or line feed
        {"IDI_A = 0x0001, //a\nIDI_B //b\n", {{"IDI_A=0x0001", "a\n", 1}, {"IDI_B", "b\n", 2}}},
        {"IDI_A = 0x0001\n", {{"IDI_A=0x0001", "", 1}}},
        // without "=" the text after the first character is the number
        {"X0x0002, // two\n", {{"X0x0002", "two\n", 2}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "d.h", std::string("enum S\n{\n") + c.entries + "};\n");
        auto f = NewFile();
        ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), 1) << c.entries;
        EXPECT_EQ(Records(*f), c.want) << c.entries << " gives " << Show(Records(*f));
    }
}

TEST(OtherSetFile, LineRulesOfTheFile)
{
    TempDir dir;
    // Comment lines, a second-character slash, CR LF, a zero byte, a last line
    // without line feed, and a byte 255 ending the file.
    std::string text =
        "//x\r\n"
        "a/b\r\n"
        "\r\n"
        "   \t\r\n"
        "enum S\r\n"
        "{\r\n"
        "IDS_A = 0x0001, // a\r\n"
        "IDS_@B, // b\r\n"
        "};\r\n"
        "#include \"x.h\"\n"
        "tail";
    text[text.find('@')] = 0;
    WriteFile(dir / "d.h", text + "\xff" + "enum T\n{\nIDT=0x0001\n};\n");
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), 1);
    std::vector<Rec> want = {{"IDS_A=0x0001", "a\n", 1}, {"IDS_B", "b\n", 2}};
    EXPECT_EQ(Records(*f), want) << Show(Records(*f));
    EXPECT_EQ(A::DataLineCount(*f), 1);
    EXPECT_STREQ(A::DataLine(*f, 0), "#include\"x.h\"\n");
    EXPECT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "T"), 0);  // after the 255
}

TEST(OtherSetFile, SectionsAreFoundByTagAndTakenOut)
{
    TempDir dir;
    WriteFile(dir / "a.h", kTwoSections);
    WriteFile(dir / "b.h", kExample);
    const std::string a = dir / "a.h", b = dir / "b.h";
    auto f = NewFile();
    // A tag only has to begin the line: "MONSTER" takes MONSTER_ID.
    ASSERT_EQ(f->LoadResIDBySectionName(a.c_str(), "MONSTER"), 1);
    EXPECT_EQ(f->GetIDNumByIDName("IDM_TROLL"), 0x201u);
    EXPECT_EQ(f->LoadResIDBySectionName(a.c_str(), "MONSTER_ID"), 0);  // its lines are gone
    ASSERT_EQ(f->LoadResIDBySectionName(a.c_str(), "NPC_ID"), 1);
    EXPECT_EQ(f->GetIDNumByIDName("IDN_KING"), 0x302u);
    EXPECT_EQ(f->LoadResIDBySectionName(a.c_str(), "NONE"), 0);
    // A second file keeps the records of the first.
    ASSERT_EQ(f->LoadResIDBySectionName(b.c_str(), "ITEM_ID"), 1);
    EXPECT_EQ(A::IDCount(*f), 8);
    EXPECT_EQ(f->GetIDNumByIDName("IDM_ORC=0x0200"), 0x200u);
    EXPECT_EQ(f->GetIDNumByIDName("IDI_BOW"), 258u);
    EXPECT_EQ(A::LoadCount(*f), 2);
    // A missing file or section fails and the next call reads afresh.
    EXPECT_EQ(f->LoadResIDBySectionName((dir / "none.h").c_str(), "X"), 0);
    EXPECT_EQ(f->LoadResIDBySectionName(nullptr, "X"), 0);
    EXPECT_EQ(f->LoadResIDBySectionName(b.c_str(), nullptr), 0);
    EXPECT_EQ(A::IDCount(*f), 8);
}

class OtherSetFileInCwd : public InTempDir {};

TEST_F(OtherSetFileInCwd, RelativeNamesAreInTheCurrentDirectory)
{
    WriteFile(m_dir / "ids.h", kExample);
    auto f = NewFile();
    EXPECT_EQ(f->LoadResIDBySectionName("ids.h", "ITEM_ID"), 1);
    EXPECT_STREQ(A::PathBuffer(*f), (m_dir.Internal() + "ids.h").c_str());
    f->SaveDataOfFile("out.h");
    EXPECT_EQ(ReadFile(m_dir / "out.h"), TextModeBytes("#pragma once\n\n\nenum ITEM_ID\n{\n\tIDI_SWORD=0x0100,\t\t//sword\n\n\n\t"
                                         "IDI_AXE,\t\t//axe\n\n\n\tIDI_BOW\t\t//bow\n\n};\n\n"));
}

TEST(OtherSetFile, WritesTheExactForm)
{
    TempDir dir;
    // Without a comment on the last entry the written form is the classic one.
    WriteFile(dir / "ids.h",
              "// ids\n#pragma once\n\nenum ITEM_ID\n{\n\tIDI_SWORD = 0x0100, // sword\n\tIDI_AXE, // axe\n"
              "\tIDI_BOW\n};\n");
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "ids.h").c_str(), "ITEM_ID"), 1);
    f->SaveDataOfFile((dir / "out.h").c_str());
    EXPECT_EQ(ReadFile(dir / "out.h"), TextModeBytes(
              "#pragma once\n\n\n"
              "enum ITEM_ID\n{\n\t"
              "IDI_SWORD=0x0100,\t\t//sword\n\n\n\t"
              "IDI_AXE,\t\t//axe\n\n\n\t"
              "IDI_BOW\n\n};\n\n"));

    // The last entry's comment is kept; an entry without comment ends at once;
    // lines outside the loaded sections are written after their rules.
    WriteFile(dir / "two.h", std::string(kTwoSections) + "#include \"x.h\"\n");
    auto g = NewFile();
    ASSERT_EQ(g->LoadResIDBySectionName((dir / "two.h").c_str(), "NPC_ID"), 1);
    g->Insertlist(1, 0, "IDN_NEW", "");
    g->SaveDataOfFile((dir / "two_out.h").c_str());
    EXPECT_EQ(ReadFile(dir / "two_out.h"), TextModeBytes(
              "#pragma once\n\n\n"
              "enum MONSTER_ID\n\n\n"
              "{\n\n\t"
              "IDM_ORC=0x0200,//orc\n\n\t"
              "IDM_TROLL,//troll\n\n\t"
              "};\n\n\t"
              "#include\"x.h\"\n\n\t"
              "enum NPC_ID\n{\n\t"
              "IDN_SMITH=0x0300,\t\t//smith\n\n\n\t"
              "IDN_NEW,\n\n\n\t"
              "IDN_GUARD,\t\t//guard\n\n\n\t"
              "IDN_KING\t\t//king\n\n};\n\n"));
}

TEST(OtherSetFile, WrittenFilesReadBackAndCompile)
{
    TempDir dir;
    WriteFile(dir / "two.h", kTwoSections);
    WriteFile(dir / "ids.h", kExample);
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "two.h").c_str(), "NPC_ID"), 1);
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "two.h").c_str(), "MONSTER_ID"), 1);
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "ids.h").c_str(), "ITEM_ID"), 1);
    f->SaveDataOfFile((dir / "all.h").c_str());

    auto g = NewFile();
    const std::string all = dir / "all.h";
    ASSERT_EQ(g->LoadResIDBySectionName(all.c_str(), "NPC_ID"), 1);
    ASSERT_EQ(g->LoadResIDBySectionName(all.c_str(), "MONSTER_ID"), 1);
    ASSERT_EQ(g->LoadResIDBySectionName(all.c_str(), "ITEM_ID"), 1);
    EXPECT_EQ(Records(*g), Records(*f)) << Show(Records(*g)) << "\n" << Show(Records(*f));

    // The compiler gives every name the number the reader gives it.
    std::vector<std::string> names;
    std::string want;
    for (const Rec& r : Records(*g)) {
        names.push_back(r.name.substr(0, r.name.find('=')));
        want += std::to_string(g->GetIDNumByIDName(r.name.c_str())) + "\n";
    }
    if (CompilerRuns()) {
        EXPECT_EQ(CompileAndPrint(dir, all, names), want);
    }
}

TEST(OtherSetFile, InsertAndDeleteCountWithinTheSection)
{
    TempDir dir;
    WriteFile(dir / "two.h", kTwoSections);
    const std::string out = dir / "out.h";
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "two.h").c_str(), "MONSTER_ID"), 1);
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "two.h").c_str(), "NPC_ID"), 1);

    f->Insertlist(1, 1, "IDN_BAKER", "baker");  // after IDN_SMITH
    f->Insertlist(4, 1, "IDN_LAST", "");        // appended to NPC_ID
    f->Insertlist(0, 0, "IDM_GOBLIN", "gob");   // new first monster takes the start number
    f->DelList(2, 0);                           // IDM_TROLL
    f->DelList(0, 1);                           // IDN_SMITH; IDN_BAKER takes the start number
    // Ignored: positions and sections outside the tables.
    f->Insertlist(9, 1, "X", "");
    f->Insertlist(-1, 0, "X", "");
    f->Insertlist(0, 2, "X", "");
    f->DelList(4, 1);
    f->DelList(0, -1);
    std::vector<Rec> want = {
        {"IDM_GOBLIN=0x0200", "gob", 0x200}, {"IDM_ORC", "orc\n", 0x201},
        {"IDN_BAKER=0x0300", "baker", 0x300}, {"IDN_GUARD", "guard\n", 0x301},
        {"IDN_KING", "king\n", 0x302},        {"IDN_LAST", "", 0x303},
    };
    EXPECT_EQ(Records(*f), want) << Show(Records(*f));
    EXPECT_EQ(f->GetIDNumByIDName("IDN_LAST"), 0x303u);

    f->SaveDataOfFile(out.c_str());
    auto g = NewFile();
    ASSERT_EQ(g->LoadResIDBySectionName(out.c_str(), "MONSTER_ID"), 1);
    ASSERT_EQ(g->LoadResIDBySectionName(out.c_str(), "NPC_ID"), 1);
    // Inserted comments read back with their line feed.
    want[0].comment = "gob\n";
    want[2].comment = "baker\n";
    EXPECT_EQ(Records(*g), want) << Show(Records(*g));
    std::vector<std::string> names = {"IDM_GOBLIN", "IDM_ORC", "IDN_BAKER", "IDN_GUARD", "IDN_KING", "IDN_LAST"};
    if (CompilerRuns()) {
        EXPECT_EQ(CompileAndPrint(dir, out, names), "512\n513\n768\n769\n770\n771\n");
    }
}

TEST(OtherSetFile, EmptiedSectionsStayValid)
{
    TempDir dir;
    WriteFile(dir / "d.h", "enum S\n{\nIDS_A = 0x0010, // a\n};\nenum E\n{\n};\n");
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), 1);
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "E"), 1);  // no entries
    f->DelList(0, 0);
    EXPECT_EQ(A::IDCount(*f), 0);
    // Cut at the line break; the first entry of a section that never had a
    // start number starts it at 0.
    f->Insertlist(0, 1, "IDE_ONE\r\nmore", "one\nline two");
    f->SaveDataOfFile((dir / "out.h").c_str());
    EXPECT_EQ(ReadFile(dir / "out.h"), TextModeBytes("enum S\n{\n\t};\n\nenum E\n{\n\tIDE_ONE=0x0000\t\t//one\n\n};\n\n"));
    if (CompilerRuns()) {
        EXPECT_EQ(CompileAndPrint(dir, dir / "out.h", {"IDE_ONE"}), "0\n");
    }

    // Names and comments are kept to 99 characters, without tabs and spaces.
    f->Insertlist(1, 1, (" \t" + std::string(150, 'N')).c_str(), "");
    f->Insertlist(2, 1, "IDE_C", ("a b\t" + std::string(150, 'c')).c_str());
    ASSERT_EQ(A::IDCount(*f), 3);
    EXPECT_EQ(std::string(A::Record(*f, 1).szIDName), std::string(99, 'N'));
    EXPECT_EQ(std::string(A::Record(*f, 2).szIDComment), "ab" + std::string(97, 'c'));
    EXPECT_EQ(A::Record(*f, 2).dwIDNum, 2u);
}

// Every edit either gives a file that reads back to the same records, or is
// ignored: lines within 127 bytes, names the reader ends where they end, no
// line taken for a comment, a section's end or beginning, or the file's end.
TEST(OtherSetFile, EditsThatWouldNotReadBackAreIgnored)
{
    const std::string n60(60, 'N');
    const std::string long2 = "\tIDI_B" + std::string(115, 'b') + ",\n";  // 122 bytes read
    struct Case {
        const char* what;
        std::string entries;  // of section S, between "{" and "};"
        bool del;             // DelList(pos, 0) rather than Insertlist(pos, 0, name, comment)
        int pos;
        std::string name, comment;
        bool applied;
    } cases[] = {
        {"a line of 127 bytes", "IDI_A=0x0100,//a\nIDI_Z,//z\n", false, 1, n60, std::string(63, 'c'), true},
        {"a line of 128 bytes", "IDI_A=0x0100,//a\nIDI_Z,//z\n", false, 1, n60, std::string(64, 'c'), false},
        {"first with its start number, 127", "IDI_A=0x0100,//a\n", false, 0, std::string(53, 'N'), std::string(63, 'c'), true},
        {"first with its start number, 128", "IDI_A=0x0100,//a\n", false, 0, std::string(54, 'N'), std::string(63, 'c'), false},
        {"appended without its ',', 127", "IDI_A=0x0100,//a\n", false, 1, n60, std::string(64, 'c'), true},
        {"appended after a last line that cannot take a ','", "IDI_A=0x0001,//a\nIDI_B" + std::string(121, 'b') + "\n",
         false, 2, "IDI_C", "", false},
        {"a ',' in the name", "IDI_A=0x0100,//a\n", false, 1, "IDI,X", "x", false},
        {"a '//' in the name", "IDI_A=0x0100,//a\n", false, 1, "IDI//X", "x", false},
        {"a name read as a comment line", "IDI_A=0x0100,//a\n", false, 1, "I/X", "x", false},
        {"an empty name with a comment", "IDI_A=0x0100,//a\n", false, 1, "", "x", false},
        {"a name read as the section's end", "IDI_A=0x0100,//a\n", false, 1, "};X", "", false},
        {"a name read as a section's beginning", "IDI_A=0x0100,//a\n", false, 1, "enumT", "", false},
        {"a byte 255 in the comment", "IDI_A=0x0100,//a\n", false, 1, "IDI_X", "x\xffy", false},
        {"a name with blanks", "IDI_A=0x0100,//a\n", false, 1, "IDI X", "the x", true},
        {"the next entry cannot take the start number", "IDI_A=0x0001,//a\n" + long2 + "IDI_C,//c\n", true, 0, "", "",
         false},
        {"the next entry takes the start number", "IDI_A=0x0001,//a\n" + long2.substr(0, 110) + ",\nIDI_C,//c\n", true,
         0, "", "", true},
        {"the last entry goes", "IDI_A=0x0001,//a\nIDI_B,//b\n", true, 1, "", "", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "d.h", "#pragma once\nenum S\n{\n" + c.entries + "};\nenum T\n{\nIDT=0x0200,\n};\n");
        auto f = NewFile();
        ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), 1) << c.what;
        ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "T"), 1) << c.what;
        const std::vector<Rec> before = Records(*f);
        if (c.del) {
            f->DelList(c.pos, 0);
        } else {
            f->Insertlist(c.pos, 0, c.name.c_str(), c.comment.c_str());
        }
        const std::vector<Rec> after = Records(*f);
        EXPECT_EQ(after != before, c.applied) << c.what << ": " << Show(after);

        f->SaveDataOfFile((dir / "out.h").c_str());
        auto g = NewFile();
        EXPECT_EQ(g->LoadResIDBySectionName((dir / "out.h").c_str(), "T"), 1) << c.what << "\n" << ReadFile(dir / "out.h");
        EXPECT_EQ(g->LoadResIDBySectionName((dir / "out.h").c_str(), "S"), 1) << c.what << "\n" << ReadFile(dir / "out.h");
        // Read back in the other order, T's records come first.
        std::vector<Rec> want = AsReadBack(after);
        std::rotate(want.begin(), want.end() - 1, want.end());
        EXPECT_EQ(Records(*g), want) << c.what << "\n" << Show(Records(*g)) << "\n" << Show(want);
        EXPECT_EQ(g->GetIDNumByIDName("IDT=0x0200"), 0x200u) << c.what;
    }
}

// A section keeps its start number when its last entry goes and another
// comes; a new first entry with a number of its own starts the section there.
TEST(OtherSetFile, StartNumbersSurviveEdits)
{
    struct Case {
        const char* what;
        std::string entries;
        std::vector<std::pair<int, const char*>> edits;  // DelList(pos) for a null name, else Insertlist(pos, name)
        std::vector<Rec> want;
    } cases[] = {
        {"the only entry deleted, another inserted", "IDS_A = 0x0040, // a\n", {{0, nullptr}, {0, "IDS_B"}},
         {{"IDS_B=0x0040", "", 0x40}}},
        {"an odd start kept as written", "IDS_A = 0x040, // a\n", {{0, nullptr}, {0, "IDS_B"}, {1, "IDS_C"}},
         {{"IDS_B=0x040", "", 0xFFFF}, {"IDS_C", "", 0x10000}}},
        {"a section loaded empty starts at 0", "", {{0, "IDS_B"}, {1, "IDS_C"}}, {{"IDS_B=0x0000", "", 0}, {"IDS_C", "", 1}}},
        {"a first entry with its own number", "IDS_A = 0x0040, // a\nIDS_Z, // z\n", {{0, "IDS_N=0x0100"}},
         {{"IDS_N=0x0100", "", 0x100}, {"IDS_A", "a\n", 0x101}, {"IDS_Z", "z\n", 0x102}}},
        {"a start without '=' given as a number", "X0x0002, // two\n", {{0, "IDS_N"}},
         {{"IDS_N=0x0002", "", 2}, {"X0x0002", "two\n", 3}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "d.h", "enum S\n{\n" + c.entries + "};\n");
        auto f = NewFile();
        ASSERT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), 1) << c.what;
        for (const auto& e : c.edits) {
            if (e.second) {
                f->Insertlist(e.first, 0, e.second, "");
            } else {
                f->DelList(e.first, 0);
            }
        }
        EXPECT_EQ(Records(*f), c.want) << c.what << ": " << Show(Records(*f));
        f->SaveDataOfFile((dir / "out.h").c_str());
        auto g = NewFile();
        ASSERT_EQ(g->LoadResIDBySectionName((dir / "out.h").c_str(), "S"), 1) << c.what;
        EXPECT_EQ(Records(*g), c.want) << c.what << ": " << Show(Records(*g));
    }
}

// A load that fails, whatever the reason, leaves the object as it was: the
// held lines of the earlier file above all, which the next save writes.
TEST(OtherSetFile, FailedLoadsLeaveTheObjectAsItWas)
{
    TempDir dir;
    const std::string two = dir / "two.h";
    WriteFile(two, std::string(kTwoSections) + "#include \"x.h\"\n");
    std::string manyLines = "enum S\n{\n";
    for (int i = 0; i < 1030; ++i) manyLines += "\n";
    struct Case {
        const char* what;
        std::string text;  // empty: no file
    } cases[] = {
        {"a line over 127 bytes", "#pragma once\nenum S\n{\n" + std::string(130, 'A') + ",\n};\n"},
        {"over 1024 lines", manyLines + "};\n"},
        {"no such section", "#pragma once\nenum T\n{\nIDT=0x0001,\n};\n"},
        {"a section without its end", "enum S\n{\nIDS=0x0001,\n"},
        {"no file", ""},
    };
    for (const Case& c : cases) {
        auto f = NewFile();
        ASSERT_EQ(f->LoadResIDBySectionName(two.c_str(), "NPC_ID"), 1);
        f->SaveDataOfFile((dir / "before.h").c_str());
        const std::string other = dir / "other.h";
        std::remove(other.c_str());
        if (!c.text.empty()) WriteFile(other, c.text);
        EXPECT_EQ(f->LoadResIDBySectionName(other.c_str(), "S"), 0) << c.what;
        f->SaveDataOfFile((dir / "after.h").c_str());
        EXPECT_EQ(ReadFile(dir / "after.h"), ReadFile(dir / "before.h")) << c.what;
        // The earlier file's lines are still there to load from.
        EXPECT_EQ(f->LoadResIDBySectionName(two.c_str(), "MONSTER_ID"), 1) << c.what;
        EXPECT_EQ(A::IDCount(*f), 5) << c.what;
    }
}

TEST(OtherSetFile, NamesAreCheckedForRepeats)
{
    TempDir dir;
    WriteFile(dir / "ids.h", kExample);
    auto f = NewFile();
    EXPECT_EQ(f->bIsRepeated("IDI_AXE"), 1);
    EXPECT_EQ(f->bIsRepeated(""), 0);  // unused records have an empty name
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "ids.h").c_str(), "ITEM_ID"), 1);
    EXPECT_EQ(f->bIsRepeated("IDI_AXE"), 0);
    EXPECT_EQ(f->bIsRepeated("IDI_SWORD"), 1);
}

TEST(OtherSetFile, PrivateTextTests)
{
    auto f = NewFile();
    struct Hex {
        const char* text;
        unsigned int want;
    } hex[] = {{"", 0}, {"0100", 256}, {"fF", 255}, {"100", 0xFFFFFFFFu}, {"0g", 0xFFFFFFFFu}, {"FFFFFFFF", 0xFFFFFFFFu}};
    for (const Hex& h : hex) {
        std::string s = h.text;
        EXPECT_EQ(A::TransData(*f, &s[0]), h.want) << h.text;
    }
    struct Cmp {
        const char *a, *b;
        int want;
    } cmp[] = {{"enumX\n", "enumX", 0}, {"abc", "abc", 1}, {"ab", "abc", 1}, {"ab", "ab\xc3", -1}, {"abd", "abc", 100}};
    for (const Cmp& c : cmp) EXPECT_EQ(A::Streql(*f, c.a, c.b), c.want) << c.a << "/" << c.b;
    EXPECT_EQ(A::KeyChar(*f, "#include<x>"), 1);
    EXPECT_EQ(A::KeyChar(*f, "enumX"), 2);
    EXPECT_EQ(A::KeyChar(*f, "#pragmaonce"), 3);
    EXPECT_EQ(A::KeyChar(*f, "{"), 0);
}

TEST(OtherSetFile, CopiesOwnTheirPathBuffer)
{
    TempDir dir;
    WriteFile(dir / "ids.h", kExample);
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "ids.h").c_str(), "ITEM_ID"), 1);
    auto g = std::make_unique<COtherSetFile>(*f);
    auto h = NewFile();
    *h = *f;
    EXPECT_NE(A::PathBuffer(*g), A::PathBuffer(*f));
    EXPECT_NE(A::PathBuffer(*h), A::PathBuffer(*f));
    EXPECT_STREQ(A::PathBuffer(*g), A::PathBuffer(*f));
    f.reset();
    EXPECT_EQ(g->GetIDNumByIDName("IDI_AXE"), 257u);
    EXPECT_EQ(h->GetIDNumByIDName("IDI_BOW"), 258u);
    g->SaveDataOfFile((dir / "g.h").c_str());
    EXPECT_FALSE(ReadFile(dir / "g.h").empty());
}

TEST(OtherSetFile, TablesAreNeverOverrun)
{
    TempDir dir;
    const std::string ok = dir / "ok.h";
    WriteFile(ok, kExample);
    auto section = [](const std::string& name, int n, const char* start = "0x0001") {
        std::string s = "enum " + name + "\n{\n";
        for (int i = 0; i < n; ++i) s += "ID_" + name + "_" + std::to_string(i) + (i ? "" : std::string("=") + start) + ",\n";
        return s + "};\n";
    };
    struct Case {
        const char* what;
        std::string text;
        int want;
    } cases[] = {
        {"line of 127 bytes", "enum S\n{\n" + std::string(125, 'A') + ",\n};\n", 1},
        {"line of 128 bytes", "enum S\n{\n" + std::string(126, 'A') + ",\n};\n", 0},
        {"long last line without line feed", "enum S\n{\nA=0x0001,\n};\n" + std::string(500, 'x'), 1},
        {"1024 lines", section("S", 1021), 1},
        {"1025 lines", section("S", 1022), 0},
        {"no closing line", "enum S\n{\nA=0x0001,\n", 0},
        {"tag only", "enum S\n};\n", 1},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "d.h", c.text);
        auto f = NewFile();
        EXPECT_EQ(f->LoadResIDBySectionName((dir / "d.h").c_str(), "S"), c.want) << c.what;
        // Usable after a refusal.
        EXPECT_EQ(f->LoadResIDBySectionName(ok.c_str(), "ITEM_ID"), 1) << c.what;
        EXPECT_EQ(f->GetIDNumByIDName("IDI_BOW"), 258u) << c.what;
    }

    // More than 1024 records over two files: the section that does not fit is
    // refused whole.
    WriteFile(dir / "big.h", section("S", 1000));
    WriteFile(dir / "more.h", section("T", 25) + section("U", 24));
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "big.h").c_str(), "S"), 1);
    EXPECT_EQ(f->LoadResIDBySectionName((dir / "more.h").c_str(), "T"), 0);
    EXPECT_EQ(f->LoadResIDBySectionName((dir / "more.h").c_str(), "U"), 1);
    EXPECT_EQ(A::IDCount(*f), 1024);
    f->Insertlist(0, 0, "FULL", "");  // no room: ignored
    EXPECT_EQ(A::IDCount(*f), 1024);
    EXPECT_EQ(f->GetIDNumByIDName("ID_U_23"), 24u);

    // 63 sections fit the boundary table; the 64th is refused.
    std::string many;
    for (int i = 0; i < 64; ++i) many += section("M" + std::to_string(i) + "_", 1);
    WriteFile(dir / "many.h", many);
    auto m = NewFile();
    for (int i = 0; i < 63; ++i) ASSERT_EQ(m->LoadResIDBySectionName((dir / "many.h").c_str(), ("M" + std::to_string(i) + "_").c_str()), 1) << i;
    EXPECT_EQ(m->LoadResIDBySectionName((dir / "many.h").c_str(), "M63_"), 0);
    EXPECT_EQ(A::BoundCount(*m), 127);
    EXPECT_EQ(A::Bound(*m, 127), 63);

    // Tags and paths beyond their fields are refused.
    EXPECT_EQ(m->LoadResIDBySectionName((dir / "many.h").c_str(), std::string(124, 'T').c_str()), 0);
    EXPECT_EQ(m->LoadResIDBySectionName(("/" + std::string(130, 'p') + "/x.h").c_str(), "S"), 0);
}

TEST(OtherSetFile, SavesOnlyAWholeText)
{
    TempDir dir;
    const std::string out = dir / "out.h";
    WriteFile(out, "old content\n");
    std::string big = "enum S\n{\n";
    for (int i = 0; i < 500; ++i) big += "ID_NUMBER_" + std::to_string(i) + (i ? "" : "=0x0001") + ",//comment\n";
    WriteFile(dir / "big.h", big + "};\n");
    auto f = NewFile();
    ASSERT_EQ(f->LoadResIDBySectionName((dir / "big.h").c_str(), "S"), 1);
    f->SaveDataOfFile(out.c_str());  // over 10,239 characters: nothing written
    EXPECT_EQ(ReadFile(out), "old content\n");
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"big.h", "out.h"}));
    f->SaveDataOfFile((dir / "no/such/dir.h").c_str());  // cannot be created
    EXPECT_FALSE(FileExists(dir / "no"));

    // A text that would be over 1024 lines would not load: nothing written.
    std::string tall = "enum T\n{\n";
    for (int i = 0; i < 400; ++i) tall += "A" + std::to_string(i) + (i ? "" : "=0x0001") + ",\n";
    WriteFile(dir / "tall.h", tall + "};\n");
    auto t = NewFile();
    ASSERT_EQ(t->LoadResIDBySectionName((dir / "tall.h").c_str(), "T"), 1);
    t->SaveDataOfFile(out.c_str());
    EXPECT_EQ(ReadFile(out), "old content\n");
}

// A definition file that is a pipe no one writes, or a link to an endless
// device, is refused at once instead of waited for or read for ever.
TEST(OtherSetFile, APipeOrDeviceInTheFilesPlaceIsRefusedAtOnce)
{
    TempDir dir;
    VANT_SKIP_UNLESS(MakeFifo(dir / "pipe.h"));
    VANT_SKIP_UNLESS(MakeDeviceLink(dir / "zero.h"));
    for (const char* name : {"pipe.h", "zero.h"}) {
        auto f = NewFile();
        EXPECT_EQ(f->LoadResIDBySectionName((dir / name).c_str(), "ITEM_ID"), 0) << name;
    }
}
