// The library exports exactly the names listed in tests/symbols/*.txt: nothing
// by accident, and no interface name goes missing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares the names the built library exports with those kept in text files, in both directions.
// One set comes from nm's demangled output, less the names added by the linker and the sanitizers;
// the other is gathered from the .txt files in the symbols folder. Sets keep both sorted, as
// set_difference requires, and drop repeats. Names must agree character for character, blanks in
// parameter lists included.
std::set<std::string> ExportedSymbols()
{
    std::set<std::string> names;
    std::string cmd = std::string("nm -D --defined-only -C '") + VANT_LIBRARY_FILE + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // "address type name"
        size_t a = s.find(' ');
        if (a == std::string::npos) continue;
        size_t b = s.find(' ', a + 1);
        if (b == std::string::npos) continue;
        // Only the first two blanks separate fields: "0000000000001234 T Foo::Bar(int, char)"
        // gives "Foo::Bar(int, char)", with its inner blank kept.
        std::string name = s.substr(b + 1);
        static const std::set<std::string> linker = {"_init", "_fini", "_edata", "_end", "__bss_start"};
        // Instrumented builds add the sanitizers' own markers.
        bool sanitizer = name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0 ||
                         name.rfind("__ubsan", 0) == 0 || name.rfind("__sancov", 0) == 0;
        if (!linker.count(name) && !sanitizer) names.insert(name);
    }
    pclose(p);
    return names;
}

std::set<std::string> ListedSymbols()
{
    std::set<std::string> names;
    std::string dir = std::string(VANT_SOURCE_DIR) + "/tests/symbols";
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string f = e->d_name;
        // CMakeLists.txt has the same ending but holds no names. The size test comes first because
        // size() - 4 would wrap round for a shorter name.
        if (f.size() < 4 || f.compare(f.size() - 4, 4, ".txt") != 0 || f == "CMakeLists.txt") continue;
        std::ifstream in(dir + "/" + f);
        std::string line;
        while (std::getline(in, line)) {
            // A list saved with CR LF would otherwise match none of nm's names.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') names.insert(line);
        }
    }
    closedir(d);
    return names;
}

std::string Join(const std::set<std::string>& s)
{
    std::ostringstream out;
    for (const auto& n : s) out << "  " << n << "\n";
    return out.str();
}

}  // namespace

TEST(ExportedSymbols, MatchTheListKeptInTheRepository)
{
    std::set<std::string> exported = ExportedSymbols();
    // popen succeeds even when the shell cannot find nm, and the set is then empty. Stopping here
    // avoids reporting every listed name as missing.
    ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << VANT_LIBRARY_FILE;
    std::set<std::string> listed = ListedSymbols();
    std::set<std::string> unexpected, missing;
    std::set_difference(exported.begin(), exported.end(), listed.begin(), listed.end(),
                        std::inserter(unexpected, unexpected.end()));
    std::set_difference(listed.begin(), listed.end(), exported.begin(), exported.end(),
                        std::inserter(missing, missing.end()));
    // Both checks are EXPECT, so a renamed function shows its new name here and its old one below
    // in a single run.
    EXPECT_TRUE(unexpected.empty()) << "exported but not listed:\n" << Join(unexpected);
    EXPECT_TRUE(missing.empty()) << "listed but not exported:\n" << Join(missing);
}
