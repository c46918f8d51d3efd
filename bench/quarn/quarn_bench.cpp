// Throughput of representative Quarn kernels on the full tables: triples (i, j) enumerated per second
// with the whole prime list, and candidates per second with the list cut to its six largest primes,
// so that candidate lines (which go to the results file) are frequent.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <string>

#include "bench/support/scratch_folder.h"
#include "search/quarn/quarn_kernels.h"
#include "search/quarn/quarn_tables.h"

namespace {

// Candidate lines go to the results file of the current folder: run in a scratch folder.
const bool inScratchFolder = (EnterScratchFolder(), true);

struct Case {
    int type;
    int32_t n;
    const char* what;
};
// Class A (type 24), class B (type 26) and a class of multiples of 5 (type 14).
constexpr Case kCases[] = {{24, 1001, "class A"}, {26, 1001, "class B"}, {14, 1002, "k multiple of 5"}};

// Triples the kernel enumerates for the value: the (i, j) of its sequences, multiples of 5 skipped.
int64_t Triples(int type, int32_t n, int32_t N) {
    int64_t count = 0;
    auto jCount = [&](int32_t first, int32_t step, int32_t last) {
        int64_t c = 0;
        for (int32_t j = first; j <= last; j += step) c += j % 5 != 0;
        return c;
    };
    if (type == 24) {
        for (int32_t i = 160 - n % 160; i <= n; i += 160) count += jCount(2, 2, N - 1);
    } else if (type == 26) {
        int32_t i = 5 - n % 5;
        if (!(i & 1)) i += 5;
        for (; i <= n; i += 10) count += jCount(1, 2, N - 1);
    } else if (type == 14) {
        for (int32_t i = 20 - n % 20; i < n; i += 20) count += jCount(1, 2, N - 1);
    }
    return count;
}

void BM_QuarnKernel(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const int primeLimit = static_cast<int>(state.range(1));
    SetQuarnTestLimits(0, primeLimit);
    if (!BuildQuarnTables(static_cast<uint32_t>(c.type))) {
        state.SkipWithError("tables");
        return;
    }
    const int64_t triples = Triples(c.type, c.n, QuarnN);
    int64_t candidates = 0;
    for (auto _ : state) {
        candidateCount = 0;
        QuarnKernels[c.type](c.n);
        candidates += candidateCount;
    }
    state.SetLabel(std::string("Quarn") + std::to_string(c.type) + " (" + c.what + ")" +
                   (primeLimit ? ", " + std::to_string(primeLimit) + " primes" : ""));
    state.counters["triples/s"] = benchmark::Counter(
        static_cast<double>(triples) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kIsRate);
    ReleaseQuarnTables();
    SetQuarnTestLimits(0, 0);
}

BENCHMARK(BM_QuarnKernel)->ArgsProduct({{0, 1, 2}, {0, 6}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
