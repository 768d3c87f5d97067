// ScriptReader: the line format read and written, parameter cutting, look-ups,
// the file table and its folder, one name for one file, limits, copies.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/VantTestSupport.h"
#include "textdefs/VantTextDefs.h"

using namespace vant_test;

namespace {

// One line per function, statement and parameter list, to compare trees.
std::string Dump(_Npc_Script* npc)
{
    // A missing NPC prints a marker of its own, because an NPC without functions gives the empty
    // string, and the tests must tell these two apart.
    if (!npc) return "(no npc)";
    std::string out;
    for (auto* f = npc->FunctionList.Begin(); f; f = f->pNext) {
        out += "F[" + std::string(f->data.szName) + "]";
        // A null head means that the list was never set up, which is not the same as a list that
        // is ready but holds nothing. For a function this is the state after a Flag line with no
        // Statement line behind it.
        if (!f->data.StatementList.m_pHead) out += " nostatements";
        out += "\n";
        for (auto* s = f->data.StatementList.Begin(); s; s = s->pNext) {
            out += "  S[" + std::string(s->data.szStatement) + "]";
            // The same distinction for parameters: "unset" stands for a statement that got no
            // Param line, while "Param<>" sets the list up and leaves it empty, so nothing is
            // added to the statement's line.
            if (!s->data.ParamList.m_pHead) {
                out += " unset\n";
                continue;
            }
            for (auto* p = s->data.ParamList.Begin(); p; p = p->pNext) out += " P[" + std::string(p->data.szParam) + "]";
            out += "\n";
        }
    }
    return out;
}

// Reads the text through a real file into a new reader and returns the tree as text. Folder and
// reader are gone when it returns, so a case cannot influence the next one, and the caller holds
// no pointer into the reader.
std::string Load(const std::string& text)
{
    TempDir dir;
    WriteFile(dir / "npc.txt", text);
    ScriptReader r;
    EXPECT_EQ(r.LoadOneNpcFile((dir / "npc.txt").c_str(), "npc", 1), 1);
    return Dump(r.GetNpcPointer("npc"));
}

// This is the exact form the writer produces, not just readable input: a statement without
// parameters still has its "Param<>", and two empty lines stand between functions but not after
// the last. The write tests compare saved files with this text, so a change here must match the
// writer.
const char* kExample =
    "Flag<OnTalk>\n"
    "Statement<Say>\n"
    "Param<Hello,1>\n"
    "Statement<Close>\n"
    "Param<>\n"
    "\n"
    "\n"
    "Flag<OnLeave>\n"
    "Statement<Wait>\n"
    "Param<5>\n";

// Provides the folder Local/Script, which the reader uses when LoadAllScriptFile gets an empty
// text and when SaveAll has no listed folder to go by.
class ScriptFolder : public InTempDir {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp for the test framework, so the base part has to be
        // called by hand, before m_dir is used.
        InTempDir::SetUp();
        ASSERT_TRUE(std::filesystem::create_directories(m_dir / "Local/Script"));
    }
    std::string Script(const std::string& name) const { return m_dir / ("Local/Script/" + name); }
};

}  // namespace

TEST(ScriptReader, ReadsOnlyTheTaggedLines)
{
    // Markers count only at the start of a line, so the indented Flag opens no function and Say
    // stays with OnTalk. Text behind '>' is dropped, and the comment and the unknown tag leave no
    // trace. Close gets a ready, empty list from "Param<>", while Empty never sees a statement.
    EXPECT_EQ(Load("; comment\n"
                   "Flag<OnTalk>\n"
                   "\n"
                   "   Flag<Indented>\n"
                   "Statement<Say>trailing\n"
                   "Other<x>\n"
                   "Param<Hello,1>\n"
                   "Statement<Close>\n"
                   "Param<>\n"
                   "Flag<Empty>\n"),
              "F[OnTalk]\n  S[Say] P[Hello] P[1]\n  S[Close]\nF[Empty] nostatements\n");
}

TEST(ScriptReader, LineRules)
{
    // The text starts one character after the marker, whatever that character is, and runs to '>':
    // "FlagXA>" skips "Flag" and "X" and leaves "A". Without a '>' the line feed belongs to the
    // text. The longest line is 127 bytes with its line feed: 5 for "Flag<", 120 letters, then '>'
    // and the line feed. A Param line goes to the statement read last even when a new function has
    // begun, which is why B receives 2 after Flag<C>.
    struct Case {
        const char* what;
        std::string text, want;
    } cases[] = {
        {"the example", kExample, "F[OnTalk]\n  S[Say] P[Hello] P[1]\n  S[Close]\nF[OnLeave]\n  S[Wait] P[5]\n"},
        {"CR LF reads as LF", "Flag<A>\r\nStatement<B>\r\nParam<c,d>\r\n", "F[A]\n  S[B] P[c] P[d]\n"},
        {"a text without '>' keeps its line feed", "Flag<A\nStatement<B\nParam<c,d\n",
         "F[A\n]\n  S[B\n] P[c] P[d\n]\n"},
        {"a text without '>' before CR LF ends with a line feed", "Flag<A\r\nStatement<B\r\nParam<c,d\r\n",
         "F[A\n]\n  S[B\n] P[c] P[d\n]\n"},
        {"a zero byte cuts a text without '>' before its line feed",
         std::string("Flag<A") + '\0' + "B\r\nStatement<C" + '\0' + "\n", "F[A]\n  S[C] unset\n"},
        {"a zero byte right after the marker", std::string("Flag") + '\0' + "<A>\n", "F[] nostatements\n"},
        {"the '<' is not looked at", "FlagXA>\nStatement_B>\nParam:c>\n", "F[A]\n  S[B] P[c]\n"},
        {"markers alone", "Flag\nStatement\nParam\n", "F[]\n  S[]\n"},
        {"last line without line feed", "Flag<A>\nStatement<B>", "F[A] nostatements\n"},
        {"byte 255 ends the file", std::string("Flag<A>\n\xff") + "Flag<B>\n", "F[A] nostatements\n"},
        {"two parameter lines, one statement", "Flag<A>\nStatement<B>\nParam<1,2>\nParam<3>\n",
         "F[A]\n  S[B] P[1] P[2] P[3]\n"},
        {"parameters after a function line go to the statement read last",
         "Flag<A>\nStatement<B>\nParam<1>\nFlag<C>\nParam<2>\nStatement<D>\n",
         "F[A]\n  S[B] P[1] P[2]\nF[C]\n  S[D] unset\n"},
        {"statement and parameters before any function are ignored", "Param<0>\nStatement<X>\nParam<1>\nFlag<A>\n",
         "F[A] nostatements\n"},
        {"a zero byte ends the line's text", std::string("Flag<A") + '\0' + "B>\n", "F[A] nostatements\n"},
        {"line of 127 bytes", "Flag<" + std::string(120, 'n') + ">\n", "F[" + std::string(120, 'n') + "] nostatements\n"},
        {"long line without line feed at the end", "Flag<A>\n" + std::string(300, 'x'), "F[A] nostatements\n"},
        {"an empty file", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.text), c.want) << c.what;
}

TEST(ScriptReader, CutsParameters)
{
    // The expected text begins with one blank because the loop below puts "F[A]", a line feed and
    // the other blank in front of it. A comma closes a parameter, and what follows the last comma
    // counts only if it is not empty: "a,,b" gives three parameters, "a,b," gives two and ","
    // gives one empty one.
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {"Param<>", " S[B]\n"},        // ready but empty
        {"Param<a,,b>", " S[B] P[a] P[] P[b]\n"},
        {"Param<a,b,>", " S[B] P[a] P[b]\n"},  // no empty parameter after a trailing comma
        {"Param<,a>", " S[B] P[] P[a]\n"},
        {"Param<,>", " S[B] P[]\n"},
        {"Param<a,,>", " S[B] P[a] P[]\n"},
        {"Param<x y, z>", " S[B] P[x y] P[ z]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(std::string("Flag<A>\nStatement<B>\n") + c.line + "\n"), std::string("F[A]\n ") + c.want) << c.line;
    }
    // More parameters than a fixed table of 64 would hold.
    std::string many = "Param<";
    std::string want = "F[A]\n  S[B]";
    // The comma operator makes both additions part of the loop body. Each of the 100 commas closes
    // one empty parameter and nothing follows the last, so 100 are expected, not 101. The line is
    // 108 bytes long and still fits the limit of 127.
    for (int i = 0; i < 100; ++i) many += ",", want += " P[]";
    EXPECT_EQ(Load("Flag<A>\nStatement<B>\n" + many + ">\n"), want + "\n");
}

TEST(ScriptReader, WritesTheExactFormAndReadsItBack)
{
    TempDir dir;
    WriteFile(dir / "Guard.txt", kExample);
    ScriptReader r;
    ASSERT_EQ(r.LoadScriptFile((dir / "Guard.txt").c_str(), 3), 1);
    // The file is overwritten first, so that finding the example in it afterwards proves that the
    // save wrote it.
    WriteFile(dir / "Guard.txt", "old");
    ASSERT_EQ(r.SaveNpcScript((dir / "Guard.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "Guard.txt"), TextModeBytes(kExample));
    // The folder must hold nothing but the script, so a save may not leave a helper file behind.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"Guard.txt"});

    // Texts that need care read back the same: line feeds, empty parameters.
    // Parameter lines that do not fit one written line, or that end with
    // their line feed, are written on further parameter lines.
    const std::string p100 = "Param<" + std::string(50, 'p') + "," + std::string(49, 'q') + ">\n";
    // Statement F collects five parameters from three lines, far more than 127 bytes can hold, so
    // the writer has to split them again. The line with 118 letters is exactly full: 6 for
    // "Param<", 118, a comma, '>' and the line feed make 127. "Param<c," without '>' gives two
    // parameters, "c" and a lone line feed.
    const std::string tricky =
        "Flag<A\nStatement<B\nParam<c,\nStatement<D>\nParam<,>\nStatement<E>\nParam<x,,>\nFlag<Empty>\n"
        "Flag<Long>\nStatement<F>\n" + p100 + p100 + "Param<" + std::string(118, 'r') + ",>\n"
        "Statement<G>\nParam<a\nParam<b>\n";
    WriteFile(dir / "t.txt", tricky);
    // One reader loads and saves, a second one loads the result. Comparing their trees rather than
    // the files allows the writer to divide parameter lines differently from the input.
    ScriptReader a;
    ASSERT_EQ(a.LoadScriptFile((dir / "t.txt").c_str(), 1), 1);
    const std::string first = Dump(a.GetNpcPointer("t.txt"));
    ASSERT_EQ(a.SaveNpcScript((dir / "t.txt").c_str()), 1);
    ScriptReader b;
    ASSERT_EQ(b.LoadScriptFile((dir / "t.txt").c_str(), 1), 1);
    EXPECT_EQ(Dump(b.GetNpcPointer("t.txt")), first) << ReadFile(dir / "t.txt");
    // Makes sure that the difficult case was really in the tree: a parameter that ends with its
    // line feed, followed by another one. The comparison above would also hold if both loads had
    // lost it.
    EXPECT_NE(first.find("S[G] P[a\n] P[b]"), std::string::npos) << first;
    // Walks the saved file line by line. The length next - at + 1 includes the line feed, as the
    // reader's limit does. The walk relies on the last line ending with a line feed too.
    for (size_t at = 0, next; at < ReadFile(dir / "t.txt").size(); at = next + 1) {
        next = ReadFile(dir / "t.txt").find('\n', at);
        EXPECT_LE(next - at + 1, 127u);
    }
}

TEST(ScriptReader, FailedLoadsKeepTheNpc)
{
    TempDir dir;
    ScriptReader r;
    // The result 0 reports the missing file, yet the NPC is created and stays in the reader. Its
    // id is cut to 16 bits, so 0x10007 is stored as 7.
    EXPECT_EQ(r.LoadOneNpcFile((dir / "none.txt").c_str(), "Ghost", 0x10007), 0);
    _Npc_Script* ghost = r.GetNpcPointer("Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->dwID, 7u);
    // No first element, but a head: the function list is set up and empty, not unset.
    EXPECT_EQ(ghost->FunctionList.Begin(), nullptr);
    EXPECT_NE(ghost->FunctionList.m_pHead, nullptr);

    // A line over 127 bytes fails the file and keeps nothing of it.
    WriteFile(dir / "long.txt", "Flag<A>\nStatement<B>\nFlag<" + std::string(122, 'n') + ">\n");
    // The third line has 5 + 122 + 2 = 129 bytes. The function A read before it is thrown away as
    // well, so the dump is empty, but it is not "(no npc)", because the NPC itself remains.
    EXPECT_EQ(r.LoadOneNpcFile((dir / "long.txt").c_str(), "Long", 1), 0);
    EXPECT_EQ(Dump(r.GetNpcPointer("Long")), "");
    EXPECT_EQ(r.LoadScriptFile("", 1), 0);
    EXPECT_EQ(r.LoadScriptFile(nullptr, 1), 0);
    // The reader goes on working.
    WriteFile(dir / "ok.txt", kExample);
    EXPECT_EQ(r.LoadScriptFile((dir / "ok.txt").c_str(), 2), 1);
    EXPECT_NE(r.GetFlagPointer(2, "OnLeave"), nullptr);
}

TEST(ScriptReader, FindsNpcsAndFunctions)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kExample);
    WriteFile(dir / "b.txt", "Flag<OnTalk>\nFlag<OnlyHere>\n");
    ScriptReader r;
    EXPECT_EQ(r.GetFlagPointer(5, "OnTalk"), nullptr);  // no NPC at all
    // The id 0x10005 is stored as 5, so both files end up under the same id, with a.txt in front
    // because it was loaded first.
    ASSERT_EQ(r.LoadScriptFile((dir / "a.txt").c_str(), 0x10005), 1);
    ASSERT_EQ(r.LoadScriptFile((dir / "b.txt").c_str(), 5), 1);
    // The look-up uses only the part behind the last separator, so a full path and the bare file
    // name lead to the same NPC.
    EXPECT_EQ(r.GetNpcPointer((dir / "a.txt").c_str()), r.GetNpcPointer("a.txt"));
    EXPECT_EQ(r.GetNpcPointer("A.TXT"), nullptr);  // exact names
    EXPECT_EQ(r.GetNpcPointer(""), nullptr);
    EXPECT_EQ(r.GetNpcPointer(nullptr), nullptr);

    _Function* talk = r.GetFlagPointer(5, "OnTalk");
    ASSERT_NE(talk, nullptr);
    // The addresses are compared to show that the look-up hands out the stored function and not a
    // copy. Other tests rename functions through this pointer and rely on it.
    EXPECT_EQ(talk, &r.GetNpcPointer("a.txt")->FunctionList.Begin()->data);
    // The id asked for is compared uncut, so 0x10005 does not match the stored 5.
    EXPECT_EQ(r.GetFlagPointer(0x10005, "OnTalk"), nullptr);  // the id is kept in 16 bits
    EXPECT_EQ(r.GetFlagPointer(5, "OnlyHere"), nullptr);      // only the first NPC of an id
    EXPECT_EQ(r.GetFlagPointer(5, ""), nullptr);
    EXPECT_EQ(r.GetFlagPointer(5, nullptr), nullptr);
}

TEST(ScriptReader, InsertsAndDeletesNpcs)
{
    TempDir dir;
    ScriptReader r;
    // The row is filled directly, as a host would do it. The 11 bytes are the ten characters and
    // the terminator.
    std::memcpy(r.m_szFileName[0], "Listed.txt", 11);
    r.m_nFileCount = 1;

    _Npc_Script listed;
    std::strcpy(listed.szName, "Listed.txt");
    // A name that stands in the file table is refused, even though no NPC of that name is held
    // yet.
    EXPECT_EQ(r.InsertNpcScript(listed), 0);

    _Npc_Script fresh;
    std::strcpy(fresh.szName, "Fresh");
    fresh.dwID = 9;
    fresh.FunctionList.Init();
    _Function fn;
    std::strcpy(fn.szName, "OnTalk");
    // The steps for building a list by hand: Init the list, take a new element, fill it through
    // ModifyElement, then link it with AddTail.
    auto* e = fresh.FunctionList.GetNewIter();
    *fresh.FunctionList.ModifyElement(e) = fn;
    fresh.FunctionList.AddTail(e);
    EXPECT_EQ(r.InsertNpcScript(fresh), 1);
    EXPECT_EQ(r.InsertNpcScript(fresh), 1);  // a second NPC of the same name
    ASSERT_NE(r.GetFlagPointer(9, "OnTalk"), nullptr);
    // Inserting does not add to the file table. That is why the second insert of the same name was
    // accepted: the check looks at the table and not at the NPCs already held.
    EXPECT_EQ(r.m_nFileCount, 1);

    // The path has no extension. Its last part finds the NPC "Fresh", and the file written gets
    // ".txt" added.
    const std::string path = dir / "Fresh";
    ASSERT_EQ(r.SaveNpcScript(path.c_str()), 1);
    // The function's statement list was never set up, so the function line is all that is written.
    EXPECT_EQ(ReadFile(path + ".txt"), TextModeBytes("Flag<OnTalk>\n"));

    // Deleting an NPC that is not listed leaves the table and deletes path.txt.
    EXPECT_EQ(r.DeleteNpcScript(path.c_str()), 1);
    EXPECT_FALSE(FileExists(path + ".txt"));
    EXPECT_EQ(r.m_nFileCount, 1);
    EXPECT_NE(r.GetNpcPointer("Fresh"), nullptr);  // the second one
    // The file went with the first delete, but the call still succeeds, because an NPC of that
    // name was left to remove. The result turns to 0 only when no such NPC remains.
    EXPECT_EQ(r.DeleteNpcScript(path.c_str()), 1);
    EXPECT_EQ(r.GetNpcPointer("Fresh"), nullptr);
    EXPECT_EQ(r.DeleteNpcScript(path.c_str()), 0);
    EXPECT_EQ(r.DeleteNpcScript(""), 0);

    // A removed NPC's element is reused by the next one.
    WriteFile(dir / "n.txt", kExample);
    EXPECT_EQ(r.LoadScriptFile((dir / "n.txt").c_str(), 4), 1);
    // Compared with a load into a new reader, so anything left over from the removed NPC in the
    // reused element would show.
    EXPECT_EQ(Dump(r.GetNpcPointer("n.txt")), Load(kExample));
}

TEST(ScriptReader, SavesOnlyWhatThereIs)
{
    TempDir dir;
    ScriptReader r;
    EXPECT_EQ(r.SaveNpcScript((dir / "none").c_str()), 0);
    EXPECT_EQ(r.LoadOneNpcFile((dir / "missing.txt").c_str(), "Empty", 1), 0);
    // An NPC without functions counts as saved, but no file is made for it, as the empty folder
    // below shows.
    EXPECT_EQ(r.SaveNpcScript((dir / "Empty").c_str()), 1);
    EXPECT_TRUE(ListDir(dir.Path()).empty());
    EXPECT_EQ(r.SaveAll(), 0);  // empty table

    // Over 10,239 characters nothing is written and the old file stays.
    std::string big;
    // Each line has 15 fixed characters and one to three digits: 600 * 15 + 10 + 180 + 1500 =
    // 10,690 characters. That is over the limit for a save, while each single line is short enough
    // to load.
    for (int i = 0; i < 600; ++i) big += "Flag<Function" + std::to_string(i) + ">\n";
    WriteFile(dir / "Big.txt", big);
    ASSERT_EQ(r.LoadScriptFile((dir / "Big.txt").c_str(), 2), 1);
    // The different content tells an untouched file from one that was written again.
    WriteFile(dir / "Big.txt", "old");
    EXPECT_EQ(r.SaveNpcScript((dir / "Big.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "Big.txt"), "old");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"Big.txt"});
}

TEST(ScriptReader, HostTextsAreReadWithinTheirFields)
{
    TempDir dir;
    ScriptReader r;
    _Npc_Script npc;
    // The whole field is filled, so a read that trusts a terminator would run past its end. The
    // reader keeps 63 characters, the most that the field holds with a terminator, and the look-up
    // below uses that length.
    std::memset(npc.szName, 'N', sizeof npc.szName);  // no terminator
    npc.FunctionList.Init();
    auto* e = npc.FunctionList.GetNewIter();
    _Function* fn = npc.FunctionList.ModifyElement(e);
    std::memset(fn->szName, 'f', sizeof fn->szName);
    npc.FunctionList.AddTail(e);
    ASSERT_EQ(r.InsertNpcScript(npc), 1);
    const std::string name(63, 'N');
    // This points into the reader's own copy. The change to the function name below therefore
    // affects what is saved, while the local npc plays no further part.
    _Npc_Script* held = r.GetNpcPointer(name.c_str());
    ASSERT_NE(held, nullptr);
    // A whole field of text is too long for a line: nothing is written.
    EXPECT_EQ(r.SaveNpcScript((dir / name).c_str()), 0);
    EXPECT_TRUE(ListDir(dir.Path()).empty());
    // Ends the name after 120 characters, the longest that fits a line: 5 + 120 + 2 = 127. The
    // same save that was refused before now succeeds.
    held->FunctionList.Begin()->data.szName[120] = 0;
    ASSERT_EQ(r.SaveNpcScript((dir / name).c_str()), 1);
    EXPECT_EQ(ReadFile(dir / (name + ".txt")), TextModeBytes("Flag<" + std::string(120, 'f') + ">\n"));
}

// Builds an NPC of one function, one statement and its parameters, as a host
// would, saves it over an old file and reloads it.
TEST(ScriptReader, WritesOnlyWhatReadsBack)
{
    const std::string n120(120, 'n');
    // The limits follow from 127 bytes a line. With '>' and a line feed, a function name may have
    // 120 characters (5 + 120 + 2), a statement 115 (10 + 115 + 2) and a parameter 119 (6 + 119 +
    // 2). A text that ends with its own line feed is written without '>' and gains one character
    // before it. The other refusals are texts the reader would change: '>' ends a text, ',' splits
    // it, a CR before a line feed is dropped and byte 255 ends the file.
    struct Case {
        const char* what;
        std::string function, statement;
        std::vector<std::string> params;
        bool written;
    } cases[] = {
        {"the longest texts", n120, std::string(115, 's'), {std::string(119, 'p'), "", std::string(119, 'q')}, true},
        {"texts ending with their line feed", std::string(121, 'n') + "\n", std::string(116, 's') + "\n",
         {std::string(120, 'p') + "\n", "x"}, true},
        {"a CR not before a line feed", "a\r", "b\r", {"c\r"}, true},
        {"no parameters", "OnTalk", "Close", {}, true},
        {"a function name of 121", n120 + "n", "s", {"p"}, false},
        {"a function name of 123 with its line feed", n120 + "nn\n", "s", {"p"}, false},
        {"a statement of 116", "f", std::string(116, 's'), {"p"}, false},
        {"a statement of 118 with its line feed", "f", std::string(117, 's') + "\n", {"p"}, false},
        {"a parameter of 120", "f", "s", {"a", std::string(120, 'p')}, false},
        {"a parameter of 122 with its line feed", "f", "s", {std::string(121, 'p') + "\n"}, false},
        {"a '>' in a name", "On>Talk", "s", {}, false},
        {"a '>' in a parameter", "f", "s", {"a>b"}, false},
        {"a ',' in a parameter", "f", "s", {"a,b"}, false},
        {"a line feed inside a statement", "f", "a\nb", {}, false},
        {"a CR before the last line feed", "f\r\n", "s", {}, false},
        {"a byte 255", "f", "s", {"a\xff"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ScriptReader r;
        _Npc_Script npc;
        std::strcpy(npc.szName, "Npc");
        npc.FunctionList.Init();
        auto* fe = npc.FunctionList.GetNewIter();
        _Function* fn = npc.FunctionList.ModifyElement(fe);
        std::strcpy(fn->szName, c.function.c_str());
        fn->StatementList.Init();
        auto* se = fn->StatementList.GetNewIter();
        _Statement* st = fn->StatementList.ModifyElement(se);
        std::strcpy(st->szStatement, c.statement.c_str());
        // The list is set up even when no parameter follows, so the case without parameters has a
        // ready, empty list. It reads back as such only if the save writes a "Param<>" line.
        st->ParamList.Init();
        for (const std::string& p : c.params) {
            auto* pe = st->ParamList.GetNewIter();
            std::strcpy(st->ParamList.ModifyElement(pe)->szParam, p.c_str());
            st->ParamList.AddTail(pe);
        }
        fn->StatementList.AddTail(se);
        npc.FunctionList.AddTail(fe);
        ASSERT_EQ(r.InsertNpcScript(npc), 1);
        // Taken from the reader's copy before the save, so it is the tree that the file has to
        // reproduce.
        const std::string want = Dump(r.GetNpcPointer("Npc"));

        const std::string file = dir / "Npc.txt";
        WriteFile(file, "old");
        const int saved = r.SaveNpcScript((dir / "Npc").c_str());
        EXPECT_EQ(saved, c.written ? 1 : 0) << c.what;
        // After a refusal the old file must be whole and alone in the folder. There is nothing to
        // read back, so the case ends here.
        if (!saved) {
            EXPECT_EQ(ReadFile(file), "old") << c.what;
            EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"Npc.txt"}) << c.what;
            continue;
        }
        ScriptReader back;
        EXPECT_EQ(back.LoadScriptFile(file.c_str(), 1), 1) << c.what << ": " << ReadFile(file);
        // Loading names the NPC after the file, so it is now "Npc.txt" and no longer "Npc". The
        // dump leaves out the NPC's name, which keeps the two trees comparable.
        EXPECT_EQ(Dump(back.GetNpcPointer("Npc.txt")), want) << c.what << ": " << ReadFile(file);
    }
}

TEST(ScriptReader, TextHelpers)
{
    ScriptReader r;
    // Both separators are accepted, and a path that ends with one has an empty last part.
    struct Tail {
        const char *path, *want;
    } tails[] = {{"a\\b\\Guard.txt", "Guard.txt"}, {"a/b/Guard.txt", "Guard.txt"}, {"Guard", "Guard"}, {"dir\\", ""}, {"", ""}};
    for (const Tail& t : tails) {
        // The returned text is an array that the caller owns and has to release, so it goes into a
        // unique_ptr of the array form. SetKeyChar below follows the same rule.
        std::unique_ptr<char[]> s(r.GetNameOfTaileFile(t.path));
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s.get(), t.want) << t.path;
    }
    std::unique_ptr<char[]> longTail(r.GetNameOfTaileFile(std::string(300, 'x').c_str()));
    // Longer names are cut to 127 characters, and the call does not fail.
    EXPECT_EQ(std::strlen(longTail.get()), 127u);

    // The result is the reverse of what the name suggests: 1 for a bare name, 0 once the text
    // holds a backslash.
    EXPECT_EQ(r.IsPath("Guard.txt"), 1);
    EXPECT_EQ(r.IsPath(""), 1);
    EXPECT_EQ(r.IsPath("a\\b"), 0);

    // KeyChar compares only the beginning of the line, so "Flagship<x>" counts as kind 1.
    // SetKeyChar then skips "Flag" and one more character, here the 's', and returns "hip<x". If
    // nothing follows the marker, the text is empty.
    struct Key {
        const char* line;
        int kind;
        const char* text;
    } keys[] = {
        {"Flag<OnTalk>\n", 1, "OnTalk"},      {"Statement<Say>x\n", 2, "Say"}, {"Param<a,b>\n", 3, "a,b"},
        {"Param<a,b\n", 3, "a,b\n"},          {"Flagship<x>\n", 1, "hip<x"},   {"Other\n", 0, ""},
        {"Flag", 1, ""},                      {"Statement<", 2, ""},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(r.KeyChar(k.line), k.kind) << k.line;
        std::unique_ptr<char[]> text(r.SetKeyChar(k.line, k.kind));
        EXPECT_STREQ(text.get(), k.text) << k.line;
    }
    // A kind that does not exist gives an empty text and not a null pointer, so the caller can use
    // and release it as usual.
    std::unique_ptr<char[]> other(r.SetKeyChar("Flag<x>\n", 7));
    EXPECT_STREQ(other.get(), "");
    EXPECT_EQ(r.KeyChar(nullptr), 0);
}

TEST(ScriptReader, CopiesAreIndependent)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kExample);
    // Held by pointer so that the original can be destroyed while its copies live on.
    auto r = std::make_unique<ScriptReader>();
    ASSERT_EQ(r->LoadScriptFile((dir / "a.txt").c_str(), 1), 1);
    ScriptReader copy(*r);
    ScriptReader assigned;
    assigned = *r;
    EXPECT_NE(copy.GetNpcPointer("a.txt"), r->GetNpcPointer("a.txt"));
    // Renames the function in the original only. A copy that shared its lists would lose "OnTalk"
    // here.
    std::strcpy(r->GetFlagPointer(1, "OnTalk")->szName, "Changed");
    // From here on, any list still shared with the original would be freed memory.
    r.reset();
    EXPECT_NE(copy.GetFlagPointer(1, "OnTalk"), nullptr);
    EXPECT_EQ(Dump(assigned.GetNpcPointer("a.txt")), Dump(copy.GetNpcPointer("a.txt")));
    ASSERT_EQ(copy.SaveNpcScript((dir / "a.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(dir / "a.txt"), TextModeBytes(kExample));
}

TEST_F(ScriptFolder, ListsTheFolderAndLoadsEveryScript)
{
    WriteFile(Script("Smith.txt"), "Flag<OnTalk>\n");
    WriteFile(Script("Guard.txt"), kExample);
    WriteFile(Script("notes.md"), "Flag<No>\n");
    // A name that would leave the folder: only where a name may hold a
    // backslash (on Windows it is the separator, and no such name exists).
    if (NativeSeparator() != '\\') WriteFile(Script("a\\..\\..\\evil.txt"), "Flag<Evil>\n");
    // With the terminator such a name needs 65 bytes, and a name field keeps at most 63
    // characters, so the file is left out of the list.
    WriteFile(Script(std::string(60, 'L') + ".txt"), "Flag<Long>\n");  // 64 characters
    // A folder whose name ends in .txt must not be taken for a script.
    ASSERT_TRUE(std::filesystem::create_directory(Script("Dir.txt")));

    ScriptReader r;
    ASSERT_EQ(r.LoadAllScriptFile(""), 1);
    ASSERT_EQ(r.m_nFileCount, 2);
    // The table is in name order: Guard comes first although Smith was written before it. An NPC
    // gets its row number as id, so this order also decides the ids.
    EXPECT_STREQ(r.m_szFileName[0], "Guard.txt");
    EXPECT_STREQ(r.m_szFileName[1], "Smith.txt");
    EXPECT_EQ(Dump(r.GetNpcPointer("Guard.txt")), Load(kExample));
    EXPECT_NE(r.GetFlagPointer(1, "OnTalk"), nullptr);  // Smith has the index 1 as id
    EXPECT_EQ(r.GetNpcPointer("Smith.txt")->dwID, 1u);

    // A second listing needs Clear first.
    EXPECT_EQ(r.LoadAllScriptFile(""), 0);
    r.Clear();
    EXPECT_EQ(r.m_nFileCount, 0);
    EXPECT_NE(r.GetNpcPointer("Guard.txt"), nullptr);  // Clear keeps the NPCs

    ScriptReader other;
    EXPECT_EQ(other.LoadAllScriptFile("Local"), 0);  // no separator: nothing searched
    EXPECT_EQ(other.LoadAllScriptFile((m_dir / "Local").c_str()), 0);  // no scripts there
    EXPECT_EQ(other.LoadAllScriptFile((m_dir / "Local/Script").c_str()), 1);  // no trailing separator
    EXPECT_EQ(other.m_nFileCount, 2);
    ScriptReader tooLong;
    EXPECT_EQ(tooLong.LoadAllScriptFile(("/" + std::string(130, 'd') + "/").c_str()), 0);
}

TEST_F(ScriptFolder, TakesTheFirst64Scripts)
{
    // The numbers are padded to two digits so that name order and number order agree. With 70
    // files, N00 to N63 fill the table and N64 to N69 are left out.
    for (int i = 0; i < 70; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%02d.txt", i);
        WriteFile(Script(name), "Flag<F" + std::to_string(i) + ">\n");
    }
    ScriptReader r;
    ASSERT_EQ(r.LoadAllScriptFile(""), 1);
    EXPECT_EQ(r.m_nFileCount, 64);
    EXPECT_STREQ(r.m_szFileName[63], "N63.txt");
    EXPECT_NE(r.GetFlagPointer(63, "F63"), nullptr);
    EXPECT_EQ(r.GetNpcPointer("N64.txt"), nullptr);
}

TEST_F(ScriptFolder, OneNameForOneFile)
{
    WriteFile(Script("Guard.txt"), kExample);
    // The extension is recognised in capitals as well, and the name is kept as it is spelled on
    // disk.
    WriteFile(Script("Smith.TXT"), "Flag<OnTalk>\n");
    ScriptReader r;
    ASSERT_EQ(r.LoadAllScriptFile(""), 1);
    ASSERT_EQ(r.m_nFileCount, 2);
    std::strcpy(r.GetFlagPointer(0, "OnLeave")->szName, "OnGo");
    std::strcpy(r.GetFlagPointer(1, "OnTalk")->szName, "OnHello");
    ASSERT_EQ(r.SaveAll(), 1);
    // A save has to write back to the listed name. If ".txt" were added to a name that has the
    // extension in capitals, a third file would appear here.
    EXPECT_EQ(ListDir(m_dir / "Local/Script"), (std::vector<std::string>{"Guard.txt", "Smith.TXT"}));
    EXPECT_NE(ReadFile(Script("Guard.txt")).find("Flag<OnGo>"), std::string::npos);
    EXPECT_EQ(ReadFile(Script("Smith.TXT")), TextModeBytes("Flag<OnHello>\n"));

    // The same file through its path, for saving and deleting.
    ASSERT_EQ(r.SaveNpcScript(Script("Guard.txt").c_str()), 1);
    EXPECT_EQ(r.InsertNpcScript(*r.GetNpcPointer("Guard.txt")), 0);  // listed name
    // For a listed script this removes the file and the table row. The next row moves up, so
    // Smith.TXT is now at index 0.
    ASSERT_EQ(r.DeleteNpcScript(Script("Guard.txt").c_str()), 1);
    EXPECT_EQ(ListDir(m_dir / "Local/Script"), std::vector<std::string>{"Smith.TXT"});
    EXPECT_EQ(r.m_nFileCount, 1);
    EXPECT_STREQ(r.m_szFileName[0], "Smith.TXT");
    // Saving again must not bring the deleted file back.
    ASSERT_EQ(r.SaveAll(), 1);
    EXPECT_EQ(ListDir(m_dir / "Local/Script"), std::vector<std::string>{"Smith.TXT"});
}

TEST_F(ScriptFolder, SaveAllWritesIntoTheListedFolder)
{
    ASSERT_TRUE(std::filesystem::create_directories(m_dir / "Other"));
    WriteFile(m_dir / "Other/Inn.txt", kExample);
    ScriptReader r;
    // The folder passed here is remembered, and SaveAll later writes there and not into
    // Local/Script.
    ASSERT_EQ(r.LoadAllScriptFile((m_dir.Internal() + "Other\\").c_str()), 1);
    WriteFile(m_dir / "Other/Inn.txt", "old");
    ASSERT_EQ(r.SaveAll(), 1);
    EXPECT_EQ(ReadFile(m_dir / "Other/Inn.txt"), TextModeBytes(kExample));
    EXPECT_TRUE(ListDir(m_dir / "Local/Script").empty());

    // A table the host filled itself is saved into the default folder.
    ScriptReader h;
    // Loading a single file does not set the folder for SaveAll, even though the file lies in
    // Other.
    ASSERT_EQ(h.LoadScriptFile((m_dir / "Other/Inn.txt").c_str(), 0), 1);
    // The row must carry the name under which the NPC was loaded, because SaveAll goes by the
    // names in the table.
    std::strcpy(h.m_szFileName[0], "Inn.txt");
    h.m_nFileCount = 1;
    ASSERT_EQ(h.SaveAll(), 1);
    EXPECT_EQ(ReadFile(Script("Inn.txt")), TextModeBytes(kExample));
}
