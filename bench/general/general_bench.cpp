// Speed of the general-search kernels at the widths 1, 2, 4, 8 and 16 on the same values (candidates
// tried per second), sieved against plain on the same values and range, and whole items through
// SumSearch. bench/general/end_to_end.sh times an item through powerhunt-cli.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/support/scratch_folder.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/general/general_search.h"
#include "search/general/kernels.h"
#include "search/general/search_state.h"
#include "ui/pane/output_pane.h"

namespace {

WorkItem Value(uint32_t k, uint32_t m, uint32_t n, uint32_t x, uint32_t depth) {
    WorkItem item;
    item.kind = depth ? Fast : Sum;
    item.power = k;
    item.leftTerms = m;
    item.rightTerms = n;
    item.variant = Exact;
    item.start = item.current = x;
    item.end = x + 1;
    item.limit = depth;
    return item;
}

// One value per iteration through the kernel of the group at the width of `state.range(0)`.
void RunKernel(benchmark::State& state, int group, const WorkItem& item) {
    EnterScratchFolder();
    static const int kBandOfWidth[33] = {0, 0, 1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6};
    const int slot = group + kBandOfWidth[state.range(0)];
    const uint64_t before = SearchCandidatesTried;
    for (auto _ : state) {
        if (SearchValueWithSlot(item, slot) != 0) state.SkipWithError("internal error");
    }
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(SearchCandidatesTried - before), benchmark::Counter::kIsRate);
}

// x^3 = y1^3 + y2^3 + y3^3 + y4^3 at x 1000: fits one word.
void BM_OneLeftPlain(benchmark::State& state) { RunKernel(state, kOneLeftPlainSlot, Value(3, 1, 4, 1000, 0)); }
// x1^3 + x2^3 = y1^3 + y2^3 + y3^3 at x1 120.
void BM_SeveralLeftPlain(benchmark::State& state) {
    RunKernel(state, kSeveralLeftPlainSlot, Value(3, 2, 3, 120, 0));
}
void BM_Fast(benchmark::State& state) { RunKernel(state, kFastSlot, Value(3, 2, 3, 120, 20)); }

// The sieved kinds on values that fit one word: x^4 = y1^4 + … + y4^4 at x 253 (prime to 2 and 5),
// and x1^4 + x2^4 = y1^4 + y2^4 + y3^4 at x1 158; the plain kernels on the same values beside them.
void BM_OneLeftSieved(benchmark::State& state) { RunKernel(state, kOneLeftSievedSlot, Value(4, 1, 4, 253, 0)); }
void BM_OneLeftPlainSameValue(benchmark::State& state) {
    RunKernel(state, kOneLeftPlainSlot, Value(4, 1, 4, 253, 0));
}
void BM_SeveralLeftSieved(benchmark::State& state) {
    RunKernel(state, kSeveralLeftSievedSlot, Value(4, 2, 3, 158, 0));
}
void BM_SeveralLeftPlainSameValue(benchmark::State& state) {
    RunKernel(state, kSeveralLeftPlainSlot, Value(4, 2, 3, 158, 0));
}
// The right side no longer than the left: x1^4 + x2^4 = y1^4 + y2^4 at x1 158.
void BM_SeveralLeftSievedShort(benchmark::State& state) {
    RunKernel(state, kSeveralLeftSievedSlot, Value(4, 2, 2, 158, 0));
}
void BM_SeveralLeftPlainShort(benchmark::State& state) {
    RunKernel(state, kSeveralLeftPlainSlot, Value(4, 2, 2, 158, 0));
}
// Three left terms, two right: x1^4 + x2^4 + x3^4 = y1^4 + y2^4 at x1 60.
void BM_SeveralLeftSievedFewer(benchmark::State& state) {
    RunKernel(state, kSeveralLeftSievedSlot, Value(4, 3, 2, 60, 0));
}
void BM_SeveralLeftPlainFewer(benchmark::State& state) {
    RunKernel(state, kSeveralLeftPlainSlot, Value(4, 3, 2, 60, 0));
}
// With more right terms the division by 2^4 shortens the deeper levels: m 2, n 5 at x1 60.
void BM_SeveralLeftSievedLong(benchmark::State& state) {
    RunKernel(state, kSeveralLeftSievedSlot, Value(4, 2, 5, 60, 0));
}
void BM_SeveralLeftPlainLong(benchmark::State& state) {
    RunKernel(state, kSeveralLeftPlainSlot, Value(4, 2, 5, 60, 0));
}

BENCHMARK(BM_OneLeftPlain)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftPlain)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLeftSieved)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLeftPlainSameValue)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftSieved)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftPlainSameValue)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftSievedShort)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftPlainShort)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftSievedFewer)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftPlainFewer)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftSievedLong)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeveralLeftPlainLong)->Arg(1)->Unit(benchmark::kMillisecond);

// One range of values searched sieved and plain: x^4 = y1^4 + … + y4^4 for x in [1200, 1240) (two
// words per number), a few seconds plain.
void RunRange(benchmark::State& state, int slot) {
    EnterScratchFolder();
    const uint64_t before = SearchCandidatesTried;
    for (auto _ : state) {
        for (uint32_t x = 1200; x < 1240; ++x) {
            WorkItem item = Value(4, 1, 4, x, 0);
            item.end = 1240;
            if (SearchValueWithSlot(item, slot) != 0) state.SkipWithError("internal error");
        }
    }
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(SearchCandidatesTried - before), benchmark::Counter::kIsRate);
}
// Every x below 500 with x^5 a sum of at most four fifth powers, in mode Exact, with the kernel the
// search uses (one left term, no sieve, two words): the kernels' share of SUM=5,2,500,1,4,2,2,0.
void BM_FifthPowersTo500(benchmark::State& state) {
    EnterScratchFolder();
    const uint64_t before = SearchCandidatesTried;
    for (auto _ : state) {
        for (uint32_t x = 2; x < 500; ++x) {
            WorkItem item = Value(5, 1, 4, x, 0);
            item.end = 500;
            if (SearchValueWithSlot(item, kOneLeftPlainSlot + 1) != 0) state.SkipWithError("internal error");
        }
    }
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(SearchCandidatesTried - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FifthPowersTo500)->Unit(benchmark::kMillisecond);

void BM_RangePlain(benchmark::State& state) { RunRange(state, kOneLeftPlainSlot + 1); }
void BM_RangeSieved(benchmark::State& state) { RunRange(state, kOneLeftSievedSlot + 1); }
BENCHMARK(BM_RangePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSieved)->Unit(benchmark::kMillisecond);

// A search that writes a result line every few microseconds: x^2 = y1^2 + y2^2 + y3^2 for x below
// 300, about 3,500 findings, each appended to the results file as it is found.
void BM_ManyFindings(benchmark::State& state) {
    EnterScratchFolder();
    for (auto _ : state) {
        for (uint32_t x = 2; x < 300; ++x) {
            WorkItem item = Value(2, 1, 3, x, 0);
            item.end = 300;
            if (SearchValueWithSlot(item, kOneLeftPlainSlot) != 0) state.SkipWithError("internal error");
        }
        state.PauseTiming();
        std::remove("SOLUTION.TXT");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManyFindings)->Unit(benchmark::kMillisecond);

// A whole item through the driver: SUM=5,2,150,1,4,0,2,0 finds 144^5 = 133^5 + 110^5 + 84^5 + 27^5.
void BM_SumItem(benchmark::State& state) {
    EnterScratchFolder();
    const uint64_t before = SearchCandidatesTried;
    for (auto _ : state) {
        WorkItem item;
        item.kind = Sum;
        item.power = 5;
        item.start = item.current = 2;
        item.end = 150;
        item.leftTerms = 1;
        item.rightTerms = 4;
        item.variant = Best;
        if (SumSearch(&item) != 0) state.SkipWithError("search did not finish");
    }
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(SearchCandidatesTried - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SumItem)->Unit(benchmark::kMillisecond);

}  // namespace
