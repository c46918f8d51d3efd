// Pieces shared by the plain and sieved kernels: the frame layouts, the copy of a position for a
// check point or a report, the check point itself and the last-term search. Included by the kernel
// sources only.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "platform/compiler.h"
#include "search/general/multiword.h"
#include "search/general/pair_filter.h"
#include "search/general/pair_sums.h"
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
    return ReportSolution();
}

// log2 of a W-word number of at least 1, to about 2^-32 relative: enough for a root within one.
template <int W>
ALWAYS_INLINE double Log2(const uint32_t* a) {
    if constexpr (W == 1) {
        return std::log2(static_cast<double>(a[0]));
    } else if constexpr (W == 2) {
        return std::log2(static_cast<double>(mw::Load64(a)));
    } else {
        int i = W - 1;
        while (i > 1 && a[i] == 0) --i;
        const uint64_t top = (uint64_t{a[i]} << 32) | a[i - 1];
        return std::log2(static_cast<double>(top)) + 32.0 * (i - 1);
    }
}

// The largest v ≤ start whose power does not exceed the remainder, 0 when none does (entry 0 holds
// 0): where a level's scan can begin without changing what it finds, since every larger candidate
// would leave a negative remainder and be passed over. Gallops down from start, then halves.
template <int W, int kStride>
ALWAYS_INLINE uint32_t HighestFit(const uint32_t* table, const uint32_t* remainder, uint32_t start) {
    if (!mw::Less<W>(remainder, table + size_t{start} * kStride)) return start;
    uint32_t high = start, low = 0, step = 1;  // the power of high exceeds the remainder
    while (step < high) {
        const uint32_t probe = high - step;
        if (!mw::Less<W>(remainder, table + size_t{probe} * kStride)) {
            low = probe;
            break;
        }
        high = probe;
        step <<= 1;
    }
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        if (mw::Less<W>(remainder, table + size_t{mid} * kStride)) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return low;
}

// Last right term at level d: the largest y ≤ start whose power does not exceed the remainder; a
// solution when it equals it (and, with use counts, when y is not a left term). The downward scan
// stops at the first power not above the remainder, so any search that finds that y finds the same
// candidate: a floating-point k-th root, corrected against the table, or a short halving.
template <int W, int kStride, bool kCounted>
ALWAYS_INLINE uint32_t LastTerm(const uint32_t* table, const uint32_t* remainder, uint32_t start,
                                double inverseK) {
    if (start == 0 || mw::Less<W>(remainder, table + kStride)) return 0;
    uint32_t low;
    // With one or two words the halving's compares are single instructions and beat the root.
    if (W >= 4 && start > 16) {
        const double root = std::exp2(Log2<W>(remainder) * inverseK);
        low = root >= start ? start : root < 1.0 ? 1 : static_cast<uint32_t>(root);
        while (low < start && !mw::Less<W>(remainder, table + size_t{low + 1} * kStride)) ++low;
        while (mw::Less<W>(remainder, table + size_t{low} * kStride)) --low;  // stops at 1 at the latest
    } else {
        // Branch-free halving: the answer stays in [low, low + count − 1].
        low = 1;
        uint32_t count = start;
        while (count > 1) {
            const uint32_t half = count / 2;
            const uint32_t mid = low + half;
            low = mw::LessByBorrow<W>(remainder, table + size_t{mid} * kStride) ? low : mid;
            count -= half;
        }
    }
    const uint32_t* entry = table + size_t{low} * kStride;
    if (!mw::Equal<W>(entry, remainder)) return 0;
    if constexpr (kCounted) {
        if (entry[W] != 0) return 0;
    }
    return low;
}

// The level whose next level is a last-term scan, filtered with PairFilter: the remainder of the
// level above modulo q and the candidate's y modulo q, stepped down with y.
struct PairLevel {
    int depth = 0;  // 0: no level filters
    uint32_t rest = 0;
    uint32_t ym = 0;
};

ALWAYS_INLINE uint32_t StepDown(uint32_t ym, uint32_t q) { return ym == 0 ? q - 1 : ym - 1; }

// False when remainder − y^k cannot be a k-th power: the last-term scan after y would find nothing.
ALWAYS_INLINE bool MayLeaveAPower(const PairFilterRecord& f, const PairLevel& level) {
    const uint32_t p = f.powerOf[level.ym];
    return f.isPower[level.rest >= p ? level.rest - p : level.rest + f.q - p] != 0;
}

// Starts filtering level d, whose scan begins at y below `remainder`; false when the remainder is no
// sum of two k-th powers (nor one) modulo q, so that the level cannot complete a solution.
template <int W>
ALWAYS_INLINE bool StartPairLevel(PairLevel* level, const PairFilterRecord& f, const uint32_t* remainder,
                                  uint32_t y, int d) {
    level->rest = mw::ModSmall<W>(remainder, f.q);
    if (!f.isPairSum[level->rest]) return false;
    level->depth = d;
    level->ym = y % f.q;
    return true;
}

// The key under which PairSums holds a remainder: its low 64 bits.
template <int W>
ALWAYS_INLINE uint64_t PairSumKey(const uint32_t* remainder) {
    if constexpr (W == 1) {
        return remainder[0];
    } else {
        return mw::Load64(remainder);
    }
}

// False when the level before the last term, whose scan begins at y below `remainder`, can complete
// nothing: every term it and the last level may take is held by PairSums and the remainder is no sum
// of their powers. `limit` is the kernel's copy of PairSums.limit, raised when the tables grow.
template <int W>
ALWAYS_INLINE bool MayEndInPair(uint32_t& limit, const uint32_t* remainder, uint32_t y) {
    if (PH_UNLIKELY(y - 1 >= limit)) {  // y = 0 included
        if (y == 0) return true;
        limit = GrowPairSums(y);
        if (y > limit) return true;
    }
    return MayBePairSum(PairSums, PairSumKey<W>(remainder));
}

// Starts fetching the bucket that a later candidate of level d − 1, kAhead terms below this one,
// will look up when it opens level d: those lookups miss the cache when the tables are large, and
// without this they would wait for memory one after another. The candidates between were fetched by
// the levels opened before, except at the start of a scan. Only a hint: a candidate the scan of
// level d − 1 never reaches wastes a fetch.
// Tables larger than this are read from memory, whose bandwidth the fetches of candidates that the
// residue test would reject waste: there the residue test comes first (at 8192 for fifth powers,
// 57 MB: 146 s against 170 s); below, its division costs more than it saves (at 4096, 14 MB: 11.7 s
// against 9.2 s).
constexpr uint64_t kPairSumBucketsInMemory = (uint64_t{32} << 20) / sizeof(PairSumBucket);

template <int W, int kStride, typename Frame>
ALWAYS_INLINE void PrefetchPairLevelAhead(const PairFilterRecord& f, const uint32_t* table, const Frame* right,
                                          int d) {
    constexpr uint32_t kAhead = 20;  // 6 and 12 ahead were slower: the fetch came too late
    const uint32_t term = right[d - 1].term;
    if (term <= kAhead) return;
    uint32_t next[W];
    mw::Subtract<W>(next, right[d - 2].remainder, table + size_t{term - kAhead} * kStride);
    if (PairSums.bucketCount > kPairSumBucketsInMemory && !f.isPairSum[mw::ModSmall<W>(next, f.q)]) return;
    PrefetchPairSum(PairSums, PairSumKey<W>(next));
}

// Opens level d, the level before the last term, whose scan starts at most at y: sets y to the
// largest term that fits, the level's bound (half the remainder) and its residue filter; false when
// the level can complete nothing. The residue test comes first, as it reads only a small table in
// the cache, then the pair-sum test, which reads memory and, when the incoming y is held already,
// comes before the search for the first term, so that a skipped level costs only the tests.
template <int W, int kStride, typename Frame>
ALWAYS_INLINE bool OpenPairLevel(PairLevel* pair, const PairFilterRecord& f, uint32_t& sumsLimit,
                                 const uint32_t* table, Frame* right, int d, uint32_t& y) {
    const uint32_t* remainder = right[d - 1].remainder;
    if (sumsLimit != 0) PrefetchPairLevelAhead<W, kStride>(f, table, right, d);
    pair->rest = mw::ModSmall<W>(remainder, f.q);
    if (!f.isPairSum[pair->rest]) return false;
    if (y - 1 < sumsLimit) {
        if (!MayBePairSum(PairSums, PairSumKey<W>(remainder))) return false;
        y = HighestFit<W, kStride>(table, remainder, y);
    } else {
        y = HighestFit<W, kStride>(table, remainder, y);
        if (!MayEndInPair<W>(sumsLimit, remainder, y)) return false;
    }
    pair->depth = d;
    pair->ym = y % f.q;
    mw::DivideSmall<W>(right[d].bound, remainder, 2);
    return true;
}

// The sieved kernels, instantiated in sieved_kernels.cpp for the seven widths.
template <int W>
void OneLeftSievedKernel();
template <int W>
void SeveralLeftSievedKernel();

}  // namespace kernel
