// Building blocks shared by the Velto routines: counting-level entry and control requests, residue
// set tests, root-bucket walks, the last-term lookup and the solution line. The routines combine
// them level by level; each block reads the tables of velto_tables.h.
#pragma once
#include <cstdint>

#include "core/run_state.h"
#include "platform/compiler.h"
#include "search/velto/velto_arith.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"

namespace velto {

// Internal error codes of the routines.
constexpr int32_t kErrorNotAPosition = 1;
constexpr int32_t kErrorLeftOverflow = 1001;
// A checkpoint's terms are not a position the search walks through (a damaged file).
constexpr int32_t kErrorResumePath = 1402;

// Entry to counting level `level` (1 = outermost): one more on its counter.
ALWAYS_INLINE void EnterLevel(int level, const int32_t* terms, int count) {
    ++VeltoCounters[level - 1];
    if (PH_UNLIKELY(VeltoLevelHook != nullptr)) VeltoLevelHook(level, terms, count);
}

// Stores the terms and calls VeltoProgress; true when the value is to be abandoned (a stop, or a
// term that is not a position of the power table).
bool StoreAndReport(const int32_t* terms, int count);

// At a level that serves control requests: true when the value is to be abandoned.
ALWAYS_INLINE bool ServeRequests(const int32_t* terms, int count) {
    if (PH_LIKELY((PollControlFlags() & (StopRequested | DisplayRequested | SaveRequested)) == 0)) return false;
    return StoreAndReport(terms, count);
}

namespace residue_detail {

// Moduli from index `from` on whose product stays below 2^32 form one group: the remainder is
// reduced once modulo the product, and each modulus of the group then divides a 32-bit value. Every
// divisor is a constant, so no division instruction is left.
constexpr int GroupEnd(int rule, int from) {
    const ResidueSetRule& r = kResidueSetRules[rule];
    uint64_t product = 1;
    int end = from;
    while (end < r.count && product * r.moduli[end] <= 0xFFFFFFFFull) product *= r.moduli[end++];
    return end;
}
constexpr uint32_t GroupProduct(int rule, int from, int end) {
    uint64_t product = 1;
    for (int i = from; i < end; ++i) product *= kResidueSetRules[rule].moduli[i];
    return uint32_t(product);
}
template <int Rule, int I, int End> ALWAYS_INLINE bool InGroup(uint32_t v, const ResidueSetList& list) {
    if constexpr (I == End) {
        return true;
    } else {
        constexpr uint32_t modulus = kResidueSetRules[Rule].moduli[I];
        if (!list.sets[I].member[v % modulus]) return false;
        return InGroup<Rule, I + 1, End>(v, list);
    }
}
template <int W, int Rule, int I> ALWAYS_INLINE bool InGroups(const uint32_t* r, const ResidueSetList& list) {
    if constexpr (I == kResidueSetRules[Rule].count) {
        return true;
    } else {
        constexpr int End = GroupEnd(Rule, I);
        constexpr uint32_t product = GroupProduct(Rule, I, End);
        const uint32_t v = ModuloBy<product, W>(r);
        if (!InGroup<Rule, I, End>(v, list)) return false;
        return InGroups<W, Rule, End>(r, list);
    }
}
template <int K, int W, int Terms> ALWAYS_INLINE bool InSetsFor(const uint32_t* r) {
    constexpr int rule = ResidueSetRuleIndex(K, Terms);
    if constexpr (rule < 0) {
        return true;
    } else {
        return InGroups<W, rule, 0>(r, VeltoTables.residueSets[Terms]);
    }
}

}  // namespace residue_detail

// True when the remainder lies in every residue set of power K for `terms` terms left.
template <int K, int W> ALWAYS_INLINE bool InResidueSets(const uint32_t* r, int terms) {
    using namespace residue_detail;
    switch (terms) {
        case 2: return InSetsFor<K, W, 2>(r);
        case 3: return InSetsFor<K, W, 3>(r);
        case 4: return InSetsFor<K, W, 4>(r);
        case 5: return InSetsFor<K, W, 5>(r);
        case 6: return InSetsFor<K, W, 6>(r);
        case 7: return InSetsFor<K, W, 7>(r);
        default: return true;
    }
}

// The table of sums rejects a remainder below its bound that is not a sum of two powers.
template <int W> ALWAYS_INLINE bool PairTableRejects(const uint32_t* r) {
    if (VeltoTables.pairSums == nullptr) return false;
    if (Compare<W>(r, VeltoTables.pairBound) >= 0) return false;
    return !FindPairSum(r);
}

// Position p in [1, limit) with p^k equal to the remainder, or -1.
template <int W> ALWAYS_INLINE int32_t FindPowerPosition(const uint32_t* r, int32_t limit) {
    int32_t lo = 1, hi = limit;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = Compare<W>(PowerEntry(mid), r);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

// Calls visit(position) for every position p < limit with p^k congruent to `residue` modulo the
// index modulus: each listed x, then x + q, x + 2q, ... visit returns 1 to go on, 0 to end the walk
// of this listed x (the powers only grow), -1 to end the whole walk.
template <class Visit> ALWAYS_INLINE bool WalkBucket(const ResidueIndex& index, uint32_t residue, int32_t limit,
                                                      Visit visit) {
    const uint32_t* slot = index.buckets + static_cast<size_t>(residue) * index.slots;
    for (uint32_t s = 0; s < index.slots && slot[s] != kFreeSlot; ++s) {
        for (int64_t p = slot[s]; p < limit; p += index.modulus) {
            int go = visit(int32_t(p));
            if (go < 0) return false;
            if (go == 0) break;
        }
    }
    return true;
}

// The solution line "(k,m,n) x1+x2...-y1-y2..." with every term at its actual value; it is signed
// and recorded, and counted in solutionCount.
void WriteSolution(const int32_t* terms);

// The first position p with p * scale not below `limit`: candidates whose actual value must stay
// below `limit` run over [.., result).
ALWAYS_INLINE int32_t ScaledLimit(int64_t limit, int64_t scale) { return int32_t((limit + scale - 1) / scale); }

}  // namespace velto
