// message_bench.cpp: composing and parsing a typical message against the
// same fields copied with memcpy into and out of a plain buffer.
//
// The message: an int, a string of 2 to 21 characters, a float, a short and
// a 32-byte block (45 to 64 bytes). Each iteration handles 16 messages with
// varying values, so that nothing folds away and timer noise stays small.
// - message/compose: ClearData and the five appends, against five memcpy
//   calls at a running offset (strlen for the string).
// - message/parse: the five reads from the start, against five memcpy calls
//   out of the plain buffer (memchr for the string's end).
#include <message/VantMessage.h>

#include <cstdint>
#include <cstring>

#include "VantBench.h"

VANT_BENCH_LIMIT("message/compose", 1.5);
VANT_BENCH_LIMIT("message/parse", 1.5);

namespace {

struct Fields {
    int32_t id;
    const char* name;
    float speed;
    short flags;
    unsigned char block[32];
};

const Fields& Sample(size_t i)
{
    static const char* const names[4] = {"pilot", "wanderer", "the-quiet-archer-0042", "x2"};
    static Fields samples[16];
    static bool ready = false;
    if (!ready) {
        for (size_t k = 0; k < 16; ++k) {
            samples[k].id = static_cast<int32_t>(1000 + 37 * k);
            samples[k].name = names[k % 4];
            samples[k].speed = 1.5f * static_cast<float>(k);
            samples[k].flags = static_cast<short>(k * 3);
            for (size_t b = 0; b < 32; ++b) samples[k].block[b] = static_cast<unsigned char>(k + b);
        }
        ready = true;
    }
    return samples[i & 15];
}

// The plain buffer of the peer.
struct PlainBuffer {
    char data[VANT_BYTEDATA_CAPACITY];
    size_t size;
};

void Compose(CVantByteData& d, const Fields& f)
{
    d.ClearData();
    d.Add(f.id);
    d.Add(f.name);
    d.Add(f.speed);
    d.Add(f.flags);
    d.Add(f.block, 32);
}

void ComposePlain(PlainBuffer& b, const Fields& f)
{
    size_t n = 0;
    std::memcpy(b.data + n, &f.id, 4);
    n += 4;
    const size_t len = std::strlen(f.name) + 1;
    std::memcpy(b.data + n, f.name, len);
    n += len;
    std::memcpy(b.data + n, &f.speed, 4);
    n += 4;
    std::memcpy(b.data + n, &f.flags, 2);
    n += 2;
    std::memcpy(b.data + n, f.block, 32);
    n += 32;
    b.size = n;
}

void Compose_vant(benchmark::State& state)
{
    CVantByteData d;
    for (auto _ : state) {
        for (size_t i = 0; i < 16; ++i) {
            Compose(d, Sample(i));
            benchmark::DoNotOptimize(d.GetData());
            benchmark::ClobberMemory();
        }
    }
    if (d.GetSize() < 45) state.SkipWithError("compose failed");
}

void Compose_peer(benchmark::State& state)
{
    PlainBuffer b;
    for (auto _ : state) {
        for (size_t i = 0; i < 16; ++i) {
            ComposePlain(b, Sample(i));
            benchmark::DoNotOptimize(b.data);
            benchmark::ClobberMemory();
        }
    }
    if (b.size < 45) state.SkipWithError("compose failed");
}

struct Parsed {
    int32_t id;
    char name[32];
    float speed;
    short flags;
    unsigned char block[32];
};

void Parse_vant(benchmark::State& state)
{
    CVantByteData messages[16];
    for (size_t k = 0; k < 16; ++k) Compose(messages[k], Sample(k));
    Parsed p;
    for (auto _ : state) {
        for (CVantByteData& d : messages) {
            const int size = d.GetSize();
            d.ClearData();  // back to the start
            d.SetSize(size);
            p.id = d.GetLong();
            d.GetStr(p.name, sizeof p.name);
            p.speed = d.GetFLOAT();
            p.flags = d.GetShort();
            d.Get(p.block, 32);
            benchmark::DoNotOptimize(p);
            benchmark::ClobberMemory();
        }
    }
    if (p.block[31] == 0 && p.block[0] == 0) state.SkipWithError("parse failed");
}

void Parse_peer(benchmark::State& state)
{
    PlainBuffer buffers[16];
    for (size_t k = 0; k < 16; ++k) ComposePlain(buffers[k], Sample(k));
    Parsed p;
    for (auto _ : state) {
        for (const PlainBuffer& b : buffers) {
            size_t n = 0;
            std::memcpy(&p.id, b.data + n, 4);
            n += 4;
            const char* end = static_cast<const char*>(std::memchr(b.data + n, 0, b.size - n));
            const size_t len = static_cast<size_t>(end - (b.data + n)) + 1;
            std::memcpy(p.name, b.data + n, len);
            n += len;
            std::memcpy(&p.speed, b.data + n, 4);
            n += 4;
            std::memcpy(&p.flags, b.data + n, 2);
            n += 2;
            std::memcpy(p.block, b.data + n, 32);
            benchmark::DoNotOptimize(p);
            benchmark::ClobberMemory();
        }
    }
    if (p.block[31] == 0 && p.block[0] == 0) state.SkipWithError("parse failed");
}

}  // namespace

BENCHMARK(Compose_vant)->Name("message/compose/vant");
BENCHMARK(Compose_peer)->Name("message/compose/peer");
BENCHMARK(Parse_vant)->Name("message/parse/vant");
BENCHMARK(Parse_peer)->Name("message/parse/peer");
