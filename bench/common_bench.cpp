// common_bench.cpp: CMd5 against libcrypto's MD5, Vant_CRC32 against zlib's
// crc32, and sprintf_ss against snprintf.
//
// Both sides of the MD5 comparison produce the 32-digit text: CMd5 from the
// zero-terminated text, libcrypto from the same bytes with their length known
// in advance (CMd5 has to find it), followed by a plain hex conversion.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <zlib.h>

#include <common/VantCommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VantBench.h"

namespace {

// Deterministic printable text without zero bytes.
std::string MakeText(size_t n)
{
    std::string s(n, ' ');
    // The fixed seed and wrapping 32-bit arithmetic give the same text in every run.
    uint32_t seed = 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte modulo 95 lies in 0..94, so characters run from space (32) to '~' (126) and
        // none is zero. A top byte of 200 gives 200 % 95 = 10, character 42, '*'. CMd5 depends on
        // this, since it finds the end of the text by its terminator.
        s[i] = static_cast<char>(' ' + (seed >> 24) % 95);
    }
    return s;
}

// The first call builds all three texts; the benchmarks call this before their timed loops, so
// that cost is not measured. Callers must pass 600, 64 KiB or 64 MiB, because any other size gets
// the 64 MiB text.
const std::string& Text(size_t n)
{
    static std::string t600 = MakeText(600), t64k = MakeText(64u << 10), t64m = MakeText(64u << 20);
    return n == 600 ? t600 : n == (64u << 10) ? t64k : t64m;
}

// Writes two lowercase digits per digest byte, high half first, so 0xAF becomes "af". Sixteen
// bytes fill 32 places, and the array reference makes the compiler insist on room for the
// terminator as well.
void PeerMd5Hex(const std::string& text, char (&hex)[33])
{
    static const char kHex[] = "0123456789abcdef";
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    hex[32] = 0;
}

// Hashes the text again with libcrypto, so it belongs after the timed loop. A null digest counts
// as a disagreement and never reaches strcmp.
void CheckSame(benchmark::State& state, const char* vant, const std::string& text)
{
    char peer[33];
    PeerMd5Hex(text, peer);
    if (!vant || std::strcmp(vant, peer) != 0) state.SkipWithError("CMd5 and libcrypto disagree");
}

void Md5Vant(benchmark::State& state, size_t n)
{
    const std::string& text = Text(n);
    // One object serves all iterations, so its construction is not timed, and the digest checked
    // at the end is the one left by the last iteration.
    CMd5 md5;
    for (auto _ : state) {
        md5.TargetStr(text.c_str());
        const char* key = md5.GetDigestKey();
        benchmark::DoNotOptimize(key);
        // Makes the compiler assume memory has been read and changed, so it cannot merge or drop
        // the work of separate iterations.
        benchmark::ClobberMemory();
    }
    CheckSame(state, md5.GetDigestKey(), text);
    // Total bytes over all iterations, from which the library reports throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Md5Peer(benchmark::State& state, size_t n)
{
    const std::string& text = Text(n);
    char hex[33];
    for (auto _ : state) {
        PeerMd5Hex(text, hex);
        benchmark::DoNotOptimize(hex);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Crc32Vant(benchmark::State& state)
{
    const std::string& text = Text(64u << 20);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Declared outside the loop so that the last result can be compared with zlib's once timing
    // has ended.
    DWORD crc = 0;
    for (auto _ : state) {
        // Both sides start from 0 and take the whole text in one call; 64 MiB fits the 32-bit
        // length.
        crc = Vant_CRC32(0, p, static_cast<DWORD>(text.size()));
        benchmark::DoNotOptimize(crc);
    }
    if (crc != static_cast<DWORD>(crc32(0, p, static_cast<uInt>(text.size()))))
        state.SkipWithError("Vant_CRC32 and zlib disagree");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void Crc32Peer(benchmark::State& state)
{
    const std::string& text = Text(64u << 20);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (auto _ : state) {
        uLong crc = crc32(0, p, static_cast<uInt>(text.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// A typical message line: a name, a number and an address.
void SprintfVant(benchmark::State& state)
{
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        // The number grows with each step, so every call formats a different line and the result
        // cannot be reused.
        int rc = sprintf_ss(buf, sizeof buf, "%s:%d %s", "player", ++i, "192.168.1.20");
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf);
    }
    char expected[128];
    // i still holds the last number formatted, so this rebuilds exactly the line that buf should
    // contain. Only that last line is checked.
    std::snprintf(expected, sizeof expected, "%s:%d %s", "player", i, "192.168.1.20");
    if (std::strcmp(buf, expected) != 0) state.SkipWithError("sprintf_ss and snprintf disagree");
}

void SprintfPeer(benchmark::State& state)
{
    char buf[128];
    // Counts from 0 as SprintfVant does, so both sides format numbers of the same lengths for
    // equal iteration counts.
    int i = 0;
    for (auto _ : state) {
        int rc = std::snprintf(buf, sizeof buf, "%s:%d %s", "player", ++i, "192.168.1.20");
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf);
    }
}

// The lambda runs during static initialization, which puts the benchmarks in the library's list
// before main runs them. The size after each function is handed to it as its second argument. Both
// halves of a pair need the same Unit, since the reporter divides times already scaled to it.
const bool kRegistered = [] {
    benchmark::RegisterBenchmark("md5/600B/vant", Md5Vant, size_t{600});
    benchmark::RegisterBenchmark("md5/600B/peer", Md5Peer, size_t{600});
    benchmark::RegisterBenchmark("md5/64KiB/vant", Md5Vant, size_t{64u << 10});
    benchmark::RegisterBenchmark("md5/64KiB/peer", Md5Peer, size_t{64u << 10});
    benchmark::RegisterBenchmark("md5/64MiB/vant", Md5Vant, size_t{64u << 20})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("md5/64MiB/peer", Md5Peer, size_t{64u << 20})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("crc32/64MiB/vant", Crc32Vant)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("crc32/64MiB/peer", Crc32Peer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sprintf_ss/vant", SprintfVant);
    benchmark::RegisterBenchmark("sprintf_ss/peer", SprintfPeer);
    return true;
}();

// The text must equal the registered names without their role segment: "md5/600B/vant" and
// "md5/600B/peer" meet here as "md5/600B". A goal under any other name is never looked up. The
// macro builds its variable name from the line number, so each goal needs its own line.
VANT_BENCH_LIMIT("md5/600B", 1.2);
VANT_BENCH_LIMIT("md5/64MiB", 1.1);
VANT_BENCH_LIMIT("md5/64KiB", 1.1);
VANT_BENCH_LIMIT("crc32/64MiB", 1.05);
VANT_BENCH_LIMIT("sprintf_ss", 1.2);

}  // namespace
