// The plain and FAST search kernels, and the kernel table. Each kernel is a template on the word
// count W, instantiated for the seven widths, so that every word loop is unrolled. The recursion is
// an explicit stack of frames in the storage arrays: a level is entered and left with a few stores,
// and the position can be saved at any check point and rebuilt when the value is resumed.
#include "search/general/kernels.h"

#include <cstddef>
#include <cstdint>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/compiler.h"
#include "search/general/kernel_parts.h"
#include "search/general/multiword.h"
#include "search/general/report.h"
#include "search/general/search_state.h"

using namespace kernel;

namespace {

// Rebuilds right frames 1 … termCount from checkpointTerms (right terms from index `first`) as the
// forward search fills them; returns the number of frames rebuilt, or -1 with ComputeError 2.
template <int W, int kStride>
int RebuildRight(RightFrame<W>* right, int first) {
    const uint32_t* table = PowerTable.start;
    const uint32_t length = static_cast<uint32_t>(SearchTableLength);
    const int levels = static_cast<int>(SearchRightLevels);
    int rebuilt = 0;
    for (int i = 1; i <= termCount; ++i) {
        const int r = levels - i;
        if (r <= 0) break;
        const uint32_t y = checkpointTerms[first + i - 1];
        if (y == 0 || y >= length) {
            ComputeError = 2;
            return -1;
        }
        mw::DivideSmall<W>(right[i].bound, right[i - 1].remainder, static_cast<uint32_t>(r));
        if (mw::Subtract<W>(right[i].remainder, right[i - 1].remainder, table + size_t{y} * kStride)) break;
        right[i].term = y;
        rebuilt = i;
    }
    return rebuilt;
}

// x^k = y1^k + … + yt^k, x = current > y1 ≥ … ≥ yt ≥ 1, 2 ≤ t ≤ n.
template <int W>
void OneLeftPlainKernel() {
    constexpr int kStride = W;
    const uint32_t length = static_cast<uint32_t>(SearchTableLength);
    const uint32_t x = SearchCurrent;
    if (x >= length) {
        ComputeError = 1167;
        return;
    }
    const uint32_t* const table = PowerTable.start;
    auto* const right = reinterpret_cast<RightFrame<W>*>(SearchStorage.rightFrames);
    const LeftFrame<W>* const noLeft = nullptr;
    const double inverseK = 1.0 / SearchPower;
    CandidateCounter counter;
    int d;
    uint32_t y;
    int32_t r;
    uint32_t flags;
    uint32_t levelOneN = 0;
    uint32_t levelOneBound[W] = {};
    const uint32_t* power;
    PreparePairFilter(SearchPower);
    const PairFilterRecord& pf = PairFilter;
    const bool pairOn = pf.q > 1;
    PairLevel pair;
    if (pairOn) PreparePairSums(SearchPower, length - 1);
    uint32_t sumsLimit = PairSums.limit;

    if (resumeFromCheckpoint) {
        const uint32_t first = checkpointTerms[0];
        if (first == 0 || first >= length) {
            ComputeError = 2;
            return;
        }
        right[0].term = first;
        mw::Copy<W>(right[0].remainder, table + size_t{first} * kStride);
        const int rebuilt = RebuildRight<W, kStride>(right, 1);
        if (rebuilt < 0) return;
        d = rebuilt + 1;
        y = rebuilt > 0 ? right[rebuilt].term : first - 1;
        if (d == 1) goto level_one;
        goto enter;
    }
    if (x < 2) return;
    right[0].term = x;
    mw::Copy<W>(right[0].remainder, table + size_t{x} * kStride);
    d = 1;
    y = x - 1;
    goto level_one;

enter:  // level d ≥ 2, scan from y
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (r <= 1) {
        ++counter.tried;
        const uint32_t last = LastTerm<W, kStride, false>(table, right[d - 1].remainder, y, inverseK);
        if (last != 0) {
            right[d].term = last;
            if (!Solution<W, kStride, false>(right, noLeft, d)) return;
        }
        goto leave;
    }
    flags = PollControlFlags();
    if (PH_UNLIKELY(flags != 0)) {
        if (!CheckPoint<W, false>(right, noLeft, d, flags, 'S')) return;
    }
    if (r == 2 && pairOn) {
        if (!OpenPairLevel<W, kStride>(&pair, pf, sumsLimit, table, right, d, y)) goto leave;
        goto pair_scan;
    }
    mw::DivideSmall<W>(right[d].bound, right[d - 1].remainder, static_cast<uint32_t>(r));
    y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
scan:
    for (; y != 0; --y) {
        ++counter.tried;
        power = table + size_t{y} * kStride;
        if (mw::Less<W>(power, right[d].bound)) break;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, power)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (!Solution<W, kStride, false>(right, noLeft, d)) return;
            // Smaller terms here can still start longer solutions; only when no longer one is
            // wanted any more does the level end.
            if (static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
leave:
    --d;
    if (d == 0) return;
    y = right[d].term - 1;
    if (d == pair.depth) {
        pair.ym = StepDown(pair.ym, pf.q);
        goto pair_scan;
    }
    pair.depth = 0;
    if (d >= 2) goto scan;
level_one:
    for (; y != 0; --y) {
        ++counter.tried;
        const uint32_t n = SearchRightTerms;
        if (n == 0) break;
        if (n != levelOneN) {
            levelOneN = n;
            mw::DivideSmall<W>(levelOneBound, right[0].remainder, n);
        }
        power = table + size_t{y} * kStride;
        if (mw::Less<W>(power, levelOneBound)) break;
        if (mw::Subtract<W>(right[1].remainder, right[0].remainder, power)) {
            ComputeError = 7;
            return;
        }
        right[1].term = y;
        d = 2;
        goto enter;
    }
    return;

pair_scan:  // as scan, on the level before the last term
    for (; y != 0; --y, pair.ym = StepDown(pair.ym, pf.q)) {
        ++counter.tried;
        power = table + size_t{y} * kStride;
        if (mw::Less<W>(power, right[d].bound)) break;
        if (!MayLeaveAPower(pf, pair)) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, power)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (!Solution<W, kStride, false>(right, noLeft, d)) return;
            if (static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;
}

// x1^k + … + xm^k = y1^k + … + yt^k with current = x1 ≥ … ≥ xm ≥ 1, no right term equal to a left
// term, H − 1 ≥ y1 ≥ … ≥ yt ≥ 1, 2 ≤ t ≤ n. FAST adds a backtrack budget on the levels from the
// second on.
template <int W, bool kFast>
void SeveralLeftKernel() {
    constexpr int kStride = W + 1;  // power, use count
    constexpr char kLetter = kFast ? 'F' : 'S';
    const uint32_t length = static_cast<uint32_t>(SearchTableLength);
    const uint32_t x = SearchCurrent;
    const uint32_t m = SearchLeftTerms;
    if (x >= length) {
        ComputeError = 1167;
        return;
    }
    uint32_t* const table = PowerTable.start;
    auto* const right = reinterpret_cast<RightFrame<W>*>(SearchStorage.rightFrames);
    auto* const left = reinterpret_cast<LeftFrame<W>*>(SearchStorage.leftFrames);
    const double inverseK = 1.0 / SearchPower;
    const bool hidden = GetSettingInt("Hidden") != 0;
    const bool fresh = !resumeFromCheckpoint;
    uint32_t budget = SearchDepth;
    uint32_t li;  // the left term being chosen (1 … m − 1)
    CandidateCounter counter;
    int d;
    uint32_t y;
    int32_t r;
    uint32_t flags;
    uint32_t levelOneN = 0;
    uint32_t levelOneBound[W] = {};
    uint32_t* entry;
    auto useCount = [table](uint32_t v) -> uint32_t& { return table[size_t{v} * kStride + W]; };
    // FAST counts every descent against its budget, so it descends also where the filter would skip.
    PreparePairFilter(SearchPower);
    const PairFilterRecord& pf = PairFilter;
    const bool pairOn = !kFast && pf.q > 1;
    PairLevel pair;
    if (pairOn) PreparePairSums(SearchPower, length - 1);
    uint32_t sumsLimit = PairSums.limit;

    if (!fresh) {
        for (li = 0; li < m; ++li) {
            const uint32_t v = checkpointTerms[li];
            if (v == 0 || v >= length) {
                ComputeError = 2;
                return;
            }
            left[li].term = v;
            if (li == 0) {
                mw::Copy<W>(left[0].sum, table + size_t{v} * kStride);
            } else if (mw::Add<W>(left[li].sum, left[li - 1].sum, table + size_t{v} * kStride)) {
                ComputeError = 20;
                return;
            }
            ++useCount(v);
        }
        li = m - 1;
        mw::Copy<W>(right[0].remainder, left[m - 1].sum);
        const int rebuilt = RebuildRight<W, kStride>(right, static_cast<int>(m));
        if (rebuilt < 0) return;
        d = rebuilt + 1;
        y = rebuilt > 0 ? right[rebuilt].term : length - 1;
        if (d == 1) goto level_one_start;
        goto enter;
    }
    if (x < 2) return;
    left[0].term = x;
    mw::Copy<W>(left[0].sum, table + size_t{x} * kStride);
    ++useCount(x);
    li = 0;
    y = x;
    if (m == 1) goto right_side;
    li = 1;

left_choice:  // left term li from y downward (repeats allowed)
    while (y != 0) {
        if (mw::Add<W>(left[li].sum, left[li - 1].sum, table + size_t{y} * kStride)) {
            for (uint32_t i = 0; i < li; ++i) --useCount(left[i].term);
            ComputeError = 9;
            return;
        }
        left[li].term = y;
        ++useCount(y);
        if (li + 1 < m) {
            ++li;
            continue;
        }
        goto right_side;
    }
    // This left level is exhausted: back to the previous one.
    --li;
    if (li == 0) goto finished;
    --useCount(left[li].term);
    y = left[li].term - 1;
    goto left_choice;

right_side:
    mw::Copy<W>(right[0].remainder, left[m - 1].sum);
    d = 1;
    y = length - 1;
level_one_start:
    y = HighestFit<W, kStride>(table, right[0].remainder, y);
    pair.depth = 0;
    if (pairOn && SearchRightTerms <= 2) {
        // Level 2 is the last: a left sum that is no sum of two k-th powers has no right side.
        if (!StartPairLevel<W>(&pair, pf, right[0].remainder, y, 1)) goto right_done;
        if (!MayEndInPair<W>(sumsLimit, right[0].remainder, y)) goto right_done;
    }
    goto level_one;

enter:  // right level d ≥ 2, scan from y
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (r <= 1) {
        ++counter.tried;
        const uint32_t last = LastTerm<W, kStride, true>(table, right[d - 1].remainder, y, inverseK);
        if (last != 0) {
            right[d].term = last;
            if (!Solution<W, kStride, true>(right, left, d)) return;
        }
        goto leave;
    }
    flags = PollControlFlags();
    if (PH_UNLIKELY(flags != 0)) {
        if (!CheckPoint<W, true>(right, left, d, flags, kLetter)) {
            if (ComputeError == 0) {
                for (uint32_t i = 0; i <= li; ++i) --useCount(left[i].term);
            }
            return;
        }
    }
    if (pairOn && r == 2) {
        if (!OpenPairLevel<W, kStride>(&pair, pf, sumsLimit, table, right, d, y)) goto leave;
        goto pair_scan;
    }
    mw::DivideSmall<W>(right[d].bound, right[d - 1].remainder, static_cast<uint32_t>(r));
    y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
scan:
    for (; y != 0; --y) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (entry[W] != 0) continue;
        if (mw::Less<W>(entry, right[d].bound)) break;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (!Solution<W, kStride, true>(right, left, d)) return;
            // Smaller terms here can still start longer solutions; only when no longer one is
            // wanted any more does the level end.
            if (static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
leave:
    --d;
    if (d == 0) goto right_done;
    y = right[d].term - 1;
    if (d == pair.depth) {
        pair.ym = StepDown(pair.ym, pf.q);
        if (d == 1) goto level_one;
        goto pair_scan;
    }
    pair.depth = 0;
    if (d == 1) goto level_one;
    if constexpr (kFast) {
        if (budget == 0) goto leave;
        --budget;
    }
    goto scan;

level_one:
    for (; y != 0; --y, pair.ym = StepDown(pair.ym, pf.q)) {
        ++counter.tried;
        if (hidden && y <= x) break;
        entry = table + size_t{y} * kStride;
        if (entry[W] != 0) continue;
        if (mw::Subtract<W>(right[1].remainder, right[0].remainder, entry)) continue;
        const uint32_t n = SearchRightTerms;
        if (n == 0) break;
        if (n != levelOneN) {
            levelOneN = n;
            mw::DivideSmall<W>(levelOneBound, right[0].remainder, n);
        }
        if (mw::Less<W>(entry, levelOneBound)) break;
        if (pair.depth == 1 && !MayLeaveAPower(pf, pair)) continue;
        // A right side of one term is never a solution, and nothing below a zero remainder can be.
        if (mw::IsZero<W>(right[1].remainder)) continue;
        right[1].term = y;
        d = 2;
        goto enter;
    }
right_done:
    pair.depth = 0;
    if (li == 0) goto finished;  // one left term (FAST)
    levelOneN = 0;
    --useCount(left[li].term);
    y = left[li].term - 1;
    goto left_choice;

finished:
    --useCount(left[0].term);
    if (fresh) {
        for (uint32_t v = 0; v < length; ++v) {
            if (useCount(v) != 0) {
                ComputeError = 57;
                return;
            }
        }
    }
    return;

pair_scan:  // as scan, on the level before the last term
    for (; y != 0; --y, pair.ym = StepDown(pair.ym, pf.q)) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (entry[W] != 0) continue;
        if (mw::Less<W>(entry, right[d].bound)) break;
        if (!MayLeaveAPower(pf, pair)) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (!Solution<W, kStride, true>(right, left, d)) return;
            if (static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;
}

constexpr std::array<SearchKernel, kKernelSlots> MakeKernelTable() {
    std::array<SearchKernel, kKernelSlots> table{};
    for (auto& slot : table) slot = UnimplementedKernel;
    const SearchKernel oneLeft[7] = {OneLeftPlainKernel<1>, OneLeftPlainKernel<2>,  OneLeftPlainKernel<3>,
                                     OneLeftPlainKernel<4>, OneLeftPlainKernel<8>,  OneLeftPlainKernel<16>,
                                     OneLeftPlainKernel<32>};
    const SearchKernel severalLeft[7] = {SeveralLeftKernel<1, false>,  SeveralLeftKernel<2, false>,
                                         SeveralLeftKernel<3, false>,  SeveralLeftKernel<4, false>,
                                         SeveralLeftKernel<8, false>,  SeveralLeftKernel<16, false>,
                                         SeveralLeftKernel<32, false>};
    const SearchKernel fast[7] = {SeveralLeftKernel<1, true>,  SeveralLeftKernel<2, true>,
                                  SeveralLeftKernel<3, true>,  SeveralLeftKernel<4, true>,
                                  SeveralLeftKernel<8, true>,  SeveralLeftKernel<16, true>,
                                  SeveralLeftKernel<32, true>};
    const SearchKernel oneLeftSieved[7] = {OneLeftSievedKernel<1>, OneLeftSievedKernel<2>,  OneLeftSievedKernel<3>,
                                           OneLeftSievedKernel<4>, OneLeftSievedKernel<8>,  OneLeftSievedKernel<16>,
                                           OneLeftSievedKernel<32>};
    const SearchKernel severalLeftSieved[7] = {SeveralLeftSievedKernel<1>,  SeveralLeftSievedKernel<2>,
                                               SeveralLeftSievedKernel<3>,  SeveralLeftSievedKernel<4>,
                                               SeveralLeftSievedKernel<8>,  SeveralLeftSievedKernel<16>,
                                               SeveralLeftSievedKernel<32>};
    for (int band = 0; band < 7; ++band) {
        table[kOneLeftPlainSlot + band] = oneLeft[band];
        table[kOneLeftSievedSlot + band] = oneLeftSieved[band];
        table[kSeveralLeftSievedSlot + band] = severalLeftSieved[band];
        table[kSeveralLeftPlainSlot + band] = severalLeft[band];
        table[kFastSlot + band] = fast[band];
    }
    return table;
}

}  // namespace

const std::array<SearchKernel, kKernelSlots> SearchKernels = MakeKernelTable();
