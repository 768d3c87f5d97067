// Definition files: arbitrary bytes as a header, loaded by section names
// taken from the input, edited, written, and the written file loaded again.
// The input is "name1,name2,...\n" followed by the file's bytes; the last
// byte of the input steers the edits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "textdefs/VantTextDefs.h"

namespace {

std::string g_defs, g_out, g_copy, g_again;  // the harness's files

void WriteBytes(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every file of the harness lives in a folder of its own below the
    // current directory (run the harness in a scratch folder).
    std::filesystem::create_directories("textdefs_otherset.tmp");
    const std::string dir = std::filesystem::absolute("textdefs_otherset.tmp").string() + "/";
    g_defs = dir + "defs.h";
    g_out = dir + "out.h";
    g_copy = dir + "copy.h";
    g_again = dir + "again.h";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string names = cut == std::string::npos ? std::string() : input.substr(0, cut);
    WriteBytes(g_defs.c_str(), cut == std::string::npos ? input : input.substr(cut + 1));
    const unsigned steer = size ? data[size - 1] : 0;

    auto f = std::make_unique<COtherSetFile>();
    int loaded = 0;
    size_t at = 0;
    for (int n = 0; n < 8 && at <= names.size(); ++n) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        loaded += f->LoadResIDBySectionName(g_defs.c_str(), names.substr(at, comma - at).c_str());
        at = comma + 1;
    }
    f->GetIDNumByIDName("IDI_A");
    f->bIsRepeated("");
    f->Insertlist(static_cast<int>(steer % 5) - 1, static_cast<int>(steer / 5 % 3), "IDX_NEW", "new");
    f->DelList(static_cast<int>(steer / 15 % 4), static_cast<int>(steer / 60 % 3) - 1);
    f->SaveDataOfFile(g_out.c_str());

    // A copy works on its own; the written file reads back section by section.
    auto g = std::make_unique<COtherSetFile>(*f);
    f.reset();
    g->SaveDataOfFile(g_copy.c_str());
    auto h = std::make_unique<COtherSetFile>();
    at = 0;
    for (int n = 0; n < 8 && at <= names.size() && loaded; ++n) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        h->LoadResIDBySectionName(g_out.c_str(), names.substr(at, comma - at).c_str());
        at = comma + 1;
    }
    h->SaveDataOfFile(g_again.c_str());
    return 0;
}
