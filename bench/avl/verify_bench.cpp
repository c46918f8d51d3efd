// Time per sum verification, as the AVL search runs it on every coincidence: the values that two
// pairs of cubes share near the top of the item ADD=3,1,11700,2,64 (two terms), a smaller set of such
// values with three terms, and sums of two fifth powers above 2^64 (the 128-bit path). Each
// verification writes its lines to the results file, as in a real run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/support/scratch_folder.h"
#include "core/run_state.h"
#include "search/avl/sum_verify.h"
#include "search/avl/value128.h"

namespace {

// Every value in [low, high) that is a^3 + b^3 (a ≥ b ≥ 1) in at least two ways, ascending.
std::vector<uint64_t> SharedCubeSums(uint64_t low, uint64_t high) {
    std::vector<uint64_t> sums;
    for (uint64_t a = 1; a * a * a < high; ++a) {
        for (uint64_t b = a; b >= 1; --b) {
            const uint64_t s = a * a * a + b * b * b;
            if (s < low) break;
            if (s < high) sums.push_back(s);
        }
    }
    std::sort(sums.begin(), sums.end());
    std::vector<uint64_t> shared;
    for (size_t i = 1; i < sums.size(); ++i)
        if (sums[i] == sums[i - 1] && (shared.empty() || shared.back() != sums[i])) shared.push_back(sums[i]);
    return shared;
}

void VerifyAll(benchmark::State& state, uint32_t power, uint32_t terms,
               const std::vector<__uint128_t>& values) {
    EnterScratchFolder();
    for (auto _ : state) {
        for (__uint128_t value : values) {
            ComputeError = 0;
            RunSumVerification(power, terms, FromU128(value));
            if (ComputeError != 0) state.SkipWithError("internal error");
        }
    }
    const double verifications = static_cast<double>(state.iterations()) * static_cast<double>(values.size());
    state.counters["values"] = static_cast<double>(values.size());
    state.counters["time/verify"] =
        benchmark::Counter(verifications, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<__uint128_t> Widen(const std::vector<uint64_t>& values) { return {values.begin(), values.end()}; }

// About 1,500 values with terms near 11700, the largest of the item.
void BM_VerifyCubesTwoTerms(benchmark::State& state) {
    static const std::vector<__uint128_t> values =
        Widen(SharedCubeSums(1'550'000'000'000, 1'600'000'000'000));
    VerifyAll(state, 3, 2, values);
}

// The same kind of values near 2.7e10 (terms near 3000), with three terms.
void BM_VerifyCubesThreeTerms(benchmark::State& state) {
    static const std::vector<__uint128_t> values = Widen(SharedCubeSums(26'000'000'000, 27'000'000'000));
    VerifyAll(state, 3, 3, values);
}

// a^5 + b^5 for a near 9000 (above 2^64) and b from a/2 up: one representation each.
void BM_VerifyFifthPowers128(benchmark::State& state) {
    static const std::vector<__uint128_t> values = [] {
        std::vector<__uint128_t> v;
        for (__uint128_t a = 9000; a < 9040; ++a) {
            const __uint128_t b = a / 2 + a % 7, a5 = a * a * a * a * a, b5 = b * b * b * b * b;
            v.push_back(a5 + b5);
        }
        return v;
    }();
    VerifyAll(state, 5, 2, values);
}

}  // namespace

BENCHMARK(BM_VerifyCubesTwoTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyCubesThreeTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFifthPowers128)->Unit(benchmark::kMillisecond);
