// The routines Velto20, Velto2 and Velto10 had before they moved onto the shared engine (commit
// a5be068), kept for the benchmark only: they write the same findings through the same blocks, so
// the two can be measured side by side on the same machine at the same moment. No resume.
#include "bench/velto/velto_previous.h"

#include "search/velto/velto_scheme.h"

namespace velto {
namespace {

// ---- Power 6, two left terms ----
//
// Members differ only in data: the number of right terms, the mask that the flag counts left after
// the first right term must pass, the counting levels that serve control requests, the residue sets
// they apply and whether they consult the table of sums. The counting levels follow the first right
// term; the second right term stays below the first, the later ones run over the whole table.
struct SixPairMember {
    uint32_t firstRightMask;
    uint32_t progressLevels;  // bit L: counting level L serves control requests
    uint32_t residueTerms;    // bit r: the residue sets for r terms left are applied
    bool pairTable;
};
constexpr SixPairMember kVelto20 = {0x80FE8080u, 1u << 1, 0, false};
constexpr SixPairMember kVelto2 = {0x80FE8080u, 1u << 1, 1u << 2, true};

constexpr uint32_t kOddFlag = 0x1, kThreeFlag = 0x100, kSevenFlag = 0x10000;

template <int W>
struct SixPairSearch {
    const SixPairMember* member;
    int n;  // right terms
    int32_t h;
    int32_t terms[kVeltoStateCapacity];  // actual values: x1, x2, y1, ...

    // Remainder `rem` (already divided by the prime powers in `scale`) is what the right terms from
    // index `fixed` - 2 on must sum to. False when the value is abandoned.
    bool Level(int fixed, const uint32_t* rem, int64_t scale, uint32_t flagCounts, bool countsFromFlags);
    bool NextTerm(int fixed, const uint32_t* r, int64_t scale, int left, uint32_t c2, uint32_t c3,
                  uint32_t c7);
    bool RightTerms(const uint32_t* leftSum, uint32_t leftFlags, int32_t y1From);
};

template <int W>
bool SixPairSearch<W>::Level(int fixed, const uint32_t* rem, int64_t scale, uint32_t flagCounts,
                             bool countsFromFlags) {
    const int level = fixed - 2;
    const int left = n - (fixed - 2);
    EnterLevel(level, terms, fixed);
    if (left == 1) {
        // The last remainder must be a sixth power: odd part 1 modulo 8, then a lookup.
        if (!OddPartAccepted(rem[0], 3, 1u << 1)) return true;
        int32_t p = FindPowerPosition<W>(rem, h);
        if (p > 0) {
            terms[fixed] = int32_t(p * scale);
            WriteSolution(terms);
        }
        return true;
    }
    if ((member->progressLevels >> level) & 1)
        if (ServeRequests(terms, fixed)) return false;
    uint32_t r[W];
    Copy<W>(r, rem);
    // Sums of one or two odd sixth powers have an odd part of 1 modulo 4.
    if (left == 2 && !OddPartAccepted(r[0], 2, 1u << 1)) return true;

    // How many of the remaining terms are odd, prime to 7, prime to 3. Odd sixth powers are 1 modulo
    // 8 and the others 0 modulo 64; sixth powers prime to 7 (3) are 1 modulo 7 (9) and the others 0
    // modulo 7^6 (3^6). A count of 0 divides the remainder by p^6 and is read again.
    bool dividedOdd = false;
    uint32_t c2 = countsFromFlags ? (flagCounts & 0xFF) : (r[0] & 7);
    while (c2 == 0) {
        if (IsZero<W>(r) || (r[0] & 63) != 0) return true;
        ShiftRight<W>(r, 6);
        scale *= 2;
        c2 = r[0] & 7;
    }
    if (int(c2) > left) return true;
    uint32_t c7 = countsFromFlags ? ((flagCounts >> 16) & 0xFF) : Modulo7<W>(r);
    while (c7 == 0) {
        if (IsZero<W>(r) || DivideBy<W>(r, 117649) != 0) return true;
        scale *= 7;
        dividedOdd = true;
        c7 = Modulo7<W>(r);
    }
    if (int(c7) > left) return true;
    uint32_t c3 = countsFromFlags ? ((flagCounts >> 8) & 0xFF) : Modulo9<W>(r);
    while (c3 == 0) {
        if (IsZero<W>(r) || DivideBy<W>(r, 729) != 0) return true;
        scale *= 3;
        dividedOdd = true;
        c3 = Modulo9<W>(r);
    }
    if (int(c3) > left) return true;
    if (dividedOdd && left == 2 && !OddPartAccepted(r[0], 2, 1u << 1)) return true;

    if (((member->residueTerms >> left) & 1) && !InResidueSets<6, W>(r, left)) return true;
    if (left == 2 && member->pairTable && PairTableRejects<W>(r)) return true;
    return NextTerm(fixed, r, scale, left, c2, c3, c7);
}

template <int W>
bool SixPairSearch<W>::NextTerm(int fixed, const uint32_t* r, int64_t scale, int left, uint32_t c2,
                                uint32_t c3, uint32_t c7) {
    const int32_t x1 = terms[0], x2 = terms[1];
    // Right terms stay below the table's end; the second right term also below the first.
    const int64_t bound = fixed == 3 ? terms[2] : h;
    const int32_t limit = ScaledLimit(bound, scale);
    const uint32_t required = (int(c2) == left ? kOddFlag : 0) | (int(c3) == left ? kThreeFlag : 0) |
                              (int(c7) == left ? kSevenFlag : 0);

    // Exactly one remaining term prime to p carries the remainder's residue modulo the index modulus.
    auto byBucket = [&](const ResidueIndex& index, int32_t zeroCode, int32_t divisionCode) {
        uint32_t residue = Modulo<W>(r, index.modulus);
        if (residue == 0) {
            ComputeError = zeroCode;
            return false;
        }
        const int64_t next = scale * index.prime;
        return WalkBucket(index, residue, limit, [&](int32_t p) {
            const uint32_t* e = PowerEntry(p);
            uint32_t rest[W];
            Copy<W>(rest, r);
            if (SubtractFrom<W>(rest, e)) return 0;
            if ((e[W] & required) != required) return 1;
            const int32_t actual = int32_t(p * scale);
            if (actual == x1 || actual == x2) return 1;
            bool divisible = index.prime == 2 ? (rest[0] & 63) == 0 : DivideBy<W>(rest, index.modulus) == 0;
            if (!divisible) {
                ComputeError = divisionCode;
                return -1;
            }
            if (index.prime == 2) ShiftRight<W>(rest, 6);
            terms[fixed] = actual;
            return Level(fixed + 1, rest, next, 0, false) ? 1 : -1;
        });
    };
    if (c7 == 1) return byBucket(VeltoTables.byOddPrime, 1111, 1109);
    if (c3 == 1) return byBucket(VeltoTables.byThree, 1112, 1104);
    if (c2 == 1) return byBucket(VeltoTables.byTwo, 1113, 1110);

    uint32_t rest[W];
    for (int32_t p = 1; p < limit; ++p) {
        const uint32_t* e = PowerEntry(p);
        if (Compare<W>(e, r) > 0) break;
        if ((e[W] & required) != required) continue;
        const int32_t actual = int32_t(p * scale);
        if (actual == x1 || actual == x2) continue;
        Copy<W>(rest, r);
        SubtractFrom<W>(rest, e);
        terms[fixed] = actual;
        if (!Level(fixed + 1, rest, scale, 0, false)) return false;
    }
    return true;
}

// The first right term runs up through the table; the flag counts it leaves must pass the member's
// mask (counts odd and prime to 3 not negative, at most one term prime to 7).
template <int W>
bool SixPairSearch<W>::RightTerms(const uint32_t* leftSum, uint32_t leftFlags, int32_t y1From) {
    const int32_t x1 = terms[0], x2 = terms[1];
    uint32_t r[W];
    for (int32_t y1 = y1From; y1 < h; ++y1) {
        const uint32_t* e = PowerEntry(y1);
        if (Compare<W>(e, leftSum) > 0) break;
        if (y1 == x1 || y1 == x2) continue;
        uint32_t counts = leftFlags - e[W];
        if ((counts & member->firstRightMask) != 0) continue;
        Copy<W>(r, leftSum);
        SubtractFrom<W>(r, e);
        terms[2] = y1;
        if (!Level(3, r, 1, counts, true)) return false;
    }
    return true;
}

template <int W>
void SixPairRoutine(const SixPairMember& member) {
    SixPairSearch<W> s;
    s.member = &member;
    s.n = VeltoTables.n;
    s.h = VeltoTables.h;
    const int32_t x1 = VeltoCurrentValue;
    if (x1 < 1 || x1 >= s.h) return;
    s.terms[0] = x1;
    const uint32_t f1 = PowerEntry(x1)[W];
    uint32_t leftSum[W];
    for (int32_t x2 = 1; x2 <= x1; ++x2) {
        const uint32_t* e2 = PowerEntry(x2);
        const uint32_t flags = f1 + e2[W];
        // Both even, both divisible by 3 or both by 7: no solution can be primitive.
        if ((flags & 0xFF) == 0 || (flags & 0xFF00) == 0 || (flags & 0xFF0000) == 0) continue;
        Copy<W>(leftSum, PowerEntry(x1));
        if (AddTo<W>(leftSum, e2)) {
            ComputeError = kErrorLeftOverflow;
            return;
        }
        s.terms[1] = x2;
        if (!s.RightTerms(leftSum, flags, 1)) return;
    }
}

// ---- Velto10: (8,3,6) ----
//
// Three left terms, two right terms before the first counting level, then four counting levels. A
// right term that no bucket supplies runs downward from a ceiling that every remaining term stays
// under: the second right term at first, then the last term a downward loop chose.
constexpr uint32_t kEightOdd = 0x1, kEightFive = 0x100;

struct EightSearch {
    static constexpr int W = 3;
    int32_t h;
    int32_t terms[kVeltoStateCapacity];

    bool Level(int fixed, const uint32_t* rem, int64_t scale, int64_t ceiling);
    bool RightPair(const uint32_t* leftSum, uint32_t leftFlags, int32_t y1From, int32_t y2From);
};

bool EightSearch::Level(int fixed, const uint32_t* rem, int64_t scale, int64_t ceiling) {
    const int level = fixed - 4;
    const int left = 9 - fixed;
    EnterLevel(level, terms, fixed);
    if (left == 1) {
        // Odd eighth powers are 1 modulo 32; the last term is below x1.
        if (!OddPartAccepted(rem[0], 5, 1u << 1)) return true;
        int32_t p = FindPowerPosition<W>(rem, terms[0] < h ? terms[0] : h);
        if (p > 0) {
            terms[fixed] = int32_t(p * scale);
            WriteSolution(terms);
        }
        return true;
    }
    if (level <= 2 && ServeRequests(terms, fixed)) return false;
    uint32_t r[W];
    Copy<W>(r, rem);
    // Odd parts of sums of 4, 3 and 2 eighth powers.
    static constexpr int kOddBits[5] = {0, 0, 4, 4, 3};
    static constexpr uint32_t kOddAccepted[5] = {0, 0, 1u << 1, (1u << 1) | (1u << 3), (1u << 1) | (1u << 3)};
    if (!OddPartAccepted(r[0], kOddBits[left], kOddAccepted[left])) return true;
    if (left >= 3 && !InResidueSets<8, W>(r, left)) return true;
    if (left == 2 && PairTableRejects<W>(r)) return true;

    // Odd eighth powers are 1 modulo 32 and the others 0 modulo 256; eighth powers prime to 5 are 1
    // modulo 5 and the others 0 modulo 5^8.
    uint32_t odd = r[0] & 31;
    while (odd == 0) {
        if (IsZero<W>(r) || (r[0] & 0xFF) != 0) return true;
        ShiftRight<W>(r, 8);
        scale *= 2;
        odd = r[0] & 31;
    }
    if (int(odd) > left) return true;
    uint32_t five = Modulo5<W>(r);
    while (five == 0) {
        if (IsZero<W>(r) || DivideBy<W>(r, 390625) != 0) return true;
        scale *= 5;
        five = Modulo5<W>(r);
    }
    if (int(five) > left) return true;
    const uint32_t required = (int(odd) == left ? kEightOdd : 0) | (int(five) == left ? kEightFive : 0);
    const int32_t limit = ScaledLimit(h, scale);

    auto byBucket = [&](const ResidueIndex& index, int32_t zeroCode, int32_t divisionCode) {
        uint32_t residue = Modulo<W>(r, index.modulus);
        if (residue == 0) {
            ComputeError = zeroCode;
            return false;
        }
        const int64_t next = scale * index.prime;
        return WalkBucket(index, residue, limit, [&](int32_t p) {
            const uint32_t* e = PowerEntry(p);
            uint32_t rest[W];
            Copy<W>(rest, r);
            if (SubtractFrom<W>(rest, e)) return 0;
            if ((e[W] & required) != required) return 1;
            bool divisible = index.prime == 2 ? (rest[0] & 0xFF) == 0 : DivideBy<W>(rest, index.modulus) == 0;
            if (!divisible) {
                ComputeError = divisionCode;
                return -1;
            }
            if (index.prime == 2) ShiftRight<W>(rest, 8);
            terms[fixed] = int32_t(p * scale);
            return Level(fixed + 1, rest, next, ceiling) ? 1 : -1;
        });
    };
    if (five == 1) return byBucket(VeltoTables.byOddPrime, 1112, 1104);
    if (odd == 1) return byBucket(VeltoTables.byTwo, 1111, 1110);

    // The largest remaining term has a power of at least R / left and stays under the ceiling.
    uint32_t floorPower[W];
    Copy<W>(floorPower, r);
    DivideBy<W>(floorPower, uint32_t(left));
    int64_t top = ceiling / scale;
    if (top > h - 1) top = h - 1;
    uint32_t rest[W];
    for (int32_t p = int32_t(top); p >= 1; --p) {
        const uint32_t* e = PowerEntry(p);
        if (Compare<W>(e, floorPower) < 0) break;
        if ((e[W] & required) != required) continue;
        const int32_t actual = int32_t(p * scale);
        if (actual == terms[0] || actual == terms[1] || actual == terms[2]) continue;
        Copy<W>(rest, r);
        if (SubtractFrom<W>(rest, e)) continue;
        terms[fixed] = actual;
        if (!Level(fixed + 1, rest, scale, actual)) return false;
    }
    return true;
}

// y1 up through the table, y2 up to y1; the odd count they leave must not be negative, and the
// remainder must be a sum of five eighth powers modulo 17.
bool EightSearch::RightPair(const uint32_t* leftSum, uint32_t leftFlags, int32_t y1From, int32_t y2From) {
    uint32_t s1[W], r[W];
    for (int32_t y1 = y1From; y1 < h; ++y1) {
        const uint32_t* e1 = PowerEntry(y1);
        if (Compare<W>(e1, leftSum) > 0) break;
        if (y1 == terms[0] || y1 == terms[1] || y1 == terms[2]) continue;
        uint32_t c1 = leftFlags - e1[W];
        if (c1 & 0x80) continue;
        Copy<W>(s1, leftSum);
        SubtractFrom<W>(s1, e1);
        terms[3] = y1;
        for (int32_t y2 = (y1 == y1From ? y2From : 1); y2 <= y1; ++y2) {
            const uint32_t* e2 = PowerEntry(y2);
            if (Compare<W>(e2, s1) > 0) break;
            if (y2 == terms[0] || y2 == terms[1] || y2 == terms[2]) continue;
            if ((c1 - e2[W]) & 0x80) continue;
            Copy<W>(r, s1);
            SubtractFrom<W>(r, e2);
            if (!VeltoTables.residueSets[5].sets[0].member[Modulo<W>(r, 17)]) continue;
            terms[4] = y2;
            if (!Level(5, r, 1, y2)) return false;
        }
    }
    return true;
}

void EightRoutine() {
    constexpr int W = 3;
    EightSearch s;
    s.h = VeltoTables.h;
    const int32_t x1 = VeltoCurrentValue;
    if (x1 < 1 || x1 >= s.h) return;
    s.terms[0] = x1;
    const uint32_t f1 = PowerEntry(x1)[W];
    uint32_t leftSum[W];
    for (int32_t x2 = 1; x2 <= x1; ++x2) {
        const uint32_t* e2 = PowerEntry(x2);
        for (int32_t x3 = 1; x3 <= x2; ++x3) {
            const uint32_t* e3 = PowerEntry(x3);
            const uint32_t flags = f1 + e2[W] + e3[W];
            if ((flags & 0xFF) == 0) continue;  // no odd left term
            Copy<W>(leftSum, PowerEntry(x1));
            if (AddTo<W>(leftSum, e2) || AddTo<W>(leftSum, e3)) {
                ComputeError = kErrorLeftOverflow;
                return;
            }
            s.terms[1] = x2;
            s.terms[2] = x3;
            if (!s.RightPair(leftSum, flags, 1, 1)) return;
        }
    }
}

}  // namespace
}  // namespace velto

void PreviousVelto20() { velto::SixPairRoutine<3>(velto::kVelto20); }
void PreviousVelto2() { velto::SixPairRoutine<4>(velto::kVelto2); }
void PreviousVelto10() { velto::EightRoutine(); }
