// Settings files: arbitrary bytes as a profile file, then reads and writes
// through CLocalFile with names and values from the input. A value that was
// stored must read back as it was given.
// The input is "attr\nname\nvalue\n" followed by the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "textdefs/VantTextDefs.h"

namespace {

std::string NextLine(const std::string& in, size_t& at)
{
    if (at >= in.size()) return {};
    size_t lf = in.find('\n', at);
    if (lf == std::string::npos) lf = in.size();
    std::string s = in.substr(at, lf - at);
    at = lf + 1;
    return s;
}

bool Plain(const std::string& s)
{
    return s.find_first_of("\r\n", 0) == std::string::npos && std::strlen(s.c_str()) == s.size() &&
           (s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t'));
}

}  // namespace

// CLocalFile keeps its files below the current directory: the harness uses
// the folder textdefs_profile.tmp there (run the harness in a scratch folder).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::create_directories("textdefs_profile.tmp/F");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string attr = NextLine(input, at), name = NextLine(input, at), value = NextLine(input, at);
    {
        std::ofstream out("textdefs_profile.tmp/F/p.ini", std::ios::binary | std::ios::trunc);
        if (at < input.size()) out.write(input.data() + at, static_cast<std::streamsize>(input.size() - at));
    }

    CLocalFile f("LocalInfo", "/textdefs_profile.tmp/");
    f.SetFileName("F", "p.ini");
    f.AttrBegin(attr.c_str());
    f.GetValue(name.c_str());
    f.GetValue("Level");
    f.SetValue(name.c_str(), value.c_str());
    if (f.m_nError == 0 && Plain(value)) {
        const char* back = f.GetValue(name.c_str());
        if (!back || value != back) std::abort();
    }
    f.SetTitle(name.c_str());
    f.SetValue("Other", "1");
    f.AttrEnd();
    f.GetValue(name.c_str());
    return 0;
}
