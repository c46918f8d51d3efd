// Sums generated per second by the AVL search: whole ADD items of a few top values for the powers
// 3, 4 and 5, with pools of 1 and 64 megabytes. A generated sum is one that falls inside the window
// (and, for even powers, passes the residue filter) and is handed to the sum tree.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <string>

#include "bench/support/scratch_folder.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/avl/avl_search.h"
#include "search/avl/pair_blocks.h"

namespace {

void RunItem(benchmark::State& state, uint32_t power, uint32_t start, uint32_t count, uint32_t terms) {
    EnterScratchFolder();
    const uint32_t memoryMB = static_cast<uint32_t>(state.range(0));
    uint64_t sums = 0;
    for (auto _ : state) {
        WorkItem item;
        item.kind = Add;
        item.power = power;
        item.start = start;
        item.end = start + count;
        item.terms = terms;
        item.memoryMB = memoryMB;
        ControlFlags.store(0);
        ComputeError = 0;
        AvlSearch(&item);
        if (ComputeError != 0) state.SkipWithError("internal error");
        sums += AvlSumsGenerated();
    }
    state.counters["sums/s"] = benchmark::Counter(static_cast<double>(sums), benchmark::Counter::kIsRate);
    state.counters["sums"] =
        benchmark::Counter(static_cast<double>(sums), benchmark::Counter::kAvgIterations);
}

// Items of a few hundred thousand to a few million sums per top value: a 1 MB pool (32768 nodes)
// overflows on each of them and runs many windows, a 64 MB pool holds every window whole.
void BM_AvlPower3(benchmark::State& state) { RunItem(state, 3, 3000, 2, 3); }
void BM_AvlPower4(benchmark::State& state) { RunItem(state, 4, 1000, 2, 3); }
void BM_AvlPower5(benchmark::State& state) { RunItem(state, 5, 200, 2, 4); }
// Two terms, as the taxicab and fourth-power rows of bench/compare: with 64 MB every window fits and
// the top values come from blocks of top values (second argument 1) or take their own passes (0).
void RunPairs(benchmark::State& state, uint32_t power, uint32_t start) {
    SetPairBlocks(state.range(1) != 0);
    RunItem(state, power, start, 200, 2);
    SetPairBlocks(true);
}
void BM_AvlPairs3(benchmark::State& state) { RunPairs(state, 3, 11000); }
void BM_AvlPairs4(benchmark::State& state) { RunPairs(state, 4, 8000); }

}  // namespace

BENCHMARK(BM_AvlPower3)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvlPower4)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvlPower5)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvlPairs3)->Args({64, 0})->Args({64, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AvlPairs4)->Args({64, 0})->Args({64, 1})->Unit(benchmark::kMillisecond);
