// Loads arbitrary bytes as an index library file, in both forms (as they
// come, and behind the magic field), and reads every item through each
// source of data: its own file, the packed file opened per read or held
// open, and the data image. Every byte of every buffer handed out is read,
// so a buffer shorter than the item's m_dwSize shows under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "indexlib/VantIndexLib.h"
#include "platform/VantPlatform.h"

namespace {

std::string g_dir;      // a scratch folder of this process, '/' form
std::string g_libPath;  // the library file the input becomes

int Silent(void*, const char*, const char*, unsigned int) { return VANT_IDNO; }

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads every byte the library promises, so that the sanitizers see a short
// buffer; the sum keeps the reads from being optimised away.
volatile unsigned g_sink;
void Touch(const unsigned char* p, DWORD size)
{
    unsigned sum = 0;
    for (DWORD i = 0; i < size; ++i) sum += p[i];
    g_sink = g_sink + sum;
}

constexpr DWORD kMaxWalk = 64;  // items read per library

void Walk(CVantIndexLib& lib)
{
    const DWORD n = lib.GetNumber() < kMaxWalk ? lib.GetNumber() : kMaxWalk;
    for (DWORD i = 0; i < n; ++i) {
        if (unsigned char* p = lib.GetItemDataBufferByIndex(i)) {
            Touch(p, lib.GetItemByIndex(i)->m_dwSize);
            lib.ReturnItemDataBuffer(p);
        }
        if (unsigned char* s = lib.QueryItemDataToShareBufferByIndex(i)) Touch(s, lib.GetItemByIndex(i)->m_dwSize);
        // By ID: with IDs used twice the lookup may find another item.
        if (SVantIdxLibItem* item = lib.GetItemByIndex(i)) {
            if (unsigned char* p = lib.GetItemDataBuffer(item->m_dwID)) {
                Touch(p, lib.GetItem(item->m_dwID)->m_dwSize);
                lib.ReturnItemDataBuffer(p);
            }
        }
    }
    lib.FindValidID();
    lib.FindFistIndexByItemNameEx("a", 1, 1);
    while (lib.FindNextIndexByItemNameEx() != VANT_NONE) {
    }
}

void LoadAndWalk(const std::string& bytes)
{
    WriteBytes(g_libPath, bytes);
    CVantIndexLib lib;
    if (lib.Load(g_libPath.c_str(), 1) < 0) return;
    Walk(lib);
    if (lib.PrepareReadDataFromFile() >= 0) {
        Walk(lib);
        lib.UnprepareReadDataFromFile();
    }
    if (lib.LoadDataToMem() >= 0) {
        Touch(lib.GetDataBuffer(), lib.GetDataBufferSize());
        Walk(lib);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vant_SetMessageBoxHandler(&Silent, nullptr);
    std::random_device rd;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vant_fuzz_indexlib_" + std::to_string(rd()));
    fs::create_directories(dir / "items");
    g_dir = dir.string() + "/";
    static const std::string s_remove = dir.string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_remove, ec);
    });
    g_libPath = g_dir + "lib.dat";
    // Resource files that names in the input may hit (see the seeds).
    WriteBytes(g_dir + "items/a.bin", "0123456789");
    WriteBytes(g_dir + "items/b.bin", std::string(300, 'b'));
    WriteBytes(g_dir + "items/empty", "");
    WriteBytes(g_dir + "a.bin", "beside the library");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LoadAndWalk(bytes);
    LoadAndWalk(std::string(VANT_IDXLIB_MAGIC, VANT_IDXLIB_MAGIC_SIZE) + bytes);
    return 0;
}
