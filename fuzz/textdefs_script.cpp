// NPC scripts: arbitrary bytes as a script file, loaded, written, and the
// written file loaded and written again. A written script must read back to
// the same tree, so the second text must equal the first (inputs without a
// CR, which text mode drops before a line feed, and within the writer's
// 10,239 characters).
//
// The same bytes also build a tree as a host would, with texts of any length
// and content that fit their fields: records of a kind byte (function,
// statement or parameter), a length byte (0 to 127) and the text's bytes,
// filled up with 'x' to the length. A tree that SaveNpcScript writes must
// load again to the same functions, statements and parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "textdefs/VantTextDefs.h"

namespace {

std::string g_dir;  // the harness's folder, with its separator

void WriteBytes(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Loads one file into a fresh reader and saves it under another name;
// returns what was written, or "-" when nothing was.
std::string LoadAndSave(const char* from, const char* to)
{
    std::filesystem::remove(std::string(to) + ".txt");
    ScriptReader r;
    r.LoadOneNpcFile(from, "npc", 7);
    r.GetFlagPointer(7, "OnTalk");
    if (!r.SaveNpcScript(to)) return "-";
    const std::string file = std::string(to) + ".txt";
    return std::filesystem::exists(file) ? ReadBytes(file.c_str()) : "-";
}

// One line per function, statement and parameter; a list that is unset and
// one that is empty read the same.
std::string Dump(_Npc_Script* npc)
{
    std::string out;
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    for (auto* f = npc->FunctionList.Begin(); f; f = f->pNext) {
        out += "F[" + text(f->data.szName, sizeof f->data.szName) + "]\n";
        for (auto* s = f->data.StatementList.Begin(); s; s = s->pNext) {
            out += " S[" + text(s->data.szStatement, sizeof s->data.szStatement) + "]";
            for (auto* p = s->data.ParamList.Begin(); p; p = p->pNext)
                out += " P[" + text(p->data.szParam, sizeof p->data.szParam) + "]";
            out += "\n";
        }
    }
    return out;
}

// Builds a host's tree from the input's records, saves it and loads it again.
void HostTreeRoundTrip(const uint8_t* data, size_t size)
{
    _Npc_Script npc;
    std::strcpy(npc.szName, "host");
    npc.dwID = 2;
    npc.FunctionList.Init();
    _Function* fn = nullptr;
    _Statement* st = nullptr;
    for (size_t i = 0; i + 1 < size;) {
        const int kind = data[i] % 3;
        const size_t len = data[i + 1] & 0x7Fu;
        i += 2;
        char text[128];
        std::memset(text, 'x', sizeof text);
        const size_t n = len < size - i ? len : size - i;
        std::memcpy(text, data + i, n);
        text[len] = 0;
        i += n;
        if (kind == 0) {
            auto* e = npc.FunctionList.GetNewIter();
            fn = npc.FunctionList.ModifyElement(e);
            std::memcpy(fn->szName, text, sizeof text);
            npc.FunctionList.AddTail(e);
            st = nullptr;
        } else if (kind == 1 && fn) {
            if (!fn->StatementList.m_pHead) fn->StatementList.Init();
            auto* e = fn->StatementList.GetNewIter();
            st = fn->StatementList.ModifyElement(e);
            std::memcpy(st->szStatement, text, sizeof text);
            fn->StatementList.AddTail(e);
        } else if (kind == 2 && st) {
            if (!st->ParamList.m_pHead) st->ParamList.Init();
            auto* e = st->ParamList.GetNewIter();
            std::memcpy(st->ParamList.ModifyElement(e)->szParam, text, sizeof text);
            st->ParamList.AddTail(e);
        }
    }
    ScriptReader r;
    if (!r.InsertNpcScript(npc)) std::abort();
    const std::string to = g_dir + "c/host";
    std::filesystem::remove(to + ".txt");
    if (!r.SaveNpcScript(to.c_str()) || !std::filesystem::exists(to + ".txt")) return;
    ScriptReader back;
    if (!back.LoadOneNpcFile((to + ".txt").c_str(), "host", 2)) std::abort();
    if (Dump(back.GetNpcPointer("host")) != Dump(r.GetNpcPointer("host"))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every file of the harness lives in a folder of its own below the
    // current directory (run the harness in a scratch folder).
    std::filesystem::create_directories("textdefs_script.tmp/a");
    std::filesystem::create_directories("textdefs_script.tmp/b");
    std::filesystem::create_directories("textdefs_script.tmp/c");
    g_dir = std::filesystem::absolute("textdefs_script.tmp").string() + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostTreeRoundTrip(data, size);

    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string npc = g_dir + "npc.txt";
    WriteBytes(npc.c_str(), input);
    // SaveNpcScript finds the NPC by the path's last component: "npc".
    const std::string first = LoadAndSave(npc.c_str(), (g_dir + "a/npc").c_str());
    if (first == "-") return 0;
    const std::string second = LoadAndSave((g_dir + "a/npc.txt").c_str(), (g_dir + "b/npc").c_str());
    if (input.find('\r') == std::string::npos && second != first) std::abort();

    // Copies and edits through the public lists.
    ScriptReader r;
    r.LoadOneNpcFile(npc.c_str(), "npc", 1);
    ScriptReader copy(r);
    if (_Npc_Script* npc = copy.GetNpcPointer("npc")) {
        auto* f = npc->FunctionList.Begin();
        if (f) npc->FunctionList.ModifyElement(f)->szName[0] = 'X';
        copy.InsertNpcScript(*npc);
    }
    r.DeleteNpcScript((g_dir + "gone").c_str());
    return 0;
}
