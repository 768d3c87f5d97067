// NPC scripts: arbitrary bytes as a script file, loaded, written, and the
// written file loaded and written again. A written script must read back to
// the same tree, so the second text must equal the first (inputs without a
// CR, which text mode drops before a line feed, and within the writer's
// 10,239 characters).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every file of the harness lives in a folder of its own below the
    // current directory (run the harness in a scratch folder).
    std::filesystem::create_directories("textdefs_script.tmp/a");
    std::filesystem::create_directories("textdefs_script.tmp/b");
    g_dir = std::filesystem::absolute("textdefs_script.tmp").string() + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
