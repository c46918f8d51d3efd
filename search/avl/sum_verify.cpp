// The sum verification: the depth-first enumeration of the representations of S over a table of
// powers, the ten slots that keep them, the second phase that compares the kept ones for every other
// exponent, and the "Compute Sum" thread.
#include "search/avl/sum_verify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/compute_thread.h"
#include "core/exact_identity.h"
#include "core/processor.h"
#include "core/results.h"
#include "core/run_state.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "ui/pane/output_pane.h"

uint32_t VerifyPower = 0;
uint32_t VerifyTerms = 0;
Value128 VerifyValue = {};

namespace {

struct LevelRecord {
    Value128 bound;      // the smallest power allowed for this level's term
    uint32_t entry;      // index of the chosen CheckPowers entry
    Value128 remaining;  // what is left of S after this level's term
};

// Per run: d and the table 0^k … (d−1)^k. The level records (n + 1 of them, at most 256) are a fixed
// block: a run needs no allocation for them.
uint32_t tableEntries = 0;
Value128* CheckPowers = nullptr;
LevelRecord levels[kMaxSumTerms + 2];
int depth = 0;

RepresentationSlot slots[kRepresentationSlots];
int stored = 0;
// Whether the last run listed every representation and compared every kept pair, and whether it
// found more representations than the slots hold.
bool verified = false;
bool slotsOverflowed = false;
// Set when a line failed its exact check (and was not written); the second phase clears ComputeError
// at every pair, so the code is set once the verification ends.
bool falseLine = false;

// Second phase: t^f of every kept term in 256 bits, advanced by one factor t per exponent.
constexpr int kPowerWords = 8;
constexpr int kAccumulatorWords = 9;
uint32_t termPowers[kRepresentationSlots][kMaxSumTerms][kPowerWords];
bool termOverflow[kRepresentationSlots][kMaxSumTerms];

// b^k ≤ limit, for any b (no overflow: a power past 128 bits is above every limit).
bool PowerAtMost(__uint128_t b, uint32_t k, __uint128_t limit) {
    if (b <= 1 || k == 0) return (k == 0 ? 1 : b) <= limit;
    __uint128_t p = b;
    for (uint32_t step = 1; step < k; ++step) {
        if (p > limit / b) return false;
        p *= b;
    }
    return p <= limit;
}

// The largest r with r^k ≤ s (k ≥ 1), as a 128-bit number: a binary search, between bounds close
// around the floating-point root when they hold (they are checked), else over every r below 2^64.
__uint128_t IntegerRoot(__uint128_t s, uint32_t k) {
    if (k == 1) return s;
    __uint128_t lo = 0, hi = UINT64_MAX;  // r^2 ≤ s < 2^128 keeps r below 2^64
    const double guess = std::pow(static_cast<double>(s), 1.0 / k);
    if (guess < 1.8e19) {
        const double margin = guess * 1e-9 + 2;
        __uint128_t near = guess > margin ? static_cast<uint64_t>(guess - margin) : 0;
        __uint128_t far = static_cast<uint64_t>(guess + margin);
        if (PowerAtMost(near, k, s) && !PowerAtMost(far, k, s)) {
            lo = near;
            hi = far - 1;
        }
    }
    while (lo < hi) {
        __uint128_t mid = lo + (hi - lo + 1) / 2;
        if (PowerAtMost(mid, k, s))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The k-th root of x in floating point: a guess within one or two of the integer root.
double RootEstimate(double x) {
    switch (VerifyPower) {
        case 1:
            return x;
        case 2:
            return std::sqrt(x);
        case 3:
            return std::cbrt(x);
        default:
            return std::pow(x, 1.0 / VerifyPower);
    }
}

// The enumeration runs in the narrowest integer that holds S: 64 bits for the sums of the AVL search
// below 2^64, 128 bits above. Every power in the table is at most S, so its low word is the whole
// power on the narrow path.
template <class T>
ALWAYS_INLINE T PowerAt(uint32_t i) {
    if constexpr (sizeof(T) == 8) {
        uint64_t low;
        std::memcpy(&low, CheckPowers[i].word, sizeof low);
        return low;
    } else {
        return ToU128(CheckPowers[i]);
    }
}

template <class T>
ALWAYS_INLINE Value128 ToValue(T x) {
    return FromU128(static_cast<__uint128_t>(x));
}

// Steps taken from a level's last answer before the root guess takes over.
constexpr int kHintSteps = 8;
// The last answer of LargestAtMost at each level: the calls of one level come from neighbouring
// terms of the level above and land close to each other.
uint32_t levelHint[kMaxSumTerms + 2];

// The largest y in [0, s] with y^k ≤ r (0 when no y ≥ 1 fits). The scan of the enumeration skips
// every larger y anyway; this finds the same place without visiting them. Exact steps over the table
// from the level's last answer, or, when that is far, from the floating-point root: the start only
// decides how many steps are taken.
template <class T>
uint32_t LargestAtMost(uint32_t j, uint32_t s, T limit) {
    if (PowerAt<T>(s) <= limit) return s;
    uint32_t y = levelHint[j] < s ? levelHint[j] : s - 1;  // below s
    int steps = 0;
    while (y > 0 && PowerAt<T>(y) > limit && steps < kHintSteps) --y, ++steps;
    while (y + 1 < s && PowerAt<T>(y + 1) <= limit && steps < kHintSteps) ++y, ++steps;
    if (steps == kHintSteps) {
        const double guess = RootEstimate(static_cast<double>(limit));
        y = guess >= static_cast<double>(s) ? s - 1 : static_cast<uint32_t>(guess);
    }
    while (y > 0 && PowerAt<T>(y) > limit) --y;
    while (y + 1 < s && PowerAt<T>(y + 1) <= limit) ++y;
    levelHint[j] = y;
    return y;
}

void AppendNumber(std::string* text, uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", value);
    *text += buffer;
}

void RecordRepresentation(uint32_t j) {
    uint32_t terms[kMaxSumTerms];
    Value128 rest = VerifyValue;
    for (uint32_t i = 1; i <= j; ++i) {
        uint32_t entry = levels[i].entry;
        if (entry >= tableEntries) {
            ComputeError = kErrorChosenEntry;
            return;
        }
        terms[i - 1] = entry;
        if (SubtractValue128(&rest, CheckPowers[entry])) {
            ComputeError = kErrorSumMismatch;
            return;
        }
    }
    if (!IsZeroValue128(rest)) {
        ComputeError = kErrorSumRest;
        return;
    }

    if (!IsExactPowerSum(VerifyPower, terms, j, VerifyValue.word, 4)) {
        ReportLineF("Internal error %d: a sum of %s failed its exact check and was not written\n",
                    kFalseResultError, Value128Text(VerifyValue).c_str());
        falseLine = true;
        return;
    }
    std::string line = Value128Text(VerifyValue);
    line += "=";
    for (uint32_t i = 0; i < j;) {
        uint32_t run = 1;
        while (i + run < j && terms[i + run] == terms[i]) ++run;
        if (i > 0) line += "+";
        AppendNumber(&line, terms[i]);
        if (run > 1) {
            line += "*";
            AppendNumber(&line, run);
        }
        i += run;
    }
    line += "\n";
    ReportLine(line.c_str());

    if (stored >= kRepresentationSlots) {
        slotsOverflowed = true;
        ReportLineF("Unable to verify: more than %d sums found !!!\n", kRepresentationSlots);
        return;
    }
    slots[stored].count = j;
    for (uint32_t i = 0; i < j; ++i) slots[stored].terms[i] = terms[i];
    ++stored;
}

// The k-th power residues modulo a few moduli M, each a product of small prime powers chosen for the
// power: a rest whose residue is not among them is not a k-th power, so most rests are rejected by
// one table look-up. A prime that divides the remaining sum rejects nothing for odd powers (the rest
// is then −y^k modulo that prime, always a power), and the sums the AVL search finds are often
// divisible by the first primes (three in five of the taxicab values near 1.6e12 by 7), so each level
// takes the modulus whose primes reject most for its sum. Kept between runs, rebuilt when the power
// changes.
constexpr uint32_t kResidueModulusMax = 1u << 16;  // powerMod entries fit 16 bits; a bit set is 16 KB
constexpr uint32_t kResidueCandidateMax = 1024;    // the prime powers tried as factors of M
constexpr int kResidueModuli = 3;
constexpr int kResidueFactorsMax = 16;
// Below this many table entries the walk is too short to repay building the residue tables.
constexpr uint32_t kResidueMinEntries = 256;

struct ResidueModulus {
    uint32_t modulus = 1;  // 1: every rest passes
    int factors = 0;
    uint32_t prime[kResidueFactorsMax] = {};     // the prime of each prime-power factor
    double share[kResidueFactorsMax] = {};       // the share of its residues that are k-th powers
    uint16_t powerMod[kResidueModulusMax] = {};  // i^k mod M
    // Bits r and r + M: some i^k ≡ r mod M.
    uint64_t isPower[2 * kResidueModulusMax / 64] = {1 | 2};
};

// Small moduli C for the long levels of two terms: the classes y mod C whose rest r − y^k can be a
// k-th power modulo C are listed once per level (C steps), and only the y of those classes are
// looked at (for cubes C = 819 keeps about one y in eighteen, C = 63 one in seven), where the walk
// would test every y. A level takes the larger C when it has at least kClassWalkFactor × C terms to
// look at: the list costs about C steps, each y left costs a few more than a step of the walk
// (measured with callgrind on the taxicab items: for cubes the larger C pays from about 5000 terms).
constexpr uint32_t kClassModulusMax = 1024;
constexpr uint32_t kClassModulusLimits[] = {kClassModulusMax, 128};
constexpr uint32_t kClassWalkFactor[] = {6, 2};
constexpr int kClassModuli = 2;

struct ClassModulus {
    uint32_t modulus = 1;  // 1: no classes, every level walks
    uint16_t powerMod[kClassModulusMax] = {};
    uint64_t isPower[2 * kClassModulusMax / 64] = {};  // bits r and r + C, as for ResidueModulus
};

struct PowerResidues {
    uint32_t power = 0;  // the power the tables were built for, 0 for the pass-all table
    int moduli = 1;
    ResidueModulus modulus[kResidueModuli];
    ClassModulus classes[kClassModuli];  // the larger first
};
PowerResidues residues;

uint32_t PowerMod(uint64_t base, uint32_t k, uint32_t modulus) {
    uint64_t result = 1 % modulus, b = base % modulus;
    for (; k != 0; k >>= 1) {
        if (k & 1) result = result * b % modulus;
        b = b * b % modulus;
    }
    return static_cast<uint32_t>(result);
}

// Share of the residues modulo q that are k-th powers.
double PowerResidueShare(uint32_t q, uint32_t k) {
    std::vector<bool> hit(q, false);
    uint32_t count = 0;
    for (uint32_t i = 0; i < q; ++i) {
        const uint32_t r = PowerMod(i, k, q);
        if (!hit[r]) hit[r] = true, ++count;
    }
    return static_cast<double>(count) / q;
}

void ResetPowerResidues() {
    residues.power = 0;
    residues.moduli = 1;
    for (ClassModulus& cm : residues.classes) cm.modulus = 1;
    ResidueModulus& m = residues.modulus[0];
    m.modulus = 1;
    m.factors = 0;
    m.powerMod[0] = 0;
    m.isPower[0] = 1 | 2;  // residues 0 and M = 1
}

// For each small prime the power of it that rejects most per bit of table, then, best first, as many
// of those as fit into the first modulus, the rest into the next ones.
void BuildPowerResidues(uint32_t k) {
    struct Candidate {
        uint32_t q, p;
        double share, score;  // score: rejected share in bits per bit of modulus
    };
    std::vector<Candidate> candidates;
    for (uint32_t p = 2; p < kResidueCandidateMax; ++p) {
        bool prime = true;
        for (uint32_t f = 2; f * f <= p && prime; ++f) prime = p % f != 0;
        if (!prime) continue;
        Candidate best = {1, p, 1, 0};
        for (uint32_t q = p; q < kResidueCandidateMax; q *= p) {
            const double share = PowerResidueShare(q, k);
            const double score = -std::log2(share) / std::log2(static_cast<double>(q));
            if (share < 1 && score > best.score) best = {q, p, share, score};
        }
        if (best.q > 1) candidates.push_back(best);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

    ResetPowerResidues();
    residues.power = k;
    residues.moduli = 0;
    std::vector<bool> used(candidates.size(), false);
    for (int g = 0; g < kResidueModuli; ++g) {
        ResidueModulus& m = residues.modulus[g];
        m.modulus = 1;
        m.factors = 0;
        for (size_t c = 0; c < candidates.size() && m.factors < kResidueFactorsMax; ++c) {
            if (used[c] || uint64_t{m.modulus} * candidates[c].q > kResidueModulusMax) continue;
            used[c] = true;
            m.modulus *= candidates[c].q;
            m.prime[m.factors] = candidates[c].p;
            m.share[m.factors] = candidates[c].share;
            ++m.factors;
        }
        if (m.factors == 0) break;
        std::fill(std::begin(m.isPower), std::end(m.isPower), 0);
        for (uint32_t i = 0; i < m.modulus; ++i) {
            const uint32_t r = PowerMod(i, k, m.modulus);
            m.powerMod[i] = static_cast<uint16_t>(r);
            for (uint32_t bit : {r, r + m.modulus}) m.isPower[bit / 64] |= uint64_t{1} << (bit % 64);
        }
        ++residues.moduli;
    }
    if (residues.moduli == 0) {
        ResetPowerResidues();
        return;
    }
    // Each class modulus from the best factors that fit, whatever modulus they went to above.
    for (int g = 0; g < kClassModuli; ++g) {
        ClassModulus& cm = residues.classes[g];
        cm.modulus = 1;
        for (const Candidate& candidate : candidates)
            if (cm.modulus * candidate.q <= kClassModulusLimits[g]) cm.modulus *= candidate.q;
        std::fill(std::begin(cm.isPower), std::end(cm.isPower), 0);
        for (uint32_t i = 0; i < cm.modulus; ++i) {
            const uint32_t r = PowerMod(i, k, cm.modulus);
            cm.powerMod[i] = static_cast<uint16_t>(r);
            for (uint32_t bit : {r, r + cm.modulus}) cm.isPower[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }
}

// The residue tables for this run: those of the power, or the pass-all table for a short walk.
void PreparePowerResidues() {
    if (VerifyPower == residues.power) return;
    if (VerifyPower >= 2 && tableEntries >= kResidueMinEntries)
        BuildPowerResidues(VerifyPower);
    else
        ResetPowerResidues();
}

// The modulus that rejects most rests r − y^k, with the residue of r: a factor whose prime divides r
// is counted as rejecting nothing.
template <class T>
const ResidueModulus& ModulusFor(T r, uint32_t* rMod) {
    int best = 0;
    double bestShare = 2;
    for (int g = 0; g < residues.moduli; ++g) {
        const ResidueModulus& m = residues.modulus[g];
        const uint32_t residue = static_cast<uint32_t>(r % m.modulus);
        double share = 1;
        for (int f = 0; f < m.factors; ++f)
            if (residue % m.prime[f] != 0) share *= m.share[f];
        if (share < bestShare) {
            best = g;
            bestShare = share;
            *rMod = residue;
        }
    }
    return residues.modulus[best];
}

// The largest z ≤ y with z^k ≤ rest (z ≥ 1 when rest ≥ 1), from the floating-point root.
template <class T>
uint32_t RootAtMost(uint32_t y, T rest) {
    const double guess = RootEstimate(static_cast<double>(rest));
    uint32_t z = guess >= static_cast<double>(y) ? y : static_cast<uint32_t>(guess);
    while (z > 0 && PowerAt<T>(z) > rest) --z;
    while (z < y && PowerAt<T>(z + 1) <= rest) ++z;
    return z;
}

// Newton steps longer than this are left to the root estimate (they come from a z far below).
constexpr double kNewtonStepMax = 64;

// As RootAtMost, from z, the answer for a smaller rest: one Newton step on z^k = rest, which lands on
// the root or just above it when the step is short, then exact steps over the table.
template <class T>
uint32_t RootAtMostFrom(uint32_t z, uint32_t y, T rest) {
    const T pz = PowerAt<T>(z);
    const double step =
        static_cast<double>(rest - pz) * z / (static_cast<double>(VerifyPower) * static_cast<double>(pz));
    if (!(step <= kNewtonStepMax)) return RootAtMost<T>(y, rest);
    z = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{z} + static_cast<uint32_t>(step) + 1, y));
    while (z > 0 && PowerAt<T>(z) > rest) --z;
    while (z < y && PowerAt<T>(z + 1) <= rest) ++z;
    return z;
}

// The y a long level of two terms looks at, gathered from their classes (a run keeps far fewer).
constexpr uint32_t kClassCandidatesMax = 4096;
uint32_t classCandidates[kClassCandidatesMax];

// Level j with two terms left (this one and the last), from s down with the remaining sum r: every y
// with y^k ≥ r / 2 whose rest r − y^k is some z^k with z ≤ y. The residue of the rest modulo M, from
// the residues of r and of y^k, rejects most y before the table is looked at for z. A y with y^k = r
// completes the representation at this level and ends it, except at the top level (j = 1), where the
// loop goes on.
template <class T>
void PairLevel(uint32_t j, uint32_t s, T r) {
    ++depth;
    LevelRecord& record = levels[j];
    LevelRecord& last = levels[j + 1];
    const T bound = r / 2;
    record.bound = ToValue(bound);
    uint32_t rMod = 0;
    const ResidueModulus& residue = ModulusFor<T>(r, &rMod);
    const uint32_t modulus = residue.modulus;
    uint32_t y = LargestAtMost<T>(j, s, r);
    // The last y with y^k ≥ bound, so that the loop looks at the table only for the y that pass.
    const uint32_t yEnd = bound == 0 ? 1 : RootAtMost<T>(y, bound - 1) + 1;
    uint32_t yMod = y % modulus;
    // The largest z ≤ y with z^k ≤ rest for the last rest that passed (0 before any). The rest grows
    // as y goes down, so z only moves up.
    uint32_t z = 0;
    // The other moduli with the residues of r: a rest that passed the level's modulus meets them
    // before its root is looked for (the sums the AVL search finds often pass the first modulus for
    // many y, where the primes of the others do not divide them).
    const ResidueModulus* others[kResidueModuli];
    uint32_t otherBase[kResidueModuli];
    int otherCount = 0;
    for (int g = 0; g < residues.moduli; ++g) {
        const ResidueModulus& m = residues.modulus[g];
        if (&m == &residue || m.modulus <= 1) continue;
        others[otherCount] = &m;
        otherBase[otherCount] = static_cast<uint32_t>(r % m.modulus) + m.modulus;
        ++otherCount;
    }
    // A y whose rest passed the residues; false when the level ends.
    auto passed = [&](uint32_t t) -> bool {
        const T p = PowerAt<T>(t);
        record.entry = t;
        if (p == r) {
            record.remaining = Value128{};
            RecordRepresentation(j);
            return j == 1 && ComputeError == 0;
        }
        const T rest = r - p;
        if (rest > p) return true;  // its root is above t
        for (int g = 0; g < otherCount; ++g) {
            const uint32_t residueOfRest = otherBase[g] - others[g]->powerMod[t % others[g]->modulus];
            if (!((others[g]->isPower[residueOfRest / 64] >> (residueOfRest % 64)) & 1)) return true;
        }
        z = z == 0 ? RootAtMost<T>(t, rest) : RootAtMostFrom<T>(z < t ? z : t, t, rest);
        if (PowerAt<T>(z) == rest) {
            record.remaining = ToValue(rest);
            last.entry = z;
            last.remaining = Value128{};
            RecordRepresentation(j + 1);
        }
        return ComputeError == 0;
    };
    // The residue of the rest is rMod − (y^k mod M) modulo M; the doubled bit set takes it without
    // the reduction. The y run in stretches where y mod M only goes down, to 0 at the most.
    const uint32_t base = rMod + modulus;
    const uint16_t* const powerMod = residue.powerMod;
    const uint64_t* const isPower = residue.isPower;
    const ClassModulus* chosen = nullptr;
    for (int g = 0; g < kClassModuli; ++g) {
        const ClassModulus& cm = residues.classes[g];
        if (cm.modulus > 1 && y >= yEnd && y - yEnd >= kClassWalkFactor[g] * cm.modulus) {
            chosen = &cm;
            break;
        }
    }
    if (chosen != nullptr) {
        const ClassModulus& classes = *chosen;
        // Only the y of the classes whose rest can be a power, gathered and then taken from the top
        // down, as the walk takes them.
        const uint32_t cMod = classes.modulus;
        const uint32_t cBase = static_cast<uint32_t>(r % cMod) + cMod;
        uint32_t* const found = classCandidates;
        uint32_t count = 0;
        for (uint32_t a = 0; a < cMod; ++a) {
            const uint32_t rest = cBase - classes.powerMod[a];
            if (!((classes.isPower[rest / 64] >> (rest % 64)) & 1)) continue;
            const uint32_t first = yEnd + (a + cMod - yEnd % cMod) % cMod;
            for (uint32_t t = first; t <= y; t += cMod) {
                const uint32_t residueOfRest = base - powerMod[t % modulus];
                if ((isPower[residueOfRest / 64] >> (residueOfRest % 64)) & 1) {
                    if (count == kClassCandidatesMax) goto walk;  // too many: the walk takes them all
                    found[count++] = t;
                }
            }
        }
        std::sort(found, found + count, [](uint32_t a, uint32_t b) { return a > b; });
        for (uint32_t i = 0; i < count; ++i) {
            if (!passed(found[i])) break;
        }
        --depth;
        return;
    }
walk:
    while (y >= yEnd) {
        const uint32_t stop = y - yMod > yEnd ? y - yMod : yEnd;
        for (uint32_t i = yMod; y >= stop; --y, --i) {
            const uint32_t residueOfRest = base - powerMod[i];  // plus M or not
            if (PH_UNLIKELY((isPower[residueOfRest / 64] >> (residueOfRest % 64)) & 1) && !passed(y)) {
                --depth;
                return;
            }
        }
        yMod = modulus - 1;
    }
    --depth;
}

// Level j ≥ 2 with three or more terms left: terms from s down, with the remaining sum r of level
// j − 1. The levels below end in a level of two terms, so no level of one term is ever reached here.
template <class T>
void EnumerateLevel(uint32_t j, uint32_t s, T r) {
    const uint32_t m = VerifyTerms + 1 - j;  // terms still allowed, this one included
    if (m == 2) {
        PairLevel<T>(j, s, r);
        return;
    }
    ++depth;
    LevelRecord& record = levels[j];
    const T bound = r / m;
    record.bound = ToValue(bound);
    for (uint32_t y = LargestAtMost<T>(j, s, r); y >= 1; --y) {
        const T p = PowerAt<T>(y);
        if (p < bound) break;
        record.entry = y;
        if (p == r) {
            record.remaining = Value128{};
            RecordRepresentation(j);
            break;
        }
        record.remaining = ToValue(r - p);  // p < r here
        EnumerateLevel<T>(j + 1, y, r - p);
        if (ComputeError != 0) break;
    }
    --depth;
}

template <class T>
void Enumerate() {
    levels[0].entry = tableEntries;
    levels[0].remaining = VerifyValue;
    levels[0].bound = Value128{};
    const T sum = static_cast<T>(ToU128(VerifyValue));
    depth = 0;
    if (VerifyTerms == 2) {
        PairLevel<T>(1, tableEntries - 1, sum);
        if (ComputeError == 0 && depth != 0) ComputeError = kErrorDepth;
        return;
    }
    const T bound = sum / VerifyTerms;
    LevelRecord& record = levels[1];
    record.bound = ToValue(bound);
    depth = 1;
    for (uint32_t x = tableEntries - 1; x >= 1; --x) {
        const T p = PowerAt<T>(x);
        if (p < bound) return;
        record.entry = x;
        if (p > sum) {
            ComputeError = kErrorTopBorrow;
            return;
        }
        record.remaining = ToValue(sum - p);
        if (p == sum) {
            RecordRepresentation(1);
        } else if (VerifyTerms >= 2) {
            EnumerateLevel<T>(2, x, sum - p);
        }
        if (ComputeError != 0) return;
        if (depth != 1) {
            ComputeError = kErrorDepth;
            return;
        }
    }
}

// The table of the last runs, kept for the next: the AVL search verifies every coincidence with the
// same power, and refilling d powers each time cost more than the search that found them. Tables of
// up to kKeptPowersMax entries (16 MB) are kept; larger ones are allocated for their run alone.
constexpr uint32_t kKeptPowersMax = 1u << 20;
Value128* keptPowers = nullptr;
uint32_t keptCapacity = 0;
uint32_t keptPower = 0;
uint32_t keptFilled = 0;  // entries 0 … keptFilled − 1 hold i^keptPower

// CheckPowers for d entries: the kept table when it can hold them, else a block of its own; nullptr
// when memory is exhausted.
Value128* AcquireCheckPowers(uint32_t d) {
    if (d <= kKeptPowersMax) {
        if (keptCapacity < d) {
            uint32_t capacity = keptCapacity < kKeptPowersMax / 2 ? keptCapacity * 2 : kKeptPowersMax;
            if (capacity < d) capacity = d;
            void* grown = std::realloc(keptPowers, size_t{capacity} * sizeof(Value128));
            if (grown != nullptr) {
                keptPowers = static_cast<Value128*>(grown);
                keptCapacity = capacity;
            }
        }
        if (keptCapacity >= d) {
            if (keptPower != VerifyPower) keptFilled = 0;
            keptPower = VerifyPower;
            return keptPowers;
        }
    }
    return static_cast<Value128*>(std::malloc(size_t{d} * sizeof(Value128)));
}

// Fills CheckPowers with i^k, i = 0 … d − 1; false when the enumeration must be abandoned. Entries
// that the kept table already holds for this power are not computed again.
bool FillCheckPowers(uint32_t entries) {
    const bool kept = CheckPowers == keptPowers;
    uint32_t filled = kept ? std::min(keptFilled, tableEntries) : 0;
    for (uint32_t i = filled; i < tableEntries; ++i) {
        if (i >= entries) {
            ComputeError = kErrorTableFill;
            return false;
        }
        if (!TryPower128(i, VerifyPower, &CheckPowers[i])) {
            ComputeError = kErrorTableEntry;
            if (kept) keptFilled = filled;
            return false;
        }
        ++filled;
    }
    if (kept && filled > keptFilled) keptFilled = filled;
    if (filled != tableEntries) {
        ComputeError = kErrorShortTable;
        return false;
    }
    return true;
}

// a (W words) *= m; true when the product does not fit.
template <int W>
bool MultiplyWords(uint32_t* a, uint32_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
        uint64_t p = uint64_t{a[i]} * m + carry;
        a[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    return carry != 0;
}

void AddPower(uint32_t* acc, const uint32_t* p) {
    uint64_t carry = 0;
    for (int i = 0; i < kAccumulatorWords; ++i) {
        uint64_t s = uint64_t{acc[i]} + (i < kPowerWords ? p[i] : 0) + carry;
        acc[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

void SubtractPower(uint32_t* acc, const uint32_t* p) {
    uint64_t borrow = 0;
    for (int i = 0; i < kAccumulatorWords; ++i) {
        uint64_t d = uint64_t{acc[i]} - (i < kPowerWords ? p[i] : 0) - borrow;
        acc[i] = static_cast<uint32_t>(d);
        borrow = d >> 63;
    }
}

uint32_t Gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void ReportPair(uint64_t f, const RepresentationSlot& a, const RepresentationSlot& b) {
    if (f > 0xFFFFFFFFu || !IsExactIdentity(static_cast<uint32_t>(f), a.terms, a.count, b.terms, b.count)) {
        ReportLineF("Internal error %d: a pair of sums of %s failed its exact check and was not written\n",
                    kFalseResultError, Value128Text(VerifyValue).c_str());
        falseLine = true;
        return;
    }
    char head[64];
    std::snprintf(head, sizeof head, "(%llu,%u,%u) ", static_cast<unsigned long long>(f), a.count, b.count);
    std::string line = head;
    uint32_t g = a.terms[0];
    for (uint32_t t = 0; t < a.count; ++t) {
        if (t > 0) line += "+";
        AppendNumber(&line, a.terms[t]);
        g = Gcd(g, a.terms[t]);
    }
    line += "=";
    for (uint32_t t = 0; t < b.count; ++t) {
        if (t > 0) line += "+";
        AppendNumber(&line, b.terms[t]);
        g = Gcd(g, b.terms[t]);
    }
    if (g != 1) {
        char note[48];
        std::snprintf(note, sizeof note, " (divisible by %u)", g);
        line += note;
    }
    line += "\n";
    ReportLine(line.c_str());
}

void SecondPhase() {
    if (stored < 2) return;  // no pair to compare
    uint64_t exponents = uint64_t{VerifyPower} * VerifyPower;
    for (uint64_t f = 1; f < exponents; ++f) {
        for (int s = 0; s < stored; ++s) {
            for (uint32_t t = 0; t < slots[s].count; ++t) {
                uint32_t* p = termPowers[s][t];
                if (f == 1) {
                    for (int w = 0; w < kPowerWords; ++w) p[w] = 0;
                    p[0] = slots[s].terms[t];
                    termOverflow[s][t] = false;
                } else if (!termOverflow[s][t]) {
                    termOverflow[s][t] = MultiplyWords<kPowerWords>(p, slots[s].terms[t]);
                }
            }
        }
        for (int i = 0; i < stored; ++i) {
            for (int j = i + 1; j < stored; ++j) {
                ComputeError = 0;
                uint32_t acc[kAccumulatorWords] = {};
                for (uint32_t t = 0; t < slots[i].count && ComputeError == 0; ++t) {
                    if (termOverflow[i][t])
                        ComputeError = kErrorPowerOverflow;
                    else
                        AddPower(acc, termPowers[i][t]);
                }
                for (uint32_t t = 0; t < slots[j].count && ComputeError == 0; ++t) {
                    if (termOverflow[j][t])
                        ComputeError = kErrorPowerOverflow;
                    else
                        SubtractPower(acc, termPowers[j][t]);
                }
                if (ComputeError != 0) {
                    ComputeError = 0;
                    break;  // the remaining pairs of this i for this f
                }
                bool zero = true;
                for (uint32_t w : acc) zero = zero && w == 0;
                if (zero) ReportPair(f, slots[i], slots[j]);
            }
        }
    }
}

void ReleaseCheckPowers() {
    if (CheckPowers != keptPowers) std::free(CheckPowers);
    CheckPowers = nullptr;
}

void VerificationThreadMain() {
    ApplyPriority(CurrentThreadId());
    ComputeError = 0;
    VerifySum();
    if (ComputeError != 0) PrintOutputF("Internal error %d in the sum verification\n", ComputeError);
    SumVerifyRunning.store(0);
    ControlFlags.store(StopRequested);  // ends the timer beside this thread
}

bool ParseField(const char* text, uint64_t limit, uint64_t* value) {
    if (text == nullptr || *text == '\0') return false;
    uint64_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

constexpr const char* kPowerRefusal = "The power must be a whole number from 1 to 2147483647";
constexpr const char* kTermsRefusal = "The number of terms must be a whole number from 1 to 255";
constexpr const char* kSumRefusal = "The sum must be a whole number below 2^128 (digits only)";
constexpr const char* kBusyRefusal = "A computation or a sum verification is already running";

}  // namespace

int StoredRepresentationCount() { return stored; }
const RepresentationSlot& StoredRepresentation(int index) { return slots[index]; }

void VerifySum() {
    stored = 0;
    verified = false;
    slotsOverflowed = false;
    falseLine = false;
    if (VerifyPower == 0 || VerifyTerms == 0 || VerifyTerms > kMaxSumTerms) {
        ReportLineF("Unable to verify: power %u with %u terms\n", VerifyPower, VerifyTerms);
        return;
    }

    // d: the smallest b ≥ 1 with b^k > S.
    __uint128_t root = IntegerRoot(ToU128(VerifyValue), VerifyPower);
    if (root >= UINT32_MAX) {
        // The table of d powers cannot be held (d is a 32-bit count of entries).
        ReportLineF("Unable to verify %s: the table of powers would be too large\n",
                    Value128Text(VerifyValue).c_str());
        return;
    }
    // d^k may pass 128 bits: it is then simply above S, and only the powers below d are computed.
    uint32_t d = static_cast<uint32_t>(root) + 1;

    if (CheckPowers != nullptr) {
        ReportLine("PtrCheckPowers not Null\n");
        ReleaseCheckPowers();
    }
    CheckPowers = AcquireCheckPowers(d);
    if (CheckPowers == nullptr) {
        ReportLineF("Unable to verify %s: not enough memory for a table of %u powers\n",
                    Value128Text(VerifyValue).c_str(), d);
        ReleaseCheckPowers();
        return;
    }
    if (ComputeError != 0) {
        ReleaseCheckPowers();
        return;
    }
    tableEntries = d;

    bool enumerated = false;
    if (FillCheckPowers(d)) {
        PreparePowerResidues();
        if (ToU128(VerifyValue) >> 64 == 0)
            Enumerate<uint64_t>();
        else
            Enumerate<__uint128_t>();
        enumerated = ComputeError == 0;
    }

    ReportLineF("Found %d sums of %s with %u terms\n", stored, Value128Text(VerifyValue).c_str(),
                VerifyTerms);
    SecondPhase();
    if (falseLine) ComputeError = kFalseResultError;
    ReleaseCheckPowers();
    verified = enumerated && !slotsOverflowed;
}

bool LastSumVerified() { return verified; }

void RunSumVerification(uint32_t power, uint32_t terms, const Value128& sum) {
    VerifyPower = power;
    VerifyTerms = terms;
    VerifyValue = sum;
    VerifySum();
}

Value128 ParseSumText(const char* text) {
    Value128 s = {};
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            ComputeError = kErrorSumText;
            break;
        }
        Value128 next = s;
        if (MultiplyValue128(&next, 10) ||
            AddValue128(&next, MakeValue128(static_cast<uint32_t>(*c - '0')))) {
            ComputeError = kErrorSumText;
            break;
        }
        s = next;
    }
    return s;
}

const char* CheckSumVerificationFields(const char* powerText, const char* termsText, const char* sumText,
                                       uint32_t* power, uint32_t* terms, Value128* sum) {
    uint64_t p = 0, t = 0;
    if (!ParseField(powerText, INT32_MAX, &p) || p < 1) return kPowerRefusal;
    if (!ParseField(termsText, kMaxSumTerms, &t) || t < 1) return kTermsRefusal;
    if (sumText == nullptr || *sumText == '\0') return kSumRefusal;
    int32_t saved = ComputeError;
    ComputeError = 0;
    Value128 s = ParseSumText(sumText);
    bool bad = ComputeError != 0;
    ComputeError = saved;
    if (bad) return kSumRefusal;
    *power = static_cast<uint32_t>(p);
    *terms = static_cast<uint32_t>(t);
    *sum = s;
    return nullptr;
}

const char* StartSumVerification(uint32_t power, uint32_t terms, const char* sumText) {
    if (power < 1 || power > INT32_MAX) return kPowerRefusal;
    if (terms < 1 || terms > kMaxSumTerms) return kTermsRefusal;
    if (ComputeRunning.load() || TimerRunning.load() || SumVerifyRunning.exchange(1)) return kBusyRefusal;
    ControlFlags.store(0);
    VerifyPower = power;
    VerifyTerms = terms;
    VerifyValue = ParseSumText(sumText != nullptr ? sumText : "");
    // Each thread applies the configured priority to itself before it does any work.
    StartTimerThread();
    std::thread(VerificationThreadMain).detach();
    return nullptr;
}

int RunComputeSum(const char* powerText, const char* termsText, const char* sumText, const char** refusal) {
    uint32_t power = 0, terms = 0;
    Value128 sum = {};
    *refusal = CheckSumVerificationFields(powerText, termsText, sumText, &power, &terms, &sum);
    if (*refusal != nullptr) return kComputeSumRefused;
    *refusal = StartSumVerification(power, terms, sumText);
    if (*refusal != nullptr) return kComputeSumBusy;
    return kComputeSumStarted;
}

void WaitForSumVerification() {
    while (SumVerifyRunning.load() || TimerRunning.load()) SleepMilliseconds(10);
}
