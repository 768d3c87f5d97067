// VantBench.h: conventions of the side-by-side benchmarks.
//
// A comparison is two benchmarks whose names differ only in one path segment,
// "vant" for the project and "peer" for what it is measured against, e.g.
// "md5/64MiB/vant" and "md5/64MiB/peer". The reporter pairs them by the rest
// of the name and prints the ratio of the medians, the comparison's goal (the
// largest ratio it may reach) and "within" or "over"; a comparison kept only
// for the record says so instead.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace vant_bench {

// Registers the largest ratio the project may reach for a comparison.
bool Limit(const std::string& comparison, double maxRatio);
// Marks a comparison as shown for the record only, without a goal.
bool Record(const std::string& comparison);

// Heap allocations through operator new, counted from Start to Stop (for a
// benchmark's counters; the counting costs nothing outside).
void StartCountingAllocations();
uint64_t StopCountingAllocations();

}  // namespace vant_bench

#define VANT_BENCH_CONCAT2(a, b) a##b
#define VANT_BENCH_CONCAT(a, b) VANT_BENCH_CONCAT2(a, b)
#define VANT_BENCH_LIMIT(comparison, ratio) \
    static const bool VANT_BENCH_CONCAT(vant_bench_limit_, __LINE__) = ::vant_bench::Limit(comparison, ratio)
#define VANT_BENCH_RECORD(comparison) \
    static const bool VANT_BENCH_CONCAT(vant_bench_limit_, __LINE__) = ::vant_bench::Record(comparison)
