// The sieved kernels. For every sieve prime p in use, each side of a solution has as many terms prime
// to p as its sum is modulo the prime's modulus, so the right side can be searched by splitting off
// the terms prime to p first: what remains is divisible by p^k, and dividing it out leaves a much
// smaller number and a much shorter part of the table. Right terms chosen after such a division are
// held divided by the primes taken out so far; only a reported solution is multiplied back.
//
// Residue budgets are four byte counters in one word (byte j for slot j): subtracting a residue word
// is one 32-bit subtraction, and a byte that went below zero shows as its top bit.
#include <cstddef>
#include <cstdint>

#include "core/compute_thread.h"
#include "core/settings.h"
#include "platform/compiler.h"
#include "search/general/kernel_parts.h"
#include "search/general/multiword.h"
#include "search/general/residue_index.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"
#include "search/general/sieved_order.h"

namespace kernel {
namespace {

constexpr uint32_t kNegativeBytes = 0x80808080u;
constexpr uint32_t kNoResidueLimit = 0xFFFFFFFFu;

// The sieve of the running value, copied to the kernel's stack.
struct Sieve {
    int count;
    uint32_t prime[kSieveSlots];
    uint32_t modulus[kSieveSlots];
    uint32_t primePower[kSieveSlots];
    uint32_t powerSteps[kSieveSlots];
    uint32_t vacantMask;
};

Sieve LoadSieve() {
    const SieveModuliRecord& record = SieveModuli;
    Sieve s;
    s.count = record.count < 0 ? 0 : record.count > kSieveSlots ? kSieveSlots : record.count;
    for (int j = 0; j < kSieveSlots; ++j) {
        s.prime[j] = record.prime[j];
        s.modulus[j] = record.modulus[j] == 0 ? 1 : record.modulus[j];
        s.primePower[j] = record.primePower[j] == 0 ? 1 : record.primePower[j];
        s.powerSteps[j] = record.powerSteps[j];
    }
    s.vacantMask = record.vacantMask;
    return s;
}

ALWAYS_INLINE uint32_t ByteMask(int slot) { return 0xFFu << (8 * slot); }

ALWAYS_INLINE bool HasZeroByte(uint32_t v) { return ((v - 0x01010101u) & ~v & kNegativeBytes) != 0; }

// True when some byte of `budget` exceeds the same byte of `limit` (bytes of both at most 127).
ALWAYS_INLINE bool ExceedsLimit(uint32_t budget, uint32_t limit) {
    return (((limit | kNegativeBytes) - budget) & kNegativeBytes) != kNegativeBytes;
}

// At a first-phase level with `left` such levels still to come, the terms prime to slot j that are
// still missing must fit into them and into the j sieve levels after them.
ALWAYS_INLINE uint32_t PhaseLimit(uint32_t left) {
    if (left > 124) return 0x7F7F7F7Fu;
    return left | (left + 1) << 8 | (left + 2) << 16 | (left + 3) << 24;
}

// a = a / p^k in powerSteps divisions by primePower; false as soon as one leaves a remainder.
template <int W>
ALWAYS_INLINE bool DivideByPrimePower(uint32_t* a, const Sieve& s, int slot) {
    for (uint32_t i = 0; i < s.powerSteps[slot]; ++i) {
        if (mw::DivideSmall<W>(a, a, s.primePower[slot]) != 0) return false;
    }
    return true;
}

// The residue budget of a remainder: byte j is the remainder modulo modulus[j], the number of terms
// prime to prime[j] the rest of the right side must hold. False when one is not below `r`, the terms
// still to choose.
template <int W>
ALWAYS_INLINE bool ResidueBudget(const uint32_t* value, const Sieve& s, uint32_t r, uint32_t* budget) {
    uint32_t b = 0;
    for (int j = 0; j < s.count; ++j) {
        const uint32_t v = mw::ModSmall<W>(value, s.modulus[j]);
        if (v >= r) return false;
        b |= v << (8 * j);
    }
    *budget = b;
    return true;
}

// The bound of a phase-form level d with r terms still to choose: while n ≤ m every right term is a
// first-phase term, in descending order, so the term at d is at least the r-th part of the remainder;
// otherwise later terms may exceed it and the level has none (a bound of 0).
template <int W>
ALWAYS_INLINE void SetPhaseBound(RightFrame<W>* right, int d, int32_t r, int phaseLevels) {
    if (d <= phaseLevels && r >= 1 && SearchRightTerms <= static_cast<uint32_t>(phaseLevels)) {
        mw::DivideSmall<W>(right[d].bound, right[d - 1].remainder, static_cast<uint32_t>(r));
    } else {
        mw::SetSmall<W>(right[d].bound, 0);
    }
}

// x^k = y1^k + … + yt^k found with t = d: multiplies back the terms held divided by the sieve
// primes, verifies the sum with the table and reports it unless the search met the solution before
// in another order. 1 reported, 0 passed over, -1 on an internal error.
template <int W>
NOINLINE int OneLeftSievedSolution(const RightFrame<W>* right, int d, const Sieve& s) {
    constexpr int kStride = W + 1;
    termCount = d;
    if (!CopyPosition<W, false>(right, nullptr, d, false)) return -1;
    const uint32_t length = static_cast<uint32_t>(SearchTableLength);
    // The term of sieve level j + 1 is the last one taken before the division by prime[j]^k.
    for (int j = 0; j < s.count; ++j) {
        for (int i = j + 2; i <= d; ++i) {
            const uint64_t v = uint64_t{solutionTerms[i]} * s.prime[j];
            if (v >= length) {
                ComputeError = 2;
                return -1;
            }
            solutionTerms[i] = static_cast<uint32_t>(v);
        }
    }
    const uint32_t* table = PowerTable.start;
    uint32_t rest[W];
    mw::Copy<W>(rest, right[0].remainder);
    for (int i = 1; i <= d; ++i) {
        if (mw::Subtract<W>(rest, rest, table + size_t{solutionTerms[i]} * kStride)) {
            ComputeError = 5;
            return -1;
        }
    }
    if (!mw::IsZero<W>(rest)) {
        ComputeError = 6;
        return -1;
    }
    if (!IsFirstOneLeftOrder(solutionTerms + 1, d, s.prime, s.count)) return 0;
    return ReportSolution() ? 1 : -1;
}

// The several-left form with t = d: multiplies back, rejects a right side that reuses a left term
// (the terms held divided by a prime cannot be told apart from the left terms through their table
// entries), verifies with powers computed in W words and reports unless the search met the solution
// before in another order. 1 reported, 0 passed over, -1 on an internal error.
template <int W>
NOINLINE int SeveralLeftSievedSolution(const RightFrame<W>* right, const LeftFrame<W>* left, int d,
                                       const Sieve& s, bool hidden) {
    termCount = d;
    if (!CopyPosition<W, true>(right, left, d, false)) return -1;
    const uint32_t m = SearchLeftTerms;
    uint32_t* terms = solutionTerms + m - 1;  // terms[i] is y_i
    // The term of level m + j is the last one taken before the division by prime[j]^k.
    for (int j = 0; j < s.count; ++j) {
        for (int i = static_cast<int>(m) + 1 + j; i <= d; ++i) {
            const uint64_t v = uint64_t{terms[i]} * s.prime[j];
            if (v > 0xFFFFFFFFu) {
                ComputeError = 301;
                return -1;
            }
            terms[i] = static_cast<uint32_t>(v);
        }
    }
    for (int i = static_cast<int>(m) + 1; i <= d; ++i) {
        for (uint32_t l = 0; l < m; ++l) {
            if (solutionTerms[l] == terms[i]) return 0;
        }
    }
    if (hidden) {
        // Only solutions whose largest right term exceeds x1; here it may stand at any level.
        uint32_t largest = 0;
        for (int i = 1; i <= d; ++i) largest = terms[i] > largest ? terms[i] : largest;
        if (largest <= solutionTerms[0]) return 0;
    }
    const uint32_t k = SearchPower;
    uint32_t rest[W];
    mw::Copy<W>(rest, right[0].remainder);
    for (int i = 1; i <= d; ++i) {
        uint32_t power[W];
        mw::SetSmall<W>(power, terms[i]);
        for (uint32_t e = 1; e < k; ++e) {
            if (mw::MultiplySmall<W>(power, terms[i])) {
                ComputeError = 301;
                return -1;
            }
        }
        if (mw::Subtract<W>(rest, rest, power)) {
            ComputeError = 5;
            return -1;
        }
    }
    if (!mw::IsZero<W>(rest)) {
        ComputeError = 6;
        return -1;
    }
    if (!IsFirstSeveralLeftOrder(terms + 1, d, static_cast<int>(m), s.prime, s.count,
                                 static_cast<uint32_t>(SearchTableLength))) {
        return 0;
    }
    return ReportSolution() ? 1 : -1;
}

}  // namespace

// x^k = y1^k + … + yt^k as the one-left plain kernel, with levels 1 … count splitting off the term
// prime to slot d − 1 and dividing the rest by its prime's k-th power.
template <int W>
void OneLeftSievedKernel() {
    constexpr int kStride = W + 1;  // power, residue word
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
    const Sieve s = LoadSieve();
    const int sieveLevels = s.count;
    PreparePairFilter(SearchPower);
    const PairFilterRecord& pf = PairFilter;
    const bool pairOn = pf.q > 1;
    PairLevel pair;
    if (pairOn) PreparePairSums(SearchPower, length - 1);
    uint32_t sumsLimit = PairSums.limit;
    CandidateCounter counter;
    int d;
    uint32_t y;
    int32_t r;
    uint32_t flags;
    uint32_t budget;
    uint32_t top;  // x − 1: where every sieve level and the first ordinary level start
    int rebuilt;
    int found;
    const uint32_t* entry;

    if (resumeFromCheckpoint) {
        if (termCount > static_cast<int32_t>(SearchRightTerms)) {
            ComputeError = 401;
            return;
        }
        const uint32_t first = checkpointTerms[0];
        if (first == 0 || first >= length) {
            ComputeError = 2;
            return;
        }
        right[0].term = first;
        mw::Copy<W>(right[0].remainder, table + size_t{first} * kStride);
        right[0].budget = table[size_t{first} * kStride + W];
        if (HasZeroByte(right[0].budget | s.vacantMask)) goto fresh;
        rebuilt = 0;
        for (int i = 1; i <= termCount; ++i) {
            const int32_t ri = static_cast<int32_t>(SearchRightLevels) - i;
            if (ri <= 0) break;
            const uint32_t v = checkpointTerms[i];
            if (v == 0 || v >= length) {
                ComputeError = 2;
                return;
            }
            entry = table + size_t{v} * kStride;
            budget = right[i - 1].budget - entry[W];
            if (i <= sieveLevels) {
                if (budget & (kNegativeBytes | ByteMask(i - 1))) break;
                if (mw::Subtract<W>(right[i].remainder, right[i - 1].remainder, entry)) break;
                if (!DivideByPrimePower<W>(right[i].remainder, s, i - 1)) break;
                // n may have been lowered since this level was entered: the budget is taken as it was.
                ResidueBudget<W>(right[i].remainder, s, kNoResidueLimit, &right[i].budget);
            } else {
                mw::DivideSmall<W>(right[i].bound, right[i - 1].remainder, static_cast<uint32_t>(ri));
                if (budget & kNegativeBytes) break;
                if (mw::Subtract<W>(right[i].remainder, right[i - 1].remainder, entry)) break;
                right[i].budget = budget;
            }
            right[i].term = v;
            rebuilt = i;
        }
        if (rebuilt != termCount) {
            ComputeError = 801;
            return;
        }
        top = first - 1;
        d = rebuilt + 1;
        y = d <= sieveLevels + 1 ? top : right[rebuilt].term;
        goto enter;
    }
fresh:
    if (x < 2) return;
    right[0].term = x;
    mw::Copy<W>(right[0].remainder, table + size_t{x} * kStride);
    right[0].budget = table[size_t{x} * kStride + W];
    // A value divisible by a prime in use has only solutions that are multiples of smaller ones.
    if (HasZeroByte(right[0].budget | s.vacantMask)) return;
    top = x - 1;
    d = 1;
    y = top;

enter:  // level d, its scan starting at y
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (r <= 1) {
        ++counter.tried;
        const uint32_t last = LastTerm<W, kStride, false>(table, right[d - 1].remainder, y, inverseK);
        if (last != 0) {
            right[d].term = last;
            if (OneLeftSievedSolution<W>(right, d, s) < 0) return;
        }
        goto leave;
    }
    if (d <= sieveLevels) {
        y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
        goto sieve_scan;
    }
    flags = PollControlFlags();
    if (PH_UNLIKELY(flags != 0)) {
        if (!CheckPoint<W, false>(right, noLeft, d, flags, 'S')) return;
    }
    if (pairOn && r == 2) {
        if (!OpenPairLevel<W, kStride>(&pair, pf, sumsLimit, table, right, d, y)) goto leave;
        goto pair_scan;
    }
    mw::DivideSmall<W>(right[d].bound, right[d - 1].remainder, static_cast<uint32_t>(r));
    y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
ordinary_scan:
    for (; y != 0; --y) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        budget = right[d - 1].budget - entry[W];
        if (budget & kNegativeBytes) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        right[d].budget = budget;
        if (mw::IsZero<W>(right[d].remainder)) {
            found = OneLeftSievedSolution<W>(right, d, s);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;

sieve_scan:  // d ≤ count: the one term still prime to slot d − 1, or a multiple when none is left
    for (; y != 0; --y) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        budget = right[d - 1].budget - entry[W];
        if (budget & (kNegativeBytes | ByteMask(d - 1))) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        // Nothing completes a zero remainder, and it is not a solution here.
        if (mw::IsZero<W>(right[d].remainder)) continue;
        if (!DivideByPrimePower<W>(right[d].remainder, s, d - 1)) continue;
        if (!ResidueBudget<W>(right[d].remainder, s, static_cast<uint32_t>(r), &right[d].budget)) continue;
        right[d].term = y;
        ++d;
        y = top;
        goto enter;
    }

leave:
    --d;
    // Level 1 ends when a search mode lowered n to 1, as it does in the plain kernel.
    if (d <= 1 && (d == 0 || SearchRightTerms <= 1)) return;
    y = right[d].term - 1;
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (d == pair.depth) {
        pair.ym = StepDown(pair.ym, pf.q);
        goto pair_scan;
    }
    pair.depth = 0;
    if (d <= sieveLevels) goto sieve_scan;
    goto ordinary_scan;

pair_scan:  // as ordinary_scan, on the level before the last term
    for (; y != 0; --y, pair.ym = StepDown(pair.ym, pf.q)) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        if (!MayLeaveAPower(pf, pair)) continue;
        budget = right[d - 1].budget - entry[W];
        if (budget & kNegativeBytes) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        right[d].budget = budget;
        if (mw::IsZero<W>(right[d].remainder)) {
            found = OneLeftSievedSolution<W>(right, d, s);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;
}

// x1^k + … + xm^k = y1^k + … + yt^k as the several-left plain kernel, with the right side in the
// phase form: levels 1 … m in descending order, level m dividing by prime[0]^k, levels m + 1 … m +
// count − 1 splitting off slots 1 … count − 1, then ordinary levels. The first m levels have no bound
// while later terms may exceed them; what cuts them instead:
// - with n ≤ m the whole right side is in descending order, and they take the plain kernel's bound;
// - at the level before the last term (when the last term is real, not held divided) a remainder that
//   is no sum of two k-th powers ends the level before its scan, as in the plain kernel;
// - level m takes only the terms whose power matches the remainder modulo primePower[0], from the
//   table's residue index, and level m − 1 only a remainder that some term's power matches.
template <int W>
void SeveralLeftSievedKernel() {
    constexpr int kStride = W + 3;  // power, use count, residue word, prime-power residue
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
    const Sieve s = LoadSieve();
    const uint64_t residueModulus = s.primePower[0];
    const int phaseLevels = static_cast<int>(m);
    const int firstOrdinary = phaseLevels + s.count;
    PreparePairFilter(SearchPower);
    const PairFilterRecord& pf = PairFilter;
    const bool pairOn = pf.q > 1;
    PairLevel pair;
    if (pairOn) PreparePairSums(SearchPower, length - 1);
    uint32_t sumsLimit = PairSums.limit;
    const bool hidden = GetSettingInt("Hidden") != 0;
    // With one left term level m is level 1, whose scan has tests of its own: no index there.
    const bool indexed = m >= 2;
    const ResidueIndex& index =
        TableResidueIndex(table, kStride, W + 2, length, SearchPower, s.primePower[0]);
    struct IndexRelease {
        ~IndexRelease() { ReleaseLargeResidueIndex(); }
    } releaseAtReturn;
    const uint64_t* const keys = index.keys.data();
    size_t at = 0;  // level m: the keys of its residue class below `at` are still to scan
    bool fresh = !resumeFromCheckpoint;
    uint32_t li;  // the left term being chosen (1 … m − 1)
    CandidateCounter counter;
    int d;
    uint32_t y;
    int32_t r;
    uint32_t flags;
    uint32_t budget;
    uint32_t residue;
    int found;
    int rebuilt;
    uint32_t* entry;
    auto useCount = [table](uint32_t v) -> uint32_t& { return table[size_t{v} * kStride + W]; };
    // Where the forward search starts the scan of level d.
    auto scanStart = [&](int level) -> uint32_t {
        if (level == 1 || (level > phaseLevels && level <= firstOrdinary)) return length - 1;
        return right[level - 1].term;
    };

    if (!fresh) {
        for (li = 0; li < m; ++li) {
            const uint32_t v = checkpointTerms[li];
            if (v == 0 || v >= length) {
                for (uint32_t i = 0; i < li; ++i) --useCount(left[i].term);
                ComputeError = 2;
                return;
            }
            entry = table + size_t{v} * kStride;
            left[li].term = v;
            if (li == 0) {
                mw::Copy<W>(left[0].sum, entry);
                left[0].counts = entry[W + 1];
                left[0].residue = entry[W + 2];
            } else {
                if (mw::Add<W>(left[li].sum, left[li - 1].sum, entry)) {
                    for (uint32_t i = 0; i < li; ++i) --useCount(left[i].term);
                    ComputeError = 20;
                    return;
                }
                left[li].counts = left[li - 1].counts + entry[W + 1];
                const uint64_t sum = uint64_t{left[li - 1].residue} + entry[W + 2];
                left[li].residue = static_cast<uint32_t>(sum >= residueModulus ? sum - residueModulus : sum);
            }
            ++useCount(v);
        }
        if (HasZeroByte(left[m - 1].counts | s.vacantMask)) {
            for (uint32_t i = 0; i < m; ++i) --useCount(left[i].term);
            fresh = true;
            goto fresh_start;
        }
        li = m - 1;
        mw::Copy<W>(right[0].remainder, left[m - 1].sum);
        right[0].budget = left[m - 1].counts;
        right[0].residue = left[m - 1].residue;
        rebuilt = 0;
        for (int i = 1; i <= termCount; ++i) {
            const int32_t ri = static_cast<int32_t>(SearchRightLevels) - i;
            if (ri <= 0) break;
            const uint32_t v = checkpointTerms[m + i - 1];
            if (v == 0 || v >= length) {
                for (uint32_t l = 0; l < m; ++l) --useCount(left[l].term);
                ComputeError = 2;
                return;
            }
            entry = table + size_t{v} * kStride;
            budget = right[i - 1].budget - entry[W + 1];
            if (i < firstOrdinary) {
                SetPhaseBound(right, i, ri, phaseLevels);
                if (i <= phaseLevels) {
                    if ((budget & kNegativeBytes) || ExceedsLimit(budget, PhaseLimit(m - i))) break;
                } else if (budget & (kNegativeBytes | ByteMask(i - phaseLevels))) {
                    break;
                }
                if (mw::Subtract<W>(right[i].remainder, right[i - 1].remainder, entry)) break;
                residue = right[i - 1].residue >= entry[W + 2]
                              ? right[i - 1].residue - entry[W + 2]
                              : static_cast<uint32_t>(right[i - 1].residue + residueModulus - entry[W + 2]);
                right[i].budget = budget;
                right[i].residue = residue;
                if (i >= phaseLevels) {
                    const int e = i - phaseLevels;
                    if (e == 0 && residue != 0) break;
                    if (!DivideByPrimePower<W>(right[i].remainder, s, e)) break;
                    // n may have been lowered since this level was entered: the budget is taken as it was.
                    ResidueBudget<W>(right[i].remainder, s, kNoResidueLimit, &right[i].budget);
                }
            } else {
                mw::DivideSmall<W>(right[i].bound, right[i - 1].remainder, static_cast<uint32_t>(ri));
                if (budget & kNegativeBytes) break;
                if (mw::Subtract<W>(right[i].remainder, right[i - 1].remainder, entry)) break;
                right[i].budget = budget;
            }
            right[i].term = v;
            rebuilt = i;
        }
        if (rebuilt > termCount) {
            for (uint32_t l = 0; l < m; ++l) --useCount(left[l].term);
            ComputeError = 408;
            return;
        }
        d = rebuilt + 1;
        y = scanStart(d);
        goto enter;
    }
fresh_start:
    if (x < 2) return;
    left[0].term = x;
    entry = table + size_t{x} * kStride;
    mw::Copy<W>(left[0].sum, entry);
    left[0].counts = entry[W + 1];
    left[0].residue = entry[W + 2];
    ++useCount(x);
    li = 0;
    y = x;
    if (m == 1) goto right_side;
    li = 1;

left_choice:  // left term li from y downward (repeats allowed)
    while (y != 0) {
        entry = table + size_t{y} * kStride;
        if (mw::Add<W>(left[li].sum, left[li - 1].sum, entry)) {
            for (uint32_t i = 0; i < li; ++i) --useCount(left[i].term);
            ComputeError = 9;
            return;
        }
        left[li].term = y;
        left[li].counts = left[li - 1].counts + entry[W + 1];
        {
            const uint64_t sum = uint64_t{left[li - 1].residue} + entry[W + 2];
            left[li].residue = static_cast<uint32_t>(sum >= residueModulus ? sum - residueModulus : sum);
        }
        ++useCount(y);
        if (li + 1 < m) {
            ++li;
            continue;
        }
        goto right_side;
    }
    --li;
    if (li == 0) goto finished;
    --useCount(left[li].term);
    y = left[li].term - 1;
    goto left_choice;

right_side:
    // With every left term divisible by a prime in use, so is every right term: a multiple of a
    // smaller solution, or none.
    if (HasZeroByte(left[m - 1].counts | s.vacantMask)) goto right_done;
    mw::Copy<W>(right[0].remainder, left[m - 1].sum);
    right[0].budget = left[m - 1].counts;
    right[0].residue = left[m - 1].residue;
    d = 1;
    y = length - 1;

enter:  // right level d, its scan starting at y
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (r <= 1) {
        // With n at most 1 nothing is sought: a right side of one term is never a solution, and the
        // phase levels after level 1 would run past the n + 1 right frames.
        if (d == 1) goto leave;
        ++counter.tried;
        const uint32_t last = d <= phaseLevels
                                  ? LastTerm<W, kStride, true>(table, right[d - 1].remainder, y, inverseK)
                                  : LastTerm<W, kStride, false>(table, right[d - 1].remainder, y, inverseK);
        if (last != 0) {
            right[d].term = last;
            if (SeveralLeftSievedSolution<W>(right, left, d, s, hidden) < 0) return;
        }
        goto leave;
    }
    if (d >= 2) {
        flags = PollControlFlags();
        if (PH_UNLIKELY(flags != 0)) {
            if (!CheckPoint<W, true>(right, left, d, flags, 'S')) {
                if (ComputeError == 0) {
                    for (uint32_t i = 0; i <= li; ++i) --useCount(left[i].term);
                }
                return;
            }
        }
    }
    if (d < firstOrdinary) {
        if (pairOn && r == 2 && d <= phaseLevels) {
            // No sum of two k-th powers (nor one) modulo q: nothing completes the level.
            if (!pf.isPairSum[mw::ModSmall<W>(right[d - 1].remainder, pf.q)]) goto leave;
            // The last term is real when it is a first-phase term (d < m), or when the table's top
            // entry exceeds the remainder, which then bounds it whatever it is held as.
            const uint32_t highest = HighestFit<W, kStride>(table, right[d - 1].remainder, length - 1);
            if ((d < phaseLevels || highest < length - 1) &&
                !MayEndInPair<W>(sumsLimit, right[d - 1].remainder, highest)) {
                goto leave;
            }
        }
        SetPhaseBound(right, d, r, phaseLevels);
        y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
        if (indexed && d == phaseLevels) {
            at = KeysUpTo(index, right[d - 1].residue, y);
            goto residue_scan;
        }
        if (indexed && d + 1 == phaseLevels) goto before_residue_scan;
        goto phase_scan;
    }
    if (pairOn && r == 2) {
        if (!OpenPairLevel<W, kStride>(&pair, pf, sumsLimit, table, right, d, y)) goto leave;
        goto pair_scan;
    }
    mw::DivideSmall<W>(right[d].bound, right[d - 1].remainder, static_cast<uint32_t>(r));
    y = HighestFit<W, kStride>(table, right[d - 1].remainder, y);
ordinary_scan:
    for (; y != 0; --y) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        budget = right[d - 1].budget - entry[W + 1];
        if (budget & kNegativeBytes) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        right[d].budget = budget;
        if (mw::IsZero<W>(right[d].remainder)) {
            found = SeveralLeftSievedSolution<W>(right, left, d, s, hidden);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;

phase_scan:
    for (; y != 0; --y) {
        ++counter.tried;
        if (d == 1) {
            // A search mode lowered n to 1: level 1 ends, as it does in the plain kernel.
            if (SearchRightTerms <= 1) break;
            // Hidden: the largest right term must exceed x1. Past level 1 only terms below it follow
            // in the first phase, but the sieve levels after it start again from the top of the table.
            if (hidden && y <= x && SearchRightTerms <= m) break;
        }
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        // Level m keeps only a y whose power matches the remainder modulo primePower[0] (a zero
        // remainder matches too); testing that first passes over most candidates at once.
        if (d == phaseLevels && entry[W + 2] != right[d - 1].residue) continue;
        budget = right[d - 1].budget - entry[W + 1];
        if (d <= phaseLevels) {
            // Terms held divided by a prime are never compared with the left terms here; their
            // solutions are checked when multiplied back.
            if (entry[W] != 0) continue;
            if ((budget & kNegativeBytes) || ExceedsLimit(budget, PhaseLimit(m - static_cast<uint32_t>(d)))) {
                continue;
            }
        } else if (budget & (kNegativeBytes | ByteMask(d - phaseLevels))) {
            continue;
        }
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (d == 1) continue;  // a right side of one term is never a solution
            found = SeveralLeftSievedSolution<W>(right, left, d, s, hidden);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        right[d].budget = budget;
        if (d <= phaseLevels) {
            right[d].residue =
                right[d - 1].residue >= entry[W + 2]
                    ? right[d - 1].residue - entry[W + 2]
                    : static_cast<uint32_t>(right[d - 1].residue + residueModulus - entry[W + 2]);
            if (d < phaseLevels) {
                // The level before the last term comes next: its pair-sum test without entering it,
                // where every real term below the remainder is held by PairSums.
                if (pairOn && r == 3 && sumsLimit >= length - 1 &&
                    mw::Less<W>(right[d].remainder, table + size_t{length - 1} * kStride) &&
                    !MayBePairSum(PairSums, PairSumKey<W>(right[d].remainder))) {
                    continue;
                }
                ++d;
                goto enter;  // the next first-phase level starts at this term
            }
            // The rest of the right side must be a multiple of prime[0]^k: a cheap test first.
            if (right[d].residue != 0) continue;
            // Hidden, with every first-phase term at most x1: the rest must hold a larger term.
            if (hidden && right[1].term <= x && !mw::Less<W>(left[0].sum, right[d].remainder)) continue;
        }
        if (!DivideByPrimePower<W>(right[d].remainder, s, d - phaseLevels)) continue;
        if (!ResidueBudget<W>(right[d].remainder, s, static_cast<uint32_t>(r), &right[d].budget)) continue;
        ++d;
        y = length - 1;
        goto enter;
    }

leave:
    --d;
    if (d == 0) goto right_done;
    y = right[d].term - 1;
    r = static_cast<int32_t>(SearchRightLevels) - d;
    if (d == pair.depth) {
        pair.ym = StepDown(pair.ym, pf.q);
        goto pair_scan;
    }
    pair.depth = 0;
    if (d < firstOrdinary) {
        if (indexed && d == phaseLevels) {
            at = KeysUpTo(index, right[d - 1].residue, y);
            goto residue_scan;
        }
        if (indexed && d + 1 == phaseLevels) goto before_residue_scan;
        goto phase_scan;
    }
    goto ordinary_scan;

before_residue_scan:  // level m − 1 as phase_scan, the residue test first: most candidates fail it
    for (; y != 0; --y) {
        ++counter.tried;
        if (d == 1) {
            if (SearchRightTerms <= 1) break;
            if (hidden && y <= x && SearchRightTerms <= m) break;
        }
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        residue = right[d - 1].residue >= entry[W + 2]
                      ? right[d - 1].residue - entry[W + 2]
                      : static_cast<uint32_t>(right[d - 1].residue + residueModulus - entry[W + 2]);
        // A zero remainder, a solution, has residue 0: that case is decided after the subtraction.
        if (residue != 0 && !HasResidue(index, residue)) continue;
        if (entry[W] != 0) continue;
        budget = right[d - 1].budget - entry[W + 1];
        if ((budget & kNegativeBytes) || ExceedsLimit(budget, PhaseLimit(1))) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            if (d == 1) continue;  // a right side of one term is never a solution
            found = SeveralLeftSievedSolution<W>(right, left, d, s, hidden);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        if (residue == 0 && !HasResidue(index, 0)) continue;
        right[d].budget = budget;
        right[d].residue = residue;
        if (pairOn && r == 3 && sumsLimit >= length - 1 &&
            mw::Less<W>(right[d].remainder, table + size_t{length - 1} * kStride) &&
            !MayBePairSum(PairSums, PairSumKey<W>(right[d].remainder))) {
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;

residue_scan:  // level m as phase_scan, over the terms whose power has the remainder's residue
    while (at != 0 && keys[at - 1] >> 32 == right[d - 1].residue) {
        --at;
        y = static_cast<uint32_t>(keys[at]);
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        if (entry[W] != 0) continue;
        budget = right[d - 1].budget - entry[W + 1];
        if ((budget & kNegativeBytes) || ExceedsLimit(budget, PhaseLimit(0))) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        if (mw::IsZero<W>(right[d].remainder)) {
            found = SeveralLeftSievedSolution<W>(right, left, d, s, hidden);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        right[d].budget = budget;
        right[d].residue = 0;
        if (hidden && right[1].term <= x && !mw::Less<W>(left[0].sum, right[d].remainder)) continue;
        if (!DivideByPrimePower<W>(right[d].remainder, s, 0)) continue;
        if (!ResidueBudget<W>(right[d].remainder, s, static_cast<uint32_t>(r), &right[d].budget)) continue;
        ++d;
        y = length - 1;
        goto enter;
    }
    goto leave;

right_done:
    if (li == 0) goto finished;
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

pair_scan:  // as ordinary_scan, on the level before the last term
    for (; y != 0; --y, pair.ym = StepDown(pair.ym, pf.q)) {
        ++counter.tried;
        entry = table + size_t{y} * kStride;
        if (mw::Less<W>(entry, right[d].bound)) break;
        if (!MayLeaveAPower(pf, pair)) continue;
        budget = right[d - 1].budget - entry[W + 1];
        if (budget & kNegativeBytes) continue;
        if (mw::Subtract<W>(right[d].remainder, right[d - 1].remainder, entry)) continue;
        right[d].term = y;
        right[d].budget = budget;
        if (mw::IsZero<W>(right[d].remainder)) {
            found = SeveralLeftSievedSolution<W>(right, left, d, s, hidden);
            if (found < 0) return;
            if (found > 0 && static_cast<uint32_t>(d) >= SearchRightTerms) break;
            continue;
        }
        ++d;
        goto enter;
    }
    goto leave;
}

template void OneLeftSievedKernel<1>();
template void OneLeftSievedKernel<2>();
template void OneLeftSievedKernel<3>();
template void OneLeftSievedKernel<4>();
template void OneLeftSievedKernel<8>();
template void OneLeftSievedKernel<16>();
template void OneLeftSievedKernel<32>();
template void SeveralLeftSievedKernel<1>();
template void SeveralLeftSievedKernel<2>();
template void SeveralLeftSievedKernel<3>();
template void SeveralLeftSievedKernel<4>();
template void SeveralLeftSievedKernel<8>();
template void SeveralLeftSievedKernel<16>();
template void SeveralLeftSievedKernel<32>();

}  // namespace kernel
