// Packing, unpacking and adding files, each beside the system tool that does
// the same work with the same files: cat for Pack, tar -xf for Unpack, cp -r
// for vantdex add; and the growth of a run of automatic-ID imports in one
// ImportFiles call from 10,000 to 20,000 files. Pack and Unpack run with the
// library's default of no workers and with four. Inputs are generated once,
// deterministically, in a scratch folder that is removed at exit. vantdex is found on PATH (scripts/bench
// puts the build folder there).
#include <VantEngineTools.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "VantBench.h"

namespace fs = std::filesystem;

namespace {

int AnswerNo(void*, const char*, const char*, unsigned int style)
{
    return (style & 0xFu) == VANT_MB_YESNO ? VANT_IDNO : VANT_IDOK;
}

struct Scratch {
    fs::path root;
    Scratch()
    {
        root = fs::temp_directory_path() / ("vant_bench_pack_" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "out");
        Vant_SetMessageBoxHandler(AnswerNo, nullptr);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& S()
{
    static Scratch s;
    return s;
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// A set of files: root/<name>/fNNNNN.bin, deterministic bytes, and the
// unpacked library root/<name>.lib over that folder, its packed file
// root/<name>.pak and a tar of the folder, root/<name>.tar.
struct FileSet {
    std::string name;
    size_t count = 0, size = 0;
    fs::path folder, lib, pak, tar;
    bool ready = false;
};

void WriteFiles(const fs::path& folder, size_t count, size_t size, unsigned seed)
{
    fs::create_directories(folder);
    std::vector<char> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        for (char& c : data) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%05zu.bin", i);
        std::ofstream(folder / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
    }
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

const FileSet& Files(const std::string& name, size_t count, size_t size, bool withLibrary = true)
{
    static std::vector<FileSet*> sets;
    for (FileSet* s : sets)
        if (s->name == name) return *s;
    FileSet* s = new FileSet;
    s->name = name;
    s->count = count;
    s->size = size;
    s->folder = S().root / name;
    s->lib = S().root / (name + ".lib");
    s->pak = S().root / (name + ".pak");
    s->tar = S().root / (name + ".tar");
    WriteFiles(s->folder, count, size, static_cast<unsigned>(count));
    sets.push_back(s);
    s->ready = true;
    if (!withLibrary) return *s;
    CVantIndexLib lib;
    bool ok = lib.New(s->lib.string().c_str()) >= 0;
    for (size_t i = 0; ok && i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "f%05zu.bin", i);
        DWORD id = 0;
        ok = lib.Import((s->folder / file).string().c_str(), &id) >= 0;
    }
    ok = ok && lib.Save(nullptr, nullptr, 1, 0, nullptr, 1) >= 0;
    ok = ok && CVantIndexLib::Pack(s->lib.string().c_str(), s->pak.string().c_str(), 1) >= 0;
    ok = ok && Run("tar -cf " + Q(s->tar) + " -C " + Q(s->folder) + " .");
    s->ready = ok;
    return *s;
}

// One timed call per iteration; `prepare` runs untimed before it.
void Timed(benchmark::State& state, const std::function<void()>& prepare, const std::function<bool()>& work)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        // The file system settles first: the writeback and deletions of the
        // run before do not land in this one's time, for either side.
        sync();
        state.ResumeTiming();
        bool ok = work();
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the command failed");
            return;
        }
    }
}

void Clear(const fs::path& p)
{
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Checks an output file's size, so that a run that wrote nothing fails.
bool SizeIs(const fs::path& p, uintmax_t n)
{
    std::error_code ec;
    return fs::file_size(p, ec) == n && !ec;
}

struct Shape {
    const char* name;
    size_t count, size;
};
constexpr Shape kShapes[] = {{"10000x4KiB", 10000, 4096}, {"100x1MiB", 100, 1u << 20}};

uintmax_t PackedSize(const Shape& sh) { return 1160 + (196 + sh.size) * sh.count; }

void RegisterAll()
{
    for (const Shape& sh : kShapes) {
        const std::string n = sh.name;
        for (int mode = 0; mode < 2; ++mode) {
            // With the library's default of no workers, and with four.
            for (unsigned workers : {0u, 4u}) {
                const std::string m = std::string(mode ? "in-memory" : "item-by-item") +
                                      (workers ? "/" + std::to_string(workers) + "-workers" : "");
                // Pack against cat of the same files into one file.
                benchmark::RegisterBenchmark(("pack/" + n + "/" + m + "/vant").c_str(), [sh, mode, workers](benchmark::State& st) {
                    const FileSet& f = Files(sh.name, sh.count, sh.size);
                    const fs::path out = S().root / "out" / "p.pak";
                    Vant_SetWorkerThreads(workers);
                    Timed(st, [&] { Clear(out); }, [&] {
                        return f.ready && CVantIndexLib::Pack(f.lib.string().c_str(), out.string().c_str(), mode) >= 0 &&
                               SizeIs(out, PackedSize(sh));
                    });
                    Vant_SetWorkerThreads(0);
                })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("pack/" + n + "/" + m + "/peer").c_str(), [sh](benchmark::State& st) {
                    const FileSet& f = Files(sh.name, sh.count, sh.size);
                    const fs::path out = S().root / "out" / "p.cat";
                    Timed(st, [&] { Clear(out); }, [&] {
                        return f.ready && Run("cd " + Q(f.folder) + " && cat -- * > " + Q(out)) &&
                               SizeIs(out, sh.size * sh.count);
                    });
                })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
                vant_bench::Limit("pack/" + n + "/" + m, 1.0);

                // Unpack against tar -xf of a tar of the same files.
                benchmark::RegisterBenchmark(("unpack/" + n + "/" + m + "/vant").c_str(), [sh, mode, workers](benchmark::State& st) {
                    const FileSet& f = Files(sh.name, sh.count, sh.size);
                    const fs::path out = S().root / "out" / "u.lib";
                    // Item by item the folder follows the destination's name; in
                    // memory it is the packed file's own folder name.
                    const fs::path folder = S().root / "out" / (mode ? sh.name : "u");
                    Vant_SetWorkerThreads(workers);
                    Timed(st, [&] { Clear(out), Clear(folder); }, [&] {
                        return f.ready && CVantIndexLib::Unpack(f.pak.string().c_str(), out.string().c_str(), mode) >= 0 &&
                               SizeIs(folder / "f00000.bin", sh.size);
                    });
                    Vant_SetWorkerThreads(0);
                })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("unpack/" + n + "/" + m + "/peer").c_str(), [sh](benchmark::State& st) {
                    const FileSet& f = Files(sh.name, sh.count, sh.size);
                    const fs::path out = S().root / "out" / "t";
                    Timed(st, [&] { Clear(out), fs::create_directories(out); }, [&] {
                        return f.ready && Run("tar -xf " + Q(f.tar) + " -C " + Q(out)) && SizeIs(out / "f00000.bin", sh.size);
                    });
                })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
                vant_bench::Limit("unpack/" + n + "/" + m, 0.8);
            }
        }

        // vantdex add of the folder against cp -r of it.
        benchmark::RegisterBenchmark(("add/" + n + "/vant").c_str(), [sh](benchmark::State& st) {
            const FileSet& f = Files(sh.name, sh.count, sh.size);
            const fs::path lib = S().root / "out" / "a.vdx", folder = S().root / "out" / "a";
            Timed(st,
                  [&] {
                      Clear(lib), Clear(folder);
                      CVantIndexLib fresh;
                      fresh.New(lib.string().c_str());
                  },
                  [&] {
                      return f.ready && Run("vantdex add " + Q(lib) + " " + Q(f.folder) + " > /dev/null") &&
                             SizeIs(folder / "f00000.bin", sh.size);
                  });
        })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("add/" + n + "/peer").c_str(), [sh](benchmark::State& st) {
            const FileSet& f = Files(sh.name, sh.count, sh.size);
            const fs::path out = S().root / "out" / "c";
            Timed(st, [&] { Clear(out); }, [&] {
                return f.ready && Run("cp -r " + Q(f.folder) + " " + Q(out)) && SizeIs(out / "f00000.bin", sh.size);
            });
        })->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        vant_bench::Limit("add/" + n, 1.0);
    }

    // Automatic IDs: 20,000 imports in one ImportFiles call take at most
    // about 2.5 times as long as 10,000 (linear growth would be 2).
    for (const char* role : {"vant", "peer"}) {
        const size_t count = role[0] == 'v' ? 20000 : 10000;
        benchmark::RegisterBenchmark((std::string("import-auto-id/20000-vs-10000/") + role).c_str(),
                                     [count](benchmark::State& st) {
                                         const FileSet& f = Files("import", 20000, 256, false);
                                         const fs::path lib = S().root / "out" / "i.lib", folder = S().root / "out" / "i";
                                         CVantIndexLib target;
                                         std::vector<std::string> files;
                                         for (size_t i = 0; i < count; ++i) {
                                             char name[32];
                                             std::snprintf(name, sizeof name, "f%05zu.bin", i);
                                             files.push_back((f.folder / name).string());
                                         }
                                         std::vector<const char*> entries;
                                         for (const std::string& file : files) entries.push_back(file.c_str());
                                         Timed(st,
                                               [&] {
                                                   Clear(lib), Clear(folder);
                                                   target.New(lib.string().c_str());
                                               },
                                               [&] {
                                                   const DWORD n = static_cast<DWORD>(entries.size());
                                                   return f.ready &&
                                                          target.ImportFiles(entries.data(), n, VANT_NONE) >= 0 &&
                                                          target.GetNumber() == n;
                                               });
                                     })
            ->UseRealTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    vant_bench::Limit("import-auto-id/20000-vs-10000", 2.5);
}

const bool kRegistered = (RegisterAll(), true);

}  // namespace
