// Pieces shared by the plain and sieved kernels: the frame layouts, the copy of a position for a
// check point or a report, the check point itself and the last-term search. Included by the kernel
// sources only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "platform/compiler.h"
#include "search/general/multiword.h"
#include "search/general/power_table.h"
#include "search/general/report.h"
#include "search/general/search_state.h"

namespace kernel {

// Counts candidates in a register and publishes the count when the kernel returns.
struct CandidateCounter {
    uint64_t tried = 0;
    ~CandidateCounter() { SearchCandidatesTried += tried; }
};

// A right frame: 2·W + 3 words, which the storage reserves for its widest width.
template <int W>
struct RightFrame {
    uint32_t bound[W];
    uint32_t remainder[W];
    uint32_t term;
    uint32_t budget;
    uint32_t residue;
};

template <int W>
struct LeftFrame {
    uint32_t term;
    uint32_t sum[W];
    uint32_t counts;
    uint32_t residue;
};

// Copies the position (left terms, then right terms 1 … rightCount) for a report or a checkpoint;
// false, with ComputeError 1, when a term is not a valid entry.
template <int W, bool kSeveral>
NOINLINE bool CopyPosition(const RightFrame<W>* right, const LeftFrame<W>* left, int rightCount,
                           bool toCheckpoint) {
    const uint32_t m = SearchLeftTerms;
    const uint32_t length = static_cast<uint32_t>(SearchTableLength);
    int at = 0;
    if constexpr (kSeveral) {
        for (uint32_t i = 0; i < m; ++i) solutionTerms[at++] = left[i].term;
    } else {
        solutionTerms[at++] = right[0].term;
    }
    for (int i = 1; i <= rightCount; ++i) solutionTerms[at++] = right[i].term;
    for (int i = 0; i < at; ++i) {
        if (solutionTerms[i] == 0 || solutionTerms[i] >= length) {
            ComputeError = 1;
            return false;
        }
    }
    if (toCheckpoint) {
        for (int i = 0; i < at; ++i) checkpointTerms[i] = solutionTerms[i];
    }
    return true;
}

// Check point at the entry of level d: returns false when the kernel must be abandoned.
template <int W, bool kSeveral>
NOINLINE bool CheckPoint(const RightFrame<W>* right, const LeftFrame<W>* left, int d, uint32_t flags,
                         char letter) {
    termCount = d - 1;
    if (!CopyPosition<W, kSeveral>(right, left, d - 1, true)) return false;
    ReportProgress(letter);
    if ((flags & (StopRequested | DurationElapsed)) == 0) return true;
    SearchAbandoned = true;
    return false;
}

// A solution with t = d right terms: verifies it against the table and reports it; false on an
// internal error.
template <int W, int kStride, bool kSeveral>
NOINLINE bool Solution(const RightFrame<W>* right, const LeftFrame<W>* left, int d) {
    termCount = d;
    if (!CopyPosition<W, kSeveral>(right, left, d, false)) return false;
    const uint32_t* table = PowerTable.start;
    uint32_t rest[W];
    mw::Copy<W>(rest, right[0].remainder);
    for (int i = 1; i <= d; ++i) {
        if (mw::Subtract<W>(rest, rest, table + size_t{right[i].term} * kStride)) {
            ComputeError = 5;
            return false;
        }
    }
    if (!mw::IsZero<W>(rest)) {
        ComputeError = 6;
        return false;
    }
    ReportSolution();
    return true;
}

// Last right term at level d: the largest y ≤ start whose power does not exceed the remainder; a
// solution when it equals it (and, with use counts, when y is not a left term). The downward scan
// stops at the first power not above the remainder, so a binary search finds the same candidate.
template <int W, int kStride, bool kCounted>
ALWAYS_INLINE uint32_t LastTerm(const uint32_t* table, const uint32_t* remainder, uint32_t start) {
    if (start == 0 || mw::Less<W>(remainder, table + kStride)) return 0;
    // Branch-free halving: the answer stays in [low, low + count − 1]; the outcome of each compare is
    // unpredictable, so a conditional move beats a branch.
    uint32_t low = 1, count = start;
    while (count > 1) {
        const uint32_t half = count / 2;
        const uint32_t mid = low + half;
        low = mw::LessByBorrow<W>(remainder, table + size_t{mid} * kStride) ? low : mid;
        count -= half;
    }
    const uint32_t* entry = table + size_t{low} * kStride;
    if (!mw::Equal<W>(entry, remainder)) return 0;
    if constexpr (kCounted) {
        if (entry[W] != 0) return 0;
    }
    return low;
}

// The sieved kernels, instantiated in sieved_kernels.cpp for the seven widths.
template <int W>
void OneLeftSievedKernel();
template <int W>
void SeveralLeftSievedKernel();

}  // namespace kernel
