// PlatParallel.h: the one parallel loop of the library (not installed).
//
// The library starts threads only for the host: Vant_SetWorkerThreads sets
// how many one call may start besides the caller's, 0 by default. Work that
// can be shared out is written as a loop over task numbers and run through
// Plat_ParallelFor, which runs it on the caller's thread alone, in order,
// unless the host asked for workers. Host hooks are never called from a
// worker: the tasks given here call none.
#pragma once

#include <cstddef>
#include <functional>

// A task of the loop: task i on the thread numbered t (0 is the caller's;
// the others count up from 1, below the loop's thread count), so that a task
// can keep scratch memory per thread. False stops the loop.
typedef std::function<bool(std::size_t i, unsigned t)> PlatLoopTask;

// How many threads a loop over nCount tasks runs on as the host has set it:
// the caller's and at most one more per worker, never more than the tasks
// (1 for a loop of one task or none).
unsigned Plat_LoopThreads(std::size_t nCount);

// Runs work(i, t) once for every i below nCount, on up to nThreads threads
// (the caller's among them, the others started for this call and joined
// before it returns; with fewer when the system starts no more, and with
// only the caller's when nThreads is 1 or 0). The tasks are taken in rising
// order. When inOrder is given, each task goes on with inOrder(i, t) on the
// same thread once work(i, t) has returned: those calls run one at a time in
// rising order of i, so that what work made side by side is used in order.
// On one thread the calls are work(0), inOrder(0), work(1), inOrder(1), ...
// True when every call returned true. A call that returns false or throws
// (the exception is caught here) fails the loop: no call starts after it
// and the tasks not reached are left out.
bool Plat_ParallelFor(std::size_t nCount, unsigned nThreads, const PlatLoopTask& work,
                      const PlatLoopTask& inOrder = nullptr);

// Tests observe the loop: fn(i) is called on the thread that is about to
// run task i, before work(i, t). Null removes it.
void Plat_SetLoopObserver(void (*fn)(std::size_t i));
