// Velto throughput: values of x1 searched per second by Velto20, Velto2 and Velto10 without and with
// a table of sums of 16 and 64 megabytes, side by side with their routines before they moved onto
// the shared engine (old:1), and by one other member of each power; and the time InitVeltoTables
// takes to build a 64-megabyte table (preset maximum term) and a 256-megabyte one (sizing procedure).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "bench/support/scratch_folder.h"
#include "bench/velto/velto_previous.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"

namespace {

// Solution lines go to the results file of the current folder: run in a scratch folder.
const bool inScratchFolder = (EnterScratchFolder(), true);

WorkItem Item(uint32_t type, uint32_t start, uint32_t end, uint32_t memoryMB) {
    WorkItem item{};
    item.kind = Velto;
    item.variant = type;
    item.start = start;
    item.end = end;
    item.memoryMB = memoryMB;
    return item;
}

// The routine of `type`, or with `previous` its routine before the shared engine (types 2, 10, 20).
VeltoRoutine RoutineOf(uint32_t type, bool previous) {
    if (!previous) return VeltoRoutines[type];
    return type == 20 ? PreviousVelto20 : type == 2 ? PreviousVelto2 : PreviousVelto10;
}

// Runs the type's routine on the values [first, first + span) in turn, one per iteration. The
// values are chosen so that one takes a few milliseconds.
void BM_VeltoValues(benchmark::State& state) {
    const uint32_t type = uint32_t(state.range(0)), first = uint32_t(state.range(1)),
                   span = uint32_t(state.range(2)), memoryMB = uint32_t(state.range(3));
    const VeltoRoutine routine = RoutineOf(type, state.range(4) != 0);
    WorkItem item = Item(type, first, first + span, memoryMB);
    ComputeError = 0;
    ControlFlags.store(0);
    InitVeltoTables(&item);
    if (ComputeError != 0) {
        state.SkipWithError("initialization failed");
        ReleaseVeltoTables();
        return;
    }
    VeltoCurrentType = int32_t(type);
    VeltoResumeFlag = false;
    uint32_t value = first;
    int64_t values = 0;
    for (auto _ : state) {
        VeltoCurrentValue = int32_t(value);
        std::fill(std::begin(VeltoCounters), std::end(VeltoCounters), 0u);
        routine();
        benchmark::DoNotOptimize(VeltoCounters[0]);
        if (++value == first + span) value = first;
        ++values;
    }
    state.counters["values/s"] = benchmark::Counter(double(values), benchmark::Counter::kIsRate);
    ReleaseVeltoTables();
}

// type, first value, span, megabytes, previous routine. The last three rows take single values far
// up a work file, where one value of the previous routines takes seconds (the power tables end
// below 2^16 for (6,2,3), 2^21 for (6,2,4) and 2^12 for (8,3,6)).
void WrittenOut(benchmark::internal::Benchmark* b) {
    for (int64_t old : {0, 1}) {
        for (int64_t mb : {0, 16, 64}) {
            b->Args({20, 1000, 16, mb, old});
            b->Args({2, 300, 16, mb, old});
            b->Args({10, 60, 8, mb, old});
        }
        b->Args({20, 20000, 1, 0, old});
        b->Args({2, 4000, 1, 0, old});
        b->Args({10, 120, 1, 0, old});
    }
}
BENCHMARK(BM_VeltoValues)
    ->Apply(WrittenOut)
    ->ArgNames({"type", "x1", "span", "MB", "old"})
    ->Unit(benchmark::kMillisecond);

// One pass over each span of the rows above, once: the instruction counts of callgrind
// (--benchmark_filter=BM_VeltoOnePass) compare two versions without the noise of a loaded machine.
void BM_VeltoOnePass(benchmark::State& state) {
    const uint32_t type = uint32_t(state.range(0)), first = uint32_t(state.range(1)),
                   span = uint32_t(state.range(2)), memoryMB = uint32_t(state.range(3));
    const VeltoRoutine routine = RoutineOf(type, state.range(4) != 0);
    WorkItem item = Item(type, first, first + span, memoryMB);
    ComputeError = 0;
    ControlFlags.store(0);
    InitVeltoTables(&item);
    VeltoCurrentType = int32_t(type);
    VeltoResumeFlag = false;
    for (auto _ : state) {
        for (uint32_t value = first; value < first + span; ++value) {
            VeltoCurrentValue = int32_t(value);
            std::fill(std::begin(VeltoCounters), std::end(VeltoCounters), 0u);
            routine();
            benchmark::DoNotOptimize(VeltoCounters[0]);
        }
    }
    ReleaseVeltoTables();
}
BENCHMARK(BM_VeltoOnePass)
    ->Apply(WrittenOut)
    ->ArgNames({"type", "x1", "span", "MB", "old"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One engine member per power: (6,2,5), (8,3,7) and (10,2,11).
void EngineMembers(benchmark::internal::Benchmark* b) {
    for (int64_t mb : {0, 16}) {
        b->Args({6, 1000, 16, mb, 0});
        b->Args({5, 60, 8, mb, 0});
    }
    b->Args({21, 60, 8, 0, 0});
}
BENCHMARK(BM_VeltoValues)
    ->Apply(EngineMembers)
    ->ArgNames({"type", "x1", "span", "MB", "old"})
    ->Unit(benchmark::kMillisecond);

// Tables for an item of type 20 up to 8000 (power table of 8980 entries, enough for the maximum
// term of 256 megabytes).
void BM_InitVeltoTables(benchmark::State& state) {
    WorkItem item = Item(20, 1, 8000, uint32_t(state.range(0)));
    for (auto _ : state) {
        ComputeError = 0;
        InitVeltoTables(&item);
        if (ComputeError != 0) state.SkipWithError("initialization failed");
        benchmark::DoNotOptimize(VeltoTables.pairCount);
        ReleaseVeltoTables();
    }
}
BENCHMARK(BM_InitVeltoTables)->Arg(64)->Arg(256)->ArgName("MB")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
