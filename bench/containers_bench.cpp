// containers_bench.cpp: the containers against the standard library.
//
// - pool/...: CObjPool New/Delete against new/delete of the same 524-byte
//   record (constructed and destroyed as the string table's entry is:
//   cleared fields and text). "churn" keeps 1000 records alive and replaces
//   one per step (the allocator's fastest case); "burst" takes 1000 records
//   and gives them all back.
// - list/...: CWendleList AddTail of 1000 values and a full walk, against
//   std::forward_list appending after its last node.
// - array/...: CVantPointerArray InsertPointer of 1000 pointers and
//   RemovePointer of all of them in a shuffled order (packed mode), against
//   push_back and find + erase on a std::vector<void*>.
#include <containers/VantContainers.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <vector>

#include "VantBench.h"

namespace {

// The string table's entry: three 32-bit fields and 512 characters.
struct Entry {
    DWORD dwID;
    DWORD dwOffset;
    DWORD dwLen;
    char szString[512];
    Entry() { Clear(); }
    ~Entry() { Clear(); }
    // Runs from both constructor and destructor, so one new and delete of an Entry writes its 524
    // bytes twice. That cost is part of what the pool comparison measures.
    void Clear()
    {
        // All ones marks a cleared entry, which leaves 0 usable as an ID; the burst benchmarks do
        // assign 0.
        dwID = 0xFFFFFFFFu;
        dwOffset = 0;
        dwLen = 0;
        std::memset(szString, 0, sizeof szString);
    }
};
static_assert(sizeof(Entry) == 524, "the string table's entry is 524 bytes");

// Shared by the pool, list and array benchmarks. The "1000" in their registered names is plain
// text and has to be changed along with it.
constexpr size_t kLive = 1000;

// A fixed permutation of 0..n-1.
std::vector<size_t> Order(size_t n, uint32_t seed)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Shuffles from the back: place i-1 swaps with some place in 0..i-1, so entries only trade
    // places and each index still occurs exactly once. For n = 1000 the first swap pairs place 999
    // with one of 0..999.
    for (size_t i = n; i > 1; --i) {
        seed = seed * 1664525u + 1013904223u;
        // The shift discards the low bits, which repeat with short periods in a generator of this
        // kind.
        std::swap(order[i - 1], order[(seed >> 8) % i]);
    }
    return order;
}

// Both sides of the pool and array pairs follow this one order, so a difference in time does not
// come from a different access pattern.
const std::vector<size_t>& Steps()
{
    static const std::vector<size_t> steps = Order(kLive, 12345);
    return steps;
}

void PoolChurnVant(benchmark::State& state)
{
    CObjPool<Entry, 1> pool;
    pool.Init(static_cast<int>(kLive), 100);
    std::vector<Entry*> live(kLive);
    // Fills every slot before timing starts, so each step of the loop has a record to give back.
    for (Entry*& e : live) e = pool.New();
    const std::vector<size_t>& steps = Steps();
    size_t k = 0;
    DWORD id = 0;
    for (auto _ : state) {
        // A reference to the slot, so the new record's pointer replaces the deleted one in live
        // and a later visit deletes the right record.
        Entry*& slot = live[steps[k]];
        pool.Delete(slot);
        slot = pool.New();
        slot->dwID = ++id;
        benchmark::DoNotOptimize(slot);
        // Wraps without a division: after k = 999 the next value would be 1000, the size, so it
        // becomes 0.
        k = k + 1 == steps.size() ? 0 : k + 1;
    }
    for (Entry* e : live)
        if (e->dwID == 0xFFFFFFFFu) state.SkipWithError("a pooled record was not handed out");
    pool.UnInit();
}

void PoolChurnPeer(benchmark::State& state)
{
    std::vector<Entry*> live(kLive);
    for (Entry*& e : live) e = new Entry;
    const std::vector<size_t>& steps = Steps();
    size_t k = 0;
    DWORD id = 0;
    for (auto _ : state) {
        Entry*& slot = live[steps[k]];
        // Deletes before allocating, in the same order as the pool side, so the allocator may hand
        // the block just freed straight back.
        delete slot;
        slot = new Entry;
        slot->dwID = ++id;
        benchmark::DoNotOptimize(slot);
        k = k + 1 == steps.size() ? 0 : k + 1;
    }
    // The loop always leaves 1000 records alive; they are freed here, outside the timing.
    for (Entry* e : live) delete e;
}

void PoolBurstVant(benchmark::State& state)
{
    CObjPool<Entry, 1> pool;
    pool.Init(static_cast<int>(kLive), 100);
    std::vector<Entry*> live(kLive);
    const std::vector<size_t>& order = Steps();
    for (auto _ : state) {
        // Takes all 1000 records before returning any, so the pool must hold the full number at
        // once in every iteration.
        for (size_t i = 0; i < kLive; ++i) {
            live[i] = pool.New();
            live[i]->dwID = static_cast<DWORD>(i);
        }
        benchmark::DoNotOptimize(live.data());
        // Gives the records back in shuffled order rather than the order they were taken, so the
        // next iteration does not start from a neatly ordered release.
        for (size_t i : order) pool.Delete(live[i]);
    }
    // Each iteration returns all it took, so exactly kLive records must be free again; a lost or
    // doubly returned one would show in the count.
    if (pool.GetFreeCount() != kLive) state.SkipWithError("records went missing");
    pool.UnInit();
}

void PoolBurstPeer(benchmark::State& state)
{
    std::vector<Entry*> live(kLive);
    const std::vector<size_t>& order = Steps();
    for (auto _ : state) {
        for (size_t i = 0; i < kLive; ++i) {
            live[i] = new Entry;
            live[i]->dwID = static_cast<DWORD>(i);
        }
        benchmark::DoNotOptimize(live.data());
        // Every record is deleted within its own iteration, so nothing is left to free after the
        // loop.
        for (size_t i : order) delete live[i];
    }
}

BENCHMARK(PoolChurnVant)->Name("pool/churn/vant");
BENCHMARK(PoolChurnPeer)->Name("pool/churn/peer");
BENCHMARK(PoolBurstVant)->Name("pool/burst1000/vant");
BENCHMARK(PoolBurstPeer)->Name("pool/burst1000/peer");
// A goal of 1.0 means the pool may take at most as long as new and delete: medians of 52 and 50
// give 1.04 and count as over.
VANT_BENCH_LIMIT("pool/churn", 1.0);
VANT_BENCH_LIMIT("pool/burst1000", 1.0);

// ---------------------------------------------------------------- list

void ListVant(benchmark::State& state)
{
    _Param value;
    for (auto _ : state) {
        // The list is created and destroyed inside the iteration, so releasing its nodes is timed
        // too, as it is for the peer.
        CWendleList<_Param> list;
        list.Init();
        for (size_t i = 0; i < kLive; ++i) {
            // The first character cycles through the alphabet, so i = 27 gives 'b'. Both sides
            // store the same characters.
            value.szParam[0] = static_cast<char>('a' + i % 26);
            list.AddTail(value);
        }
        uint64_t sum = 0;
        // Adding up a byte from each node makes the walk's result depend on every element, so the
        // walk cannot be optimized away.
        for (auto* e = list.Begin(); e; e = e->pNext) sum += static_cast<unsigned char>(e->data.szParam[0]);
        benchmark::DoNotOptimize(sum);
    }
}

void ListPeer(benchmark::State& state)
{
    _Param value;
    for (auto _ : state) {
        std::forward_list<_Param> list;
        // Starting before the first element lets the first insertion work like all the others.
        // insert_after returns the new node, so each append takes constant time without a search
        // for the end.
        auto tail = list.before_begin();
        for (size_t i = 0; i < kLive; ++i) {
            value.szParam[0] = static_cast<char>('a' + i % 26);
            tail = list.insert_after(tail, value);
        }
        uint64_t sum = 0;
        for (const _Param& p : list) sum += static_cast<unsigned char>(p.szParam[0]);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(ListVant)->Name("list/addtail_walk1000/vant");
BENCHMARK(ListPeer)->Name("list/addtail_walk1000/peer");
VANT_BENCH_LIMIT("list/addtail_walk1000", 1.0);

// ---------------------------------------------------------------- array

std::vector<void*> Pointers()
{
    std::vector<void*> p(kLive);
    // Made-up, distinct addresses 64 apart, from 0x10000 for i = 0 to 0x1F9C0 for i = 999. They
    // serve as values only and must never be dereferenced.
    for (size_t i = 0; i < kLive; ++i) p[i] = reinterpret_cast<void*>(0x10000 + 64 * i);
    return p;
}

void ArrayVant(benchmark::State& state)
{
    const std::vector<void*> ptrs = Pointers();
    const std::vector<size_t>& order = Steps();
    CVantPointerArray arr;
    // Built once before the timing and reused, so each iteration relies on the one before having
    // removed every pointer.
    arr.Build(static_cast<DWORD>(kLive), 1, 128, 0, 0);
    for (auto _ : state) {
        for (void* p : ptrs) arr.InsertPointer(p, 0);
        int removed = 0;
        // Adds up the return values, so the check below holds only if the 1000 calls return 1000
        // in total, one for each pointer found.
        for (size_t i : order) removed += arr.RemovePointer(ptrs[i]);
        benchmark::DoNotOptimize(removed);
        if (removed != static_cast<int>(kLive)) state.SkipWithError("pointers went missing");
    }
}

void ArrayPeer(benchmark::State& state)
{
    const std::vector<void*> ptrs = Pointers();
    const std::vector<size_t>& order = Steps();
    std::vector<void*> arr;
    // Reserves the full size up front, so no push_back in the timed loop has to reallocate.
    arr.reserve(kLive);
    for (auto _ : state) {
        for (void* p : ptrs) arr.push_back(p);
        int removed = 0;
        for (size_t i : order) {
            // Removal is a linear search followed by closing the gap, which keeps the remaining
            // order. With 1000 pointers stored, erasing the first one moves the other 999.
            auto it = std::find(arr.begin(), arr.end(), ptrs[i]);
            if (it != arr.end()) {
                arr.erase(it);
                ++removed;
            }
        }
        benchmark::DoNotOptimize(removed);
        if (removed != static_cast<int>(kLive)) state.SkipWithError("pointers went missing");
    }
}

// Registered during static initialization; the names differ only in the role segment, which is how
// the reporter pairs them.
BENCHMARK(ArrayVant)->Name("array/insert_remove1000/vant");
BENCHMARK(ArrayPeer)->Name("array/insert_remove1000/peer");
VANT_BENCH_LIMIT("array/insert_remove1000", 1.0);

}  // namespace
