// fuzz_stringtable_load: LoadHeader plus LoadAllString over arbitrary header
// and data file bytes, then every lookup, and a save of what was loaded.
//
// Input: bytes 0-1 the header file's length (little-endian, cut to what is
// there), then the header file's bytes, then the data file's bytes. Checks
// that LoadAllString gives what LoadStringA gives for every entry, that no
// text is longer than its stored length, and that a saved table loads back
// with the same texts. The same pair is also merged into a table loaded from
// a fixed pair first: every text keeps the file it came from, through
// LoadAllString and a save.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "FuzzScratch.h"

namespace {

// The fixed pair's texts; ID 3 holds an empty text.
const std::map<DWORD, std::string> kFixed = {{1, "alpha"}, {2, "bravo"}, {3, ""}, {10000, "fixed"}};

// A folder of this process's own, so that parallel jobs keep apart; removed
// when the fuzzer exits. It holds the fixed pair "fixed".
const std::string& Folder()
{
    static const vant_fuzz::ScratchDir scratch("stringtable", [](const std::filesystem::path& dir) {
        CStringTableMng t;
        t.Build();
        for (const auto& [id, text] : kFixed) t.AddString(text.c_str(), static_cast<DWORD>(text.size()) + 3, id);
        if (!t.SaveData((dir / "fixed").string().c_str())) std::abort();
    });
    static const std::string dir = scratch.Path().string() + "/";
    return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size && std::fwrite(data, 1, size, fp) != size) std::abort();
    std::fclose(fp);
}

void Check(bool ok)
{
    if (!ok) std::abort();
}

// A table that saves loads back from the saved pair with the same texts.
void CheckSaveLoadsBack(CStringTableMng& table, const std::string& saved)
{
    if (!table.SaveData(saved.c_str())) return;
    CStringTableMng back;
    back.Build();
    Check(back.LoadHeader(saved.c_str()) == 1);
    Check(back.GetStringCount() == table.GetStringCount());
    back.LoadAllString();
    for (const auto& [id, entry] : *table.GetDataList()) {
        SStringData* copy = back.GetData(id);
        Check(copy != nullptr && std::strcmp(copy->szString, entry->szString) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t headerSize = data[0] | size_t{data[1]} << 8;
    data += 2;
    size -= 2;
    if (headerSize > size) headerSize = size;
    const std::string base = Folder() + "in", saved = Folder() + "out";
    Write(base + ".shf", data, headerSize);
    Write(base + ".sdf", data + headerSize, size - headerSize);

    CStringTableMng all, each;
    all.Build();
    each.Build();
    const int loaded = all.LoadHeader(base.c_str());
    Check(each.LoadHeader(base.c_str()) == loaded);
    Check(all.LoadAllString() == 1);
    Check(all.GetStringCount() == each.GetStringCount());
    for (const auto& [id, entry] : *all.GetDataList()) {
        each.LoadStringA(id);
        SStringData* other = each.GetData(id);
        Check(other != nullptr && std::strcmp(entry->szString, other->szString) == 0);
        Check(entry->dwLen <= VANT_STRING_MAX_LEN && std::strlen(entry->szString) <= entry->dwLen);
        const char* text = all.GetString(id);
        Check(text == entry->szString);
    }
    // Automatic IDs never meet loaded ones.
    const DWORD next = all.AddString("new", 3, VANT_NONE);
    Check(next == VANT_NONE || all.GetStringCount() == each.GetStringCount() + 1);

    CheckSaveLoadsBack(all, saved);

    // Merged after the fixed pair (with one of its texts loaded or not).
    CStringTableMng merged;
    merged.Build();
    Check(merged.LoadHeader((Folder() + "fixed").c_str()) == 1);
    if (size % 2) Check(std::strcmp(merged.GetString(1), "alpha") == 0);
    Check(merged.LoadHeader(base.c_str()) == loaded);
    auto textOf = [&](DWORD id) -> std::string {
        auto fixed = kFixed.find(id);
        return fixed != kFixed.end() ? fixed->second : each.GetData(id)->szString;
    };
    Check(merged.LoadAllString() == 1);
    for (const auto& [id, entry] : *merged.GetDataList()) Check(textOf(id) == entry->szString);
    CheckSaveLoadsBack(merged, saved);
    return 0;
}
