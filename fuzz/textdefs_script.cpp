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
#include <random>
#include <sstream>
#include <string>

#include "textdefs/VantTextDefs.h"

namespace {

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
    std::filesystem::remove(to);
    ScriptReader r;
    r.LoadOneNpcFile(from, "npc", 7);
    r.GetFlagPointer(7, "OnTalk");
    if (!r.SaveNpcScript(to)) return "-";
    return std::filesystem::exists(to) ? ReadBytes(to) : "-";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    auto dir = std::filesystem::temp_directory_path() / ("vant_fuzz_script_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteBytes("npc.txt", input);
    // SaveNpcScript finds the NPC by the path's last component: "npc".
    std::filesystem::create_directories("a");
    std::filesystem::create_directories("b");
    const std::string first = LoadAndSave("npc.txt", "a/npc");
    if (first == "-") return 0;
    const std::string second = LoadAndSave("a/npc.txt", "b/npc");
    if (input.find('\r') == std::string::npos && second != first) std::abort();

    // Copies and edits through the public lists.
    ScriptReader r;
    r.LoadOneNpcFile("npc.txt", "npc", 1);
    ScriptReader copy(r);
    if (_Npc_Script* npc = copy.GetNpcPointer("npc")) {
        auto* f = npc->FunctionList.Begin();
        if (f) npc->FunctionList.ModifyElement(f)->szName[0] = 'X';
        copy.InsertNpcScript(*npc);
    }
    r.DeleteNpcScript("gone");
    return 0;
}
