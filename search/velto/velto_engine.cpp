// One search engine per power for the Velto types whose members differ only in data (signature,
// counting levels, residue sets, table of sums, x1 filter); each member is its own instantiation, so
// every description is folded into the code as constants.
//
// The right terms are found in a canonical order, so every multiset of right terms is met once: a
// term that a root bucket supplies (the only remaining term prime to p) is taken at once, below the
// current ceiling; otherwise the largest remaining term is chosen by a downward loop, between the
// ceiling and the k-th root of (remainder / terms left), and becomes the ceiling of the terms after
// it. A count read from the remainder is used only where it is certain: the residue gives the count
// modulo a small number, and with that many terms left or more the count is left open.
#include <cstring>

#include "search/velto/velto_members.h"
#include "search/velto/velto_scheme.h"

namespace velto {
namespace {

// The flag primes of a power, in the order their buckets are tried. countModulus: every k-th power
// prime to p is 1 modulo it, and every other one 0 modulo p^k, so the remainder modulo countModulus
// is the number of remaining terms prime to p, modulo countModulus.
struct PrimeRule {
    uint32_t p;
    uint32_t countModulus;
    uint32_t flag;         // the flag bit of "prime to p" (or odd) in a power-table entry
    int index;             // 0: by the odd prime, 1: by 3, 2: by the power of 2
    uint32_t q;            // its modulus
    int32_t zeroCode;      // a bucket residue of 0 where one term prime to p is left
    int32_t divisionCode;  // a remainder not divisible by the index modulus after that term
};
template <int K>
struct PowerRules;
template <>
struct PowerRules<6> {
    static constexpr int count = 3;
    static constexpr PrimeRule rules[3] = {{7, 7, 0x10000, 0, 117649, 1111, 1109},
                                           {3, 9, 0x100, 1, 729, 1112, 1104},
                                           {2, 8, 0x1, 2, 64, 1113, 1110}};
    static constexpr uint32_t oddFlag = 0x1;
};
template <>
struct PowerRules<8> {
    static constexpr int count = 2;
    static constexpr PrimeRule rules[2] = {{5, 5, 0x100, 0, 390625, 1112, 1104},
                                           {2, 32, 0x1, 2, 256, 1111, 1110}};
    static constexpr uint32_t oddFlag = 0x1;
};
template <>
struct PowerRules<10> {
    static constexpr int count = 2;
    static constexpr PrimeRule rules[2] = {{11, 11, 0x1, 0, 161051, 1112, 11051},
                                           {2, 8, 0x100, 2, 1024, 1111, 1110}};
    static constexpr uint32_t oddFlag = 0x100;
};

// The remainder modulo the count modulus of p.
template <int K, int W>
ALWAYS_INLINE uint32_t CountResidue(const uint32_t* r, uint32_t p) {
    switch (p) {
        case 2:
            return r[0] & (K == 8 ? 31u : 7u);
        case 3:
            return Modulo9<W>(r);
        case 5:
            return Modulo5<W>(r);
        case 7:
            return Modulo7<W>(r);
        default:
            return ModuloBy<11, W>(r);
    }
}

// r /= p^k when p^k divides r; false (r then undefined) otherwise.
template <int K, int W>
ALWAYS_INLINE bool DividePower(uint32_t* r, uint32_t p) {
    switch (p) {
        case 2:
            if ((r[0] & ((1u << K) - 1)) != 0) return false;
            ShiftRight<W>(r, K);
            return true;
        case 3:
            return DivideByConstant<729, W>(r) == 0;
        case 5:
            return DivideByConstant<390625, W>(r) == 0;
        case 7:
            return DivideByConstant<117649, W>(r) == 0;
        default:
            return DivideByConstant<161051, W>(r) == 0 && DivideByConstant<161051, W>(r) == 0;  // 11^10
    }
}

// Largest position in [0, top] whose power does not exceed r (the powers grow with the position).
template <int W>
ALWAYS_INLINE int32_t FloorRootPosition(const uint32_t* r, int32_t top) {
    int32_t lo = 0, hi = top;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (Compare<W>(PowerEntry(mid), r) <= 0)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

template <const VeltoMember& M>
struct Engine {
    static constexpr int K = M.k, W = M.words, Total = M.m + M.n;
    static constexpr int FirstCounting = VeltoFirstCountingFixed(M), LastCounting = VeltoLastCountingFixed(M);
    using Rules = PowerRules<K>;

    int32_t h = 0;
    int32_t terms[Total];  // actual values: x1 ... xm, y1 ...
    // While the search walks back along a checkpoint's path: the number of its terms. Candidates
    // that come before the path's term at a level were finished by the interrupted run.
    int resumeUntil = 0;
    const int32_t* target = nullptr;
    bool pathComplete = false;  // the walk has reached the checkpoint's level with all its terms

    // The walk leaves the checkpoint's path. Before reaching its level, the saved terms were not a
    // position this search passes through: nothing has been written yet, and the value is given
    // back to the driver (true) to be searched afresh.
    bool PathMissed() {
        resumeUntil = 0;
        if (pathComplete) return false;
        ComputeError = kErrorResumePath;
        return true;
    }

    ALWAYS_INLINE bool IsLeftTerm(int64_t actual) const {
        if constexpr (M.m == 1) return false;  // right terms stay below x1
        for (int i = 0; i < M.m; ++i)
            if (terms[i] == actual) return true;
        return false;
    }

    // Position-table limit of the candidates whose actual value stays at or under the ceiling.
    ALWAYS_INLINE int32_t Limit(int64_t scale, int64_t ceiling) const {
        int64_t limit = ceiling / scale + 1;
        return limit < h ? int32_t(limit) : h;
    }

    void LastTerm(int f, const uint32_t* r, int64_t scale, int64_t ceiling) {
        // Odd k-th powers are 1 modulo 8 (and eighth powers 1 modulo 32).
        if (!OddPartAccepted(r[0], K == 8 ? 5 : 3, 1u << 1)) return;
        int32_t p = FindPowerPosition<W>(r, Limit(scale, ceiling));
        if (p <= 0) return;
        int64_t actual = p * scale;
        if (IsLeftTerm(actual)) return;
        terms[f] = int32_t(actual);
        WriteSolution(terms);
    }

    // The step after fixing term f - 1: the last-term lookup (a level that never serves requests) or
    // the next level.
    ALWAYS_INLINE bool Next(int f, const uint32_t* r, int64_t scale, int64_t ceiling) {
        if (Total - f == 1) {
            if (f >= FirstCounting) EnterLevel(f - FirstCounting + 1, terms, f);
            LastTerm(f, r, scale, ceiling);
            return true;
        }
        return Level(f, r, scale, ceiling);
    }

    // How many remaining terms are prime to the rule's prime, or -1 when the residue leaves it open.
    // A count that can only be 0 makes every remaining term a multiple of p: p^k is divided out and
    // the count read again. False when the remainder cannot be a sum of `left` k-th powers.
    template <int I>
    ALWAYS_INLINE bool ReadCount(uint32_t* r, int64_t* scale, int left, int* exact) {
        constexpr PrimeRule rule = Rules::rules[I];
        for (;;) {
            uint32_t c = CountResidue<K, W>(r, rule.p);
            if (int(c) > left) return false;
            if (c == 0 && int(rule.countModulus) > left) {
                if (IsZero<W>(r) || !DividePower<K, W>(r, rule.p)) return false;
                *scale *= rule.p;
                continue;
            }
            exact[I] = int(c + rule.countModulus) > left ? int(c) : -1;
            return true;
        }
    }

    // A root bucket where exactly one remaining term is prime to p, else the downward loop.
    template <int I>
    ALWAYS_INLINE bool Choose(const int* exact, int f, const uint32_t* r, int64_t scale, int64_t ceiling,
                              uint32_t required) {
        if constexpr (I == Rules::count) {
            return ByLoop(f, r, scale, ceiling, required);
        } else {
            if (exact[I] == 1) return ByBucket<I>(f, r, scale, ceiling, required);
            return Choose<I + 1>(exact, f, r, scale, ceiling, required);
        }
    }

    // At least two terms are left. `rem` is what the remaining right terms (from index f on) sum to, divided
    // by scale^k; every one of them is a multiple of scale and at most `ceiling`. False when the value is
    // abandoned.
    bool Level(int f, const uint32_t* rem, int64_t scale, int64_t ceiling) {
        const int left = Total - f;
        if (PH_UNLIKELY(resumeUntil == f)) pathComplete = true;
        if (f >= FirstCounting && f <= LastCounting) {
            EnterLevel(f - FirstCounting + 1, terms, f);
            if (((M.progressFixed >> f) & 1) && ServeRequests(terms, f)) return false;
        }
        if (IsZero<W>(rem)) return true;
        uint32_t r[W];
        Copy<W>(r, rem);

        // Remainder shape: the counts of remaining terms odd and prime to each flag prime.
        int exact[Rules::count];
        if (!ReadCount<0>(r, &scale, left, exact)) return true;
        if (!ReadCount<1>(r, &scale, left, exact)) return true;
        if constexpr (Rules::count > 2)
            if (!ReadCount<2>(r, &scale, left, exact)) return true;
        if (scale > ceiling) return true;

        // Odd parts of sums of two sixth powers, and of two to four eighth powers.
        if constexpr (K == 6) {
            if (left == 2 && !OddPartAccepted(r[0], 2, 1u << 1)) return true;
        }
        if constexpr (K == 8) {
            static constexpr int kOddBits[5] = {0, 0, 4, 4, 3};
            static constexpr uint32_t kOddAccepted[5] = {0, 0, 1u << 1, (1u << 1) | (1u << 3),
                                                         (1u << 1) | (1u << 3)};
            if (left <= 4 && !OddPartAccepted(r[0], kOddBits[left], kOddAccepted[left])) return true;
        }
        if (((M.residueTerms >> left) & 1) && !InResidueSets<K, W>(r, left)) return true;
        if (M.pairTable && left == 2 && PairTableRejects<W>(r)) return true;

        uint32_t required = 0;
        for (int i = 0; i < Rules::count; ++i)
            if (exact[i] == left) required |= Rules::rules[i].flag;
        return Choose<0>(exact, f, r, scale, ceiling, required);
    }

    // The one remaining term prime to p: every x listed for the remainder's residue, then x + q,
    // x + 2q, ... up to the ceiling. The others are multiples of p, so the rest is divided by p^k.
    template <int I>
    bool ByBucket(int f, const uint32_t* r, int64_t scale, int64_t ceiling, uint32_t required) {
        constexpr PrimeRule rule = Rules::rules[I];
        const ResidueIndex& index = rule.index == 0   ? VeltoTables.byOddPrime
                                    : rule.index == 1 ? VeltoTables.byThree
                                                      : VeltoTables.byTwo;
        PH_DEBUG_ASSERT(index.modulus == rule.q);
        const uint32_t residue = ModuloBy<rule.q, W>(r);
        if (residue == 0) {
            ComputeError = rule.zeroCode;
            return false;
        }
        if (resumeUntil <= f && !BucketOccupied(index, residue)) return true;
        const uint32_t* slot = index.buckets + size_t(residue) * index.slots;
        const int32_t limit = Limit(scale, ceiling);
        const int64_t next = scale * rule.p;

        // Walk order is slot by slot, upward within a slot: a checkpoint's term is placed by its slot.
        uint32_t pathSlot = 0;
        int64_t pathPosition = -1;
        if (PH_UNLIKELY(resumeUntil > f)) {
            const int64_t t = target[f];
            pathSlot = index.slots;
            if (t % scale == 0) {
                for (uint32_t s = 0; s < index.slots && slot[s] != kFreeSlot; ++s)
                    if (slot[s] == uint32_t((t / scale) % rule.q)) pathSlot = s;
            }
            if (pathSlot == index.slots) {
                if (PathMissed()) return false;
            } else {
                pathPosition = t / scale;
            }
        }

        uint32_t rest[W];
        for (uint32_t s = 0; s < index.slots && slot[s] != kFreeSlot; ++s) {
            for (int64_t p = slot[s]; p < limit; p += rule.q) {
                if (PH_UNLIKELY(resumeUntil > f)) {
                    if (s < pathSlot || (s == pathSlot && p < pathPosition)) continue;
                    if ((s > pathSlot || p > pathPosition) && PathMissed()) return false;
                }
                const uint32_t* e = PowerEntry(int32_t(p));
                Copy<W>(rest, r);
                if (SubtractFrom<W>(rest, e)) break;  // the powers only grow along the slot
                if ((e[W] & required) != required) continue;
                const int64_t actual = p * scale;
                if (IsLeftTerm(actual)) continue;
                bool divisible;
                if constexpr (rule.p == 2) {
                    divisible = (rest[0] & ((1u << K) - 1)) == 0;
                    ShiftRight<W>(rest, K);
                } else {
                    divisible = DivideByConstant<rule.q, W>(rest) == 0;
                }
                if (!divisible) {
                    ComputeError = rule.divisionCode;
                    return false;
                }
                // 11^5 is the index modulus but the other terms carry 11^10.
                if (rule.p == 11 && DivideByConstant<161051, W>(rest) != 0) continue;
                terms[f] = int32_t(actual);
                bool go = Next(f + 1, rest, next, ceiling);
                if (resumeUntil > f && PathMissed()) return false;
                if (!go) return false;
            }
        }
        return !(resumeUntil > f && PathMissed());
    }

    // The largest remaining term: downward from the ceiling (or the k-th root of the remainder)
    // while its power is at least the remainder divided by the terms left.
    bool ByLoop(int f, const uint32_t* r, int64_t scale, int64_t ceiling, uint32_t required) {
        const int left = Total - f;
        int32_t top = Limit(scale, ceiling) - 1;
        if (top < 1) return true;
        if (Compare<W>(PowerEntry(top), r) > 0) top = FloorRootPosition<W>(r, top);
        uint32_t floorPower[W];
        Copy<W>(floorPower, r);
        DivideBy<W>(floorPower, uint32_t(left));
        uint32_t rest[W];
        for (int32_t p = top; p >= 1; --p) {
            const uint32_t* e = PowerEntry(p);
            if (Compare<W>(e, floorPower) < 0) break;
            if ((e[W] & required) != required) continue;
            const int64_t actual = p * scale;
            if (PH_UNLIKELY(resumeUntil > f)) {
                if (actual > target[f]) continue;
                if (actual < target[f] && PathMissed()) return false;
            }
            if (IsLeftTerm(actual)) continue;
            Copy<W>(rest, r);
            SubtractFrom<W>(rest, e);
            terms[f] = int32_t(actual);
            bool go = Next(f + 1, rest, scale, actual);
            if (resumeUntil > f && PathMissed()) return false;
            if (!go) return false;
        }
        return !(resumeUntil > f && PathMissed());
    }

    // Left terms x2 ... xm from 1 up to the previous one, then the right terms. Left terms that are
    // all even (in power 6 also all divisible by 3, or by 7) leave no right term prime to that prime,
    // so any solution would be a multiple of a smaller one: such pairs, and such triples in power 8,
    // are skipped. Not in power 10: there eight of the right terms may be odd.
    bool LeftTerms(int i, const uint32_t* sum, uint32_t flags) {
        if (i == M.m) {
            if constexpr (M.m == 2 && K != 10) {
                if ((flags & (Rules::oddFlag * 0xFF)) == 0) return true;
                if constexpr (K == 6)
                    if ((flags & 0xFF00) == 0 || (flags & 0xFF0000) == 0) return true;
            }
            if constexpr (M.m == 3 && K == 8) {
                if ((flags & 0xFF) == 0) return true;
            }
            return Level(M.m, sum, 1, M.m == 1 ? int64_t(terms[0]) - 1 : int64_t(h) - 1);
        }
        uint32_t next[W];
        for (int32_t x = 1; x <= terms[i - 1]; ++x) {
            if (PH_UNLIKELY(resumeUntil > i)) {
                if (x < target[i]) continue;
                if (x > target[i] && PathMissed()) return false;
            }
            const uint32_t* e = PowerEntry(x);
            Copy<W>(next, sum);
            if (AddTo<W>(next, e)) {
                ComputeError = kErrorLeftOverflow;
                return false;
            }
            terms[i] = x;
            bool go = LeftTerms(i + 1, next, flags + e[W]);
            if (resumeUntil > i && PathMissed()) return false;
            if (!go) return false;
        }
        return !(resumeUntil > i && PathMissed());
    }
};

template <const VeltoMember& M>
void RunMember() {
    Engine<M> s;
    s.h = VeltoTables.h;
    const int32_t x1 = VeltoCurrentValue;
    if (x1 < 1 || x1 >= s.h) return;
    const uint32_t* e1 = PowerEntry(x1);
    if ((e1[M.words] & M.x1Flags) != M.x1Flags) return;
    s.terms[0] = x1;
    if (VeltoResumeFlag) {
        // A checkpoint of a level that serves control requests, on this value, with table terms. One
        // of an earlier version places its right terms in another order: only its left terms are
        // taken, and their last one is searched again from its first right term.
        int count = VeltoSavedCount;
        const bool earlier = VeltoSavedVersion < M.checkpointVersion;
        if (earlier && count >= M.m) count = M.m;
        bool usable = count >= 1 && count <= kVeltoStateCapacity && VeltoSearchState[0] == x1 &&
                      (((M.progressFixed >> count) & 1) != 0 || (earlier && count == M.m));
        for (int i = 1; usable && i < count; ++i)
            usable = VeltoSearchState[i] >= 1 && VeltoSearchState[i] < s.h;
        if (!usable) {
            ComputeError = kErrorResumePath;
            return;
        }
        s.resumeUntil = count;
        s.target = VeltoSearchState;
    }
    s.LeftTerms(1, e1, e1[M.words]);
}

template <const VeltoMember& M>
void RightTermsOf(const uint32_t* leftSum, const int32_t* leftTerms) {
    Engine<M> s;
    s.h = VeltoTables.h;
    for (int i = 0; i < M.m; ++i) s.terms[i] = leftTerms[i];
    s.Level(M.m, leftSum, 1, int64_t(s.h) - 1);
}

constexpr uint32_t Bits(int from, int to) {
    uint32_t b = 0;
    for (int i = from; i <= to; ++i) b |= 1u << i;
    return b;
}
constexpr uint32_t kSixSets = Bits(2, 3), kAllSets = Bits(2, 7);
// x1 odd and prime to 3 (and for six right terms prime to 7): otherwise every right term would be a
// multiple of that prime. With seven right terms and x1 a multiple of 7, all seven may be prime to 7
// (1141^6 is such a sum), so type 0 searches those values too.
constexpr uint32_t kSixX1 = 0x010101, kSixX1SevenTerms = 0x0101, kEightX1 = 0x1;

// type, k, m, n, words, terms left at the innermost level, levels serving requests (fixed terms),
// residue sets, table of sums, x1 flags, checkpoint version. Types 2, 10 and 20 had a search of their
// own before version 1 (it fixed the first right terms upward through the table).
constexpr VeltoMember kMember0 = {0, 6, 1, 7, 4, 1, Bits(2, 6), kSixSets, true, kSixX1SevenTerms};
constexpr VeltoMember kMember1 = {1, 8, 1, 10, 3, 1, Bits(3, 8), kAllSets, true, kEightX1};
constexpr VeltoMember kMember2 = {2, 6, 2, 4, 4, 1, Bits(3, 3), kSixSets, true, 0, 1};
constexpr VeltoMember kMember3 = {3, 6, 1, 6, 4, 1, Bits(2, 4), kSixSets, true, kSixX1};
constexpr VeltoMember kMember4 = {4, 8, 2, 8, 3, 1, Bits(3, 7), kAllSets, true, 0};
constexpr VeltoMember kMember5 = {5, 8, 3, 7, 3, 1, Bits(5, 7), kAllSets, true, 0};
constexpr VeltoMember kMember6 = {6, 6, 2, 5, 3, 1, Bits(3, 4), kSixSets, true, 0};
constexpr VeltoMember kMember7 = {7, 8, 1, 9, 3, 1, Bits(3, 7), kAllSets, true, kEightX1};
constexpr VeltoMember kMember8 = {8, 8, 2, 7, 3, 1, Bits(3, 6), kAllSets, true, 0};
constexpr VeltoMember kMember10 = {10, 8, 3, 6, 3, 1, Bits(5, 6), kAllSets, true, 0, 1};
constexpr VeltoMember kMember9 = {9, 10, 1, 14, 3, 1, Bits(3, 12), kAllSets, false, 0};
constexpr VeltoMember kMember11 = {11, 10, 2, 13, 3, 1, Bits(3, 12), kAllSets, false, 0};
constexpr VeltoMember kMember12 = {12, 10, 3, 13, 3, 1, Bits(5, 13), kAllSets, false, 0};
constexpr VeltoMember kMember13 = {13, 10, 4, 12, 3, 1, Bits(7, 13), kAllSets, false, 0};
constexpr VeltoMember kMember14 = {14, 10, 5, 13, 3, 2, Bits(9, 15), kAllSets, false, 0};
constexpr VeltoMember kMember15 = {15, 10, 1, 13, 3, 1, Bits(2, 11), kAllSets, false, 0};
constexpr VeltoMember kMember16 = {16, 10, 2, 12, 3, 1, Bits(3, 11), kAllSets, false, 0};
constexpr VeltoMember kMember17 = {17, 10, 3, 12, 3, 1, Bits(5, 12), kAllSets, false, 0};
constexpr VeltoMember kMember18 = {18, 10, 4, 11, 3, 1, Bits(7, 12), kAllSets, false, 0};
constexpr VeltoMember kMember19 = {19, 10, 5, 12, 3, 2, Bits(9, 14), kAllSets, false, 0};
constexpr VeltoMember kMember20 = {20, 6, 2, 3, 3, 1, Bits(3, 3), Bits(2, 2), true, 0, 1};
constexpr VeltoMember kMember21 = {21, 10, 2, 11, 3, 1, Bits(3, 10), kAllSets, false, 0};
constexpr VeltoMember kMember22 = {22, 10, 3, 11, 3, 1, Bits(5, 11), kAllSets, false, 0};

struct MemberEntry {
    const VeltoMember* member;
    void (*rightTerms)(const uint32_t*, const int32_t*);
};
#define PH_MEMBER(n) \
    { &kMember##n, RightTermsOf<kMember##n> }
constexpr MemberEntry kMembers[kVeltoTypeCount] = {
    PH_MEMBER(0),  PH_MEMBER(1),  PH_MEMBER(2),  PH_MEMBER(3),  PH_MEMBER(4),  PH_MEMBER(5),
    PH_MEMBER(6),  PH_MEMBER(7),  PH_MEMBER(8),  PH_MEMBER(9),  PH_MEMBER(10), PH_MEMBER(11),
    PH_MEMBER(12), PH_MEMBER(13), PH_MEMBER(14), PH_MEMBER(15), PH_MEMBER(16), PH_MEMBER(17),
    PH_MEMBER(18), PH_MEMBER(19), PH_MEMBER(20), PH_MEMBER(21), PH_MEMBER(22),
};
#undef PH_MEMBER

// Every description agrees with the signature table, and its levels with the statistics line.
constexpr bool MembersAgree() {
    for (int t = 0; t < kVeltoTypeCount; ++t) {
        const VeltoMember* d = kMembers[t].member;
        if (d == nullptr) continue;
        const VeltoSignature& s = kVeltoSignatures[t];
        if (d->type != t || d->k != s.k || d->m != s.m || d->n != s.n) return false;
        if (d->words != (s.layout == VeltoWide ? 4 : 3) || VeltoMemberLevels(*d) != s.levels) return false;
        if (d->pairTable != (s.pairWords != 0)) return false;
        // Only counting levels with two or more terms left serve requests (the last-term lookup is
        // inlined), and never more terms than the state holds.
        if ((d->progressFixed & ~Bits(VeltoFirstCountingFixed(*d), d->m + d->n - 2)) != 0) return false;
        if (d->progressFixed >> (kVeltoStateCapacity + 1) != 0) return false;
    }
    return true;
}
static_assert(MembersAgree());

}  // namespace
}  // namespace velto

using namespace velto;

int VeltoCheckpointVersion(int type) {
    const VeltoMember* member = VeltoMemberOf(type);
    return member != nullptr ? member->checkpointVersion : 0;
}

const VeltoMember* VeltoMemberOf(int type) {
    return type >= 0 && type < kVeltoTypeCount ? kMembers[type].member : nullptr;
}

bool VeltoMemberRightTermsForTesting(int type, const uint32_t* leftSum, const int32_t* leftTerms) {
    if (VeltoMemberOf(type) == nullptr) return false;
    kMembers[type].rightTerms(leftSum, leftTerms);
    return true;
}

void Velto0() { RunMember<kMember0>(); }
void Velto1() { RunMember<kMember1>(); }
void Velto2() { RunMember<kMember2>(); }
void Velto3() { RunMember<kMember3>(); }
void Velto4() { RunMember<kMember4>(); }
void Velto5() { RunMember<kMember5>(); }
void Velto6() { RunMember<kMember6>(); }
void Velto7() { RunMember<kMember7>(); }
void Velto8() { RunMember<kMember8>(); }
void Velto9() { RunMember<kMember9>(); }
void Velto10() { RunMember<kMember10>(); }
void Velto11() { RunMember<kMember11>(); }
void Velto12() { RunMember<kMember12>(); }
void Velto13() { RunMember<kMember13>(); }
void Velto14() { RunMember<kMember14>(); }
void Velto15() { RunMember<kMember15>(); }
void Velto16() { RunMember<kMember16>(); }
void Velto17() { RunMember<kMember17>(); }
void Velto18() { RunMember<kMember18>(); }
void Velto19() { RunMember<kMember19>(); }
void Velto20() { RunMember<kMember20>(); }
void Velto21() { RunMember<kMember21>(); }
void Velto22() { RunMember<kMember22>(); }
