// The Quarn kernels: the table of members (one row per type) and the one engine that every type
// instantiates from its row, so that each kernel's loops are specialised at compile time.
#include "search/quarn/quarn_kernels.h"

#include <array>
#include <cstdio>
#include <utility>

#include "core/results.h"
#include "core/run_state.h"
#include "platform/compiler.h"
#include "ui/pane/output_pane.h"

int32_t candidateCount = 0;

namespace {

// Condition on n besides n mod 5 != 0.
enum NRule : uint8_t { NEven, NOdd, NMod4Is0, NMod4Is2 };
// Sequence of i, from its least positive member: odd or even numbers ≡ ±n (mod 5) with step 10,
// ≡ ±n (mod 160) with step 160, ≡ 10 − n or ≡ −n (mod 20) with step 20.
enum ISeq : uint8_t {
    IOddMinusN5,
    IOddN5,
    IEvenMinusN5,
    IEvenN5,
    IMinusN160,
    IN160,
    ITenMinusN20,
    IMinusN20
};
enum IBound : uint8_t { IBelowTable, IUpToN, IBelowN };
// Sequence of j: ≡ −i or ≡ i (mod 32) with step 32, or every odd or even number.
enum JSeq : uint8_t { JMinusI32, JI32, JOdd, JEven };
enum JBound : uint8_t { JBelowTable, JUpToI, JBelowI };
// Class of k: A (step 1250) and B (step 20000) fix the sum modulo 3125 and 2 or 32; the others make k
// a multiple of 5 with a residue q derived from j: 32 − (j mod 32), 32 − j (mod 64),
// 1024 − (j mod 1024), j mod 32, j + 32 (mod 64), j mod 1024.
enum KClass : uint8_t { ClassA, ClassB, QMinusJ32, QMinusJ64, QMinusJ1024, QJ32, QJPlus32Mod64, QJ1024 };
enum KBound : uint8_t { KBelowTable, KUpToJ, KBelowJ };
// Leaving the j loop after the first pass.
enum Leave : uint8_t { Stay, LeaveIfJAboveI, LeaveIfIIsN, LeaveIfIAtLeastN };

struct Pass {
    int8_t kSign;  // sign of k^5; 0 when the type has no such pass
    KClass kClass;
    int32_t step;
    KBound bound;
    bool skipN, skipI, skipJ;  // k ≠ n, k ≠ i, k ≠ j
    Leave leave;
    int firstSlot;  // final prime list: kSlotP18, kSlotP16, kSlotP15 or kSlotP13
};

struct Row {
    NRule n;
    ISeq i;
    IBound iBound;
    bool iSkipN;  // i ≠ n
    JSeq j;
    JBound jBound;
    bool jSkipI, jSkipN;  // j ≠ i, j ≠ n
    int8_t iSign, jSign;
    Pass pass1, pass2;
    bool minusProgress;  // progress line "%ld+%ld-%ld\n"
};

constexpr int XN = 1, XI = 2, XJ = 4;  // exclusions of k

constexpr Pass A(int sign, KBound bound, int skip, int slot, Leave leave = Stay) {
    return {static_cast<int8_t>(sign), ClassA,           1250,  bound, (skip & XN) != 0,
            (skip & XI) != 0,          (skip & XJ) != 0, leave, slot};
}
constexpr Pass B(int sign, KBound bound, int skip, int slot, Leave leave = Stay) {
    return {static_cast<int8_t>(sign), ClassB,           20000, bound, (skip & XN) != 0,
            (skip & XI) != 0,          (skip & XJ) != 0, leave, slot};
}
constexpr Pass Q(int sign, KClass kClass, int32_t step, int slot) {
    return {static_cast<int8_t>(sign), kClass, step, KBelowTable, false, false, false, Stay, slot};
}
constexpr Pass NoPass{0, ClassA, 1, KBelowTable, false, false, false, Stay, kSlotP16};

constexpr int P13 = kSlotP13, P15 = kSlotP15, P16 = kSlotP16, P18 = kSlotP18;
constexpr bool Yes = true, No = false;
constexpr KBound BelowN = KBelowTable, UpToJ = KUpToJ, BelowJ = KBelowJ;

// clang-format off
// n | i sequence, bound, i≠n | j sequence, bound, j≠i, j≠n | signs of i, j | passes | "−" progress
constexpr Row kRows[kQuarnTypeCount] = {
    /* 0 */ {NEven, IOddMinusN5, IBelowTable, No, JMinusI32, JUpToI, No, No, +1, +1,
             A(-1, BelowN, XN, P16), A(+1, BelowN, 0, P16), No},
    /* 1 */ {NEven, IOddMinusN5, IBelowTable, No, JI32, JBelowTable, Yes, No, +1, -1,
             A(+1, BelowN, 0, P16, LeaveIfJAboveI), A(-1, BelowN, 0, P16), Yes},
    /* 2 */ {NOdd, IMinusN160, IUpToN, No, JEven, JBelowTable, No, No, +1, +1,
             A(-1, BelowN, XJ, P16), A(+1, UpToJ, 0, P16), No},
    /* 3 */ {NOdd, IMinusN160, IUpToN, No, JEven, JBelowTable, No, No, +1, -1,
             A(-1, UpToJ, 0, P16), NoPass, Yes},
    /* 4 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowI, No, No, +1, +1,
             B(+1, UpToJ, 0, P15), NoPass, Yes},
    /* 5 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, -1,
             B(-1, UpToJ, 0, P16), NoPass, Yes},
    /* 6 */ {NEven, IOddN5, IBelowTable, No, JI32, JBelowI, No, No, -1, +1,
             A(-1, BelowN, 0, P16), NoPass, No},
    /* 7 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, +1,
             B(-1, BelowN, XN | XI, P15), NoPass, No},
    /* 8 */ {NEven, IOddN5, IBelowTable, No, JMinusI32, JUpToI, No, No, -1, -1,
             A(+1, BelowN, 0, P16), NoPass, No},
    /* 9 */ {NOdd, IN160, IBelowN, No, JEven, JBelowTable, No, No, -1, +1,
             A(-1, BelowN, 0, P16), NoPass, No},
    /* 10 */ {NOdd, IOddN5, IBelowN, No, JOdd, JBelowTable, No, No, -1, +1,
              B(-1, BelowN, XI, P15), NoPass, No},
    /* 11 */ {NOdd, IN160, IBelowTable, No, JEven, JBelowTable, No, No, -1, +1,
              A(+1, BelowJ, 0, P16), NoPass, No},
    /* 12 */ {NMod4Is0, ITenMinusN20, IBelowTable, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(+1, QMinusJ32, 160, P16), NoPass, No},
    /* 13 */ {NMod4Is0, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(+1, QMinusJ64, 320, P16), Q(+1, QMinusJ1024, 5120, P16), No},
    /* 14 */ {NMod4Is2, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(+1, QMinusJ32, 160, P16), NoPass, No},
    /* 15 */ {NMod4Is0, ITenMinusN20, IBelowTable, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(-1, QJ32, 160, P16), NoPass, No},
    /* 16 */ {NMod4Is0, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(-1, QJPlus32Mod64, 320, P16), Q(-1, QJ1024, 5120, P13), No},
    /* 17 */ {NMod4Is2, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, +1,
              Q(-1, QJPlus32Mod64, 160, P16), NoPass, No},
    /* 18 */ {NMod4Is0, ITenMinusN20, IBelowTable, No, JOdd, JBelowTable, No, No, +1, -1,
              Q(+1, QJ32, 160, P16), NoPass, No},
    /* 19 */ {NMod4Is0, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, -1,
              Q(+1, QJPlus32Mod64, 320, P16), Q(+1, QJ1024, 5120, P13), No},
    /* 20 */ {NMod4Is2, IMinusN20, IBelowN, No, JOdd, JBelowTable, No, No, +1, -1,
              Q(+1, QJPlus32Mod64, 160, P16), NoPass, No},
    /* 21 */ {NEven, IOddMinusN5, IBelowTable, No, JMinusI32, JUpToI, No, No, +1, +1,
              A(-1, BelowN, 0, P16), A(+1, BelowN, 0, P16), No},
    /* 22 */ {NEven, IOddMinusN5, IBelowTable, No, JI32, JBelowTable, Yes, No, +1, -1,
              A(+1, BelowN, 0, P16, LeaveIfJAboveI), A(-1, BelowJ, 0, P16), No},
    /* 23 */ {NOdd, IMinusN160, IUpToN, No, JEven, JBelowTable, No, No, +1, +1,
              A(-1, BelowN, XJ, P16), A(+1, UpToJ, 0, P16), No},
    /* 24 */ {NOdd, IMinusN160, IUpToN, No, JEven, JBelowTable, No, No, +1, -1,
              A(-1, UpToJ, 0, P16), NoPass, No},
    /* 25 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, +1,
              B(-1, BelowN, XN | XI, P16, LeaveIfIIsN), B(+1, UpToJ, 0, P16), No},
    /* 26 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, -1,
              B(-1, UpToJ, 0, P16), NoPass, No},
    /* 27 */ {NEven, IOddN5, IBelowTable, No, JI32, JBelowI, No, No, -1, +1,
              A(-1, BelowN, 0, P16), NoPass, No},
    /* 28 */ {NOdd, IN160, IBelowTable, No, JEven, JBelowTable, No, No, -1, +1,
              A(+1, UpToJ, 0, P16, LeaveIfIAtLeastN), A(-1, BelowN, XJ, P16), No},
    /* 29 */ {NEven, IOddN5, IBelowTable, No, JMinusI32, JUpToI, No, No, -1, -1,
              A(+1, BelowN, 0, P16), NoPass, No},
    /* 30 */ {NOdd, IOddN5, IBelowN, No, JOdd, JBelowTable, Yes, No, -1, +1,
              B(-1, BelowN, XN | XJ, P15), NoPass, No},
    // Type 31's first pass excludes k = i besides k = n, as its sister passes in types 25 and 33 do.
    /* 31 */ {NEven, IEvenMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, +1,
              A(-1, BelowN, XN | XI, P18), A(+1, BelowN, 0, P18), No},
    /* 32 */ {NOdd, IOddMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, +1,
              A(-1, BelowN, 0, P18), A(+1, BelowN, XN | XI, P18), No},
    /* 33 */ {NEven, IEvenMinusN5, IUpToN, No, JOdd, JBelowTable, No, No, +1, -1,
              A(-1, BelowN, XN | XI, P18), A(+1, BelowN, 0, P18), No},
    /* 34 */ {NOdd, IMinusN160, IUpToN, No, JEven, JBelowTable, No, No, +1, -1,
              A(-1, UpToJ, 0, P18), NoPass, No},
    /* 35 */ {NEven, IEvenN5, IBelowTable, Yes, JOdd, JBelowTable, No, No, -1, +1,
              A(-1, BelowN, XN, P18), A(+1, BelowN, XI, P18), No},
    /* 36 */ {NOdd, IOddN5, IBelowTable, Yes, JOdd, JBelowTable, Yes, No, -1, +1,
              A(-1, BelowN, XN, P18), A(+1, BelowN, 0, P18), No},
    /* 37 */ {NEven, IEvenN5, IBelowTable, Yes, JOdd, JBelowTable, No, No, -1, -1,
              A(+1, BelowN, XI, P18), NoPass, No},
    /* 38 */ {NOdd, IOddN5, IBelowTable, Yes, JOdd, JBelowTable, No, Yes, -1, -1,
              A(+1, BelowN, 0, P18), NoPass, No},
};
// clang-format on

constexpr int Negatives(int a, int b, int c = 1) { return (a < 0) + (b < 0) + (c < 0); }

// Tables of the running type, copied into the kernel's frame once per value of n.
struct Frame {
    const int32_t* res[kQuarnPrimeCount];
    const uint8_t* fifth[kQuarnPrimeCount];
    int32_t niRes[kQuarnPrimeCount];  // n^5 ± i^5 mod p, by slot
    int32_t n, i, j, N;
    int32_t primeLimit;  // primes of the final test counted from the largest; 0 for all
};

// Only for triples that pass the partial-sum test, and only when some request bit is raised.
NOINLINE bool ControlCheck(bool minusProgress, int32_t n, int32_t i, int32_t j) {
    if (PollControlFlags() & DisplayRequested) {
        ClearControlBits(DisplayRequested);
        if (minusProgress)
            PrintOutputF("%ld+%ld-%ld\n", static_cast<long>(n), static_cast<long>(i), static_cast<long>(j));
        else
            PrintOutputF("%ld+%ld+%ld\n", static_cast<long>(n), static_cast<long>(i), static_cast<long>(j));
        OverwriteLastLine.store(1);
    }
    return (PollControlFlags() & StopRequested) != 0;
}

NOINLINE void WriteCandidate(int type, int iSign, int jSign, int kSign, int32_t n, int32_t i, int32_t j,
                             int32_t k) {
    char line[128];
    std::snprintf(line, sizeof line, "Quarn%d: %8ld^5 %c %8ld^5 %c %8ld^5 %c %8ld^5%s", type,
                  static_cast<long>(n), iSign > 0 ? '+' : '-', static_cast<long>(i), jSign > 0 ? '+' : '-',
                  static_cast<long>(j), kSign > 0 ? '+' : '-', static_cast<long>(k), type == 13 ? " " : "");
    RecordResult(line);
    ++candidateCount;
}

// Stands in for the set of the second prime when a test limit leaves only the first.
constexpr auto kAcceptEveryResidue = [] {
    std::array<uint8_t, kFifthPeriods * 401> ones{};
    for (uint8_t& one : ones) one = 1;
    return ones;
}();

// The final test at one prime slot. The prime is a constant, so k mod p costs a multiplication and the
// lookup reads the table's first period, which stays in the cache.
template <int Slot, int sj, int sk, int negatives>
ALWAYS_INLINE bool FifthAt(const Frame& f, int32_t k) {
    constexpr int32_t p = kQuarnPrimes[Slot];
    const int32_t index = f.niRes[Slot] + sj * f.res[Slot][f.j] + sk * f.res[Slot][k % p] + p * negatives;
    return f.fifth[Slot][index] != 0;
}

// The slots after the first, largest prime first, up to lastSlot (the whole list unless a test cuts it).
template <int First, int sj, int sk, int negatives, int... Offsets>
ALWAYS_INLINE bool OtherPrimesPass(const Frame& f, int32_t k, int32_t lastSlot,
                                   std::integer_sequence<int, Offsets...>) {
    return ((First + Offsets >= lastSlot || FifthAt<First + Offsets, sj, sk, negatives>(f, k)) && ...);
}

// One pass over the class of k for the triple in the frame; r is the pass's root modulo 3125 (classes
// A and B only).
template <int T, int P>
ALWAYS_INLINE void RunPass(const Frame& f, int32_t r) {
    constexpr Row R = kRows[T];
    constexpr Pass S = P == 1 ? R.pass1 : R.pass2;
    constexpr int si = R.iSign, sj = R.jSign, sk = S.kSign;
    constexpr int negatives = Negatives(si, sj, sk);
    static_assert(negatives <= kFifthPeriods - 2, "the fifth-power sets hold four periods");
    const int32_t n = f.n, i = f.i, j = f.j;

    int32_t k = 0;
    if constexpr (S.kClass == ClassA) {
        k = (r & 1) ? r + 625 : r;
    } else if constexpr (S.kClass == ClassB) {
        int32_t e = (-sk * (n + si * i + sj * j)) & 31;
        int32_t x = (r - e) & 31;
        k = (r + 9375 * x) % 20000;
    } else {
        int32_t q = 0, modulus = 64;
        if constexpr (S.kClass == QMinusJ32) q = 32 - (j & 31);
        if constexpr (S.kClass == QMinusJ64) q = (32 - j) & 63;
        if constexpr (S.kClass == QMinusJ1024) q = 1024 - (j & 1023), modulus = 1024;
        if constexpr (S.kClass == QJ32) q = j & 31;
        if constexpr (S.kClass == QJPlus32Mod64) q = (j + 32) & 63;
        if constexpr (S.kClass == QJ1024) q = j & 1023, modulus = 1024;
        k = q + modulus * (q % 5);
    }
    int32_t kLast = f.N - 1;
    if constexpr (S.bound == KUpToJ) kLast = j;
    if constexpr (S.bound == KBelowJ) kLast = j - 1;

    constexpr int s0 = S.firstSlot;
    constexpr int32_t offset0 = kQuarnPrimes[s0] * negatives;
    const int32_t base0 = f.niRes[s0] + sj * f.res[s0][j] + offset0;
    const int32_t* const res0 = f.res[s0];
    const uint8_t* const fifth0 = f.fifth[s0];
    const int32_t lastSlot =
        f.primeLimit > 0 && s0 + f.primeLimit < kQuarnPrimeCount ? s0 + f.primeLimit : kQuarnPrimeCount;
    // The residues of k modulo the first two primes advance by constants, so their lookups read the
    // tables' first periods, which stay in the cache, instead of a new line of them for every k.
    constexpr int32_t p0 = kQuarnPrimes[s0];
    constexpr int32_t stepMod = S.step % p0;
    int32_t k0 = k % p0;
    // The two largest primes are tested together before the first branch: a k passes one of them in
    // about one case in five, which a branch mispredicts often, and both in about one in 25.
    constexpr int s1 = s0 + 1;
    constexpr int32_t p1 = kQuarnPrimes[s1];
    constexpr int32_t stepMod1 = S.step % p1;
    const bool testsSecond = lastSlot > s1;  // a test limit may end the list after the first prime
    const int32_t* const res1 = f.res[s1];
    const uint8_t* const fifth1 = testsSecond ? f.fifth[s1] : kAcceptEveryResidue.data();
    const int32_t base1 = (testsSecond ? f.niRes[s1] + sj * res1[j] : 0) + p1 * negatives;
    int32_t k1 = k % p1;
    for (; k <= kLast; k += S.step, k0 = k0 + stepMod >= p0 ? k0 + stepMod - p0 : k0 + stepMod,
                                    k1 = k1 + stepMod1 >= p1 ? k1 + stepMod1 - p1 : k1 + stepMod1) {
        if (PH_LIKELY(!(fifth0[base0 + sk * res0[k0]] & fifth1[base1 + sk * res1[k1]]))) continue;
        if constexpr (S.skipN)
            if (k == n) continue;
        if constexpr (S.skipI)
            if (k == i) continue;
        if constexpr (S.skipJ)
            if (k == j) continue;
        if (OtherPrimesPass<s0 + 2, sj, sk, negatives>(
                f, k, lastSlot, std::make_integer_sequence<int, kQuarnPrimeCount - s0 - 2>{}))
            WriteCandidate(T, si, sj, sk, n, i, j, k);
    }
}

template <int T>
void QuarnKernel(int32_t n) {
    constexpr Row R = kRows[T];
    constexpr int si = R.iSign, sj = R.jSign;
    constexpr bool twoPasses = R.pass2.kSign != 0;
    constexpr bool rootClass = R.pass1.kClass == ClassA || R.pass1.kClass == ClassB;
    constexpr int firstSlot =
        twoPasses && R.pass2.firstSlot < R.pass1.firstSlot ? R.pass2.firstSlot : R.pass1.firstSlot;
    static_assert(!twoPasses || R.pass2.kSign == -R.pass1.kSign || !rootClass,
                  "a second pass of class A or B has the opposite sign of k");
    static_assert(R.pass1.leave == Stay || twoPasses, "leaving the j loop skips the second pass");
    static_assert(R.pass2.leave == Stay, "only the first pass leaves the j loop");

    if (QuarnTablesType != T) return;  // the kernel needs every table of its type
    const int32_t N = QuarnN;
    if (n <= 0 || n >= N) return;
    if constexpr (R.n == NEven)
        if (n & 1) return;
    if constexpr (R.n == NOdd)
        if (!(n & 1)) return;
    if constexpr (R.n == NMod4Is0)
        if ((n & 3) != 0) return;
    if constexpr (R.n == NMod4Is2)
        if ((n & 3) != 2) return;
    const int32_t n5 = n % 5;
    if (n5 == 0) return;

    Frame f{};
    f.n = n;
    f.N = N;
    int32_t nRes[kQuarnPrimeCount];
    for (int s = firstSlot; s < kQuarnPrimeCount; ++s) {
        f.res[s] = QuarnResidues[s];
        f.fifth[s] = QuarnFifthFlags[s];
        nRes[s] = f.res[s][n];
    }
    f.primeLimit = QuarnFinalPrimeLimit;
    const uint8_t* partial[kPartialPrimeCount];
    const int32_t* partialRes[kPartialPrimeCount];
    constexpr int32_t kPartialPrime[kPartialPrimeCount] = {101, 71, 61, 41, 31, 11};
    for (int q = 0; q < kPartialPrimeCount; ++q) {
        partial[q] = QuarnPartialFlags[q];
        partialRes[q] = QuarnResidues[kFirstPartialSlot + q];
    }
    const int32_t* const res3125 = QuarnResidues3125;
    const int32_t* const root = QuarnFifthRoot;

    // The root of the first pass is looked up at −s·T, s the sign of its k: the signs of n, i and j
    // in that sum, and 3125 for each negative term so that the index is not negative.
    constexpr int s1 = R.pass1.kSign;
    constexpr int rn = -s1, ri = -s1 * si, rj = -s1 * sj;
    constexpr int32_t rootOffset = 3125 * Negatives(rn, ri, rj);

    int32_t i = 0, iLast = 0, iStep = 10;
    if constexpr (R.i == IOddMinusN5) i = 5 - n5, i += (i & 1) ? 0 : 5;
    if constexpr (R.i == IOddN5) i = n5, i += (i & 1) ? 0 : 5;
    if constexpr (R.i == IEvenMinusN5) i = 5 - n5, i += (i & 1) ? 5 : 0;
    if constexpr (R.i == IEvenN5) i = n5, i += (i & 1) ? 5 : 0;
    if constexpr (R.i == IMinusN160) i = 160 - n % 160, iStep = 160;
    if constexpr (R.i == IN160) i = n % 160, iStep = 160;
    if constexpr (R.i == ITenMinusN20) i = 10 - n % 20, i += i <= 0 ? 20 : 0, iStep = 20;
    if constexpr (R.i == IMinusN20) i = 20 - n % 20, iStep = 20;
    if constexpr (R.iBound == IBelowTable) iLast = N - 1;
    if constexpr (R.iBound == IUpToN) iLast = n;
    if constexpr (R.iBound == IBelowN) iLast = n - 1;

    for (; i <= iLast; i += iStep) {
        if constexpr (R.iSkipN)
            if (i == n) continue;
        f.i = i;
        for (int s = firstSlot; s < kQuarnPrimeCount; ++s) f.niRes[s] = nRes[s] + si * f.res[s][i];
        int32_t partialBase[kPartialPrimeCount];
        for (int q = 0; q < kPartialPrimeCount; ++q)
            partialBase[q] = f.niRes[kFirstPartialSlot + q] + kPartialPrime[q] * Negatives(si, sj, 1);
        int32_t rootBase = 0;
        if constexpr (rootClass) rootBase = rn * res3125[n] + ri * res3125[i] + rootOffset;

        int32_t j = 1, jLast = N - 1, jStep = 2;
        if constexpr (R.j == JMinusI32) j = 32 - (i & 31), jStep = 32;
        if constexpr (R.j == JI32) j = i & 31, jStep = 32;
        if constexpr (R.j == JEven) j = 2;
        if constexpr (R.jBound == JUpToI) jLast = i;
        if constexpr (R.jBound == JBelowI) jLast = i - 1;
        // Both steps are ≡ 2 (mod 5), so the residue of j modulo 5 advances by 2 without a division.
        int32_t j5 = j % 5;
        for (; j <= jLast; j += jStep, j5 = j5 >= 3 ? j5 - 3 : j5 + 2) {
            if (j5 == 0) continue;
            if constexpr (R.jSkipI)
                if (j == i) continue;
            if constexpr (R.jSkipN)
                if (j == n) continue;
            // Each prime rejects a fifth to two fifths of the partial sums, too many for a branch per
            // prime to be predicted: the six lookups are combined and tested once.
            if (partial[0][partialBase[0] + sj * partialRes[0][j]] |
                partial[1][partialBase[1] + sj * partialRes[1][j]] |
                partial[2][partialBase[2] + sj * partialRes[2][j]] |
                partial[3][partialBase[3] + sj * partialRes[3][j]] |
                partial[4][partialBase[4] + sj * partialRes[4][j]] |
                partial[5][partialBase[5] + sj * partialRes[5][j]])
                continue;
            if (PH_UNLIKELY(PollControlFlags() != 0) && ControlCheck(R.minusProgress, n, i, j)) return;

            f.j = j;
            int32_t r = 0;
            if constexpr (rootClass) {
                r = root[rootBase + rj * res3125[j]];
                if (PH_UNLIKELY(r >= 625)) continue;  // no fifth root: no k can complete the sum
            }
            RunPass<T, 1>(f, r);
            if constexpr (R.pass1.leave == LeaveIfJAboveI)
                if (j > i) break;
            if constexpr (R.pass1.leave == LeaveIfIIsN)
                if (i == n) break;
            if constexpr (R.pass1.leave == LeaveIfIAtLeastN)
                if (i >= n) break;
            if constexpr (twoPasses) RunPass<T, 2>(f, 625 - r);
        }
    }
}

}  // namespace

void Quarn0(int32_t n) { QuarnKernel<0>(n); }
void Quarn1(int32_t n) { QuarnKernel<1>(n); }
void Quarn2(int32_t n) { QuarnKernel<2>(n); }
void Quarn3(int32_t n) { QuarnKernel<3>(n); }
void Quarn4(int32_t n) { QuarnKernel<4>(n); }
void Quarn5(int32_t n) { QuarnKernel<5>(n); }
void Quarn6(int32_t n) { QuarnKernel<6>(n); }
void Quarn7(int32_t n) { QuarnKernel<7>(n); }
void Quarn8(int32_t n) { QuarnKernel<8>(n); }
void Quarn9(int32_t n) { QuarnKernel<9>(n); }
void Quarn10(int32_t n) { QuarnKernel<10>(n); }
void Quarn11(int32_t n) { QuarnKernel<11>(n); }
void Quarn12(int32_t n) { QuarnKernel<12>(n); }
void Quarn13(int32_t n) { QuarnKernel<13>(n); }
void Quarn14(int32_t n) { QuarnKernel<14>(n); }
void Quarn15(int32_t n) { QuarnKernel<15>(n); }
void Quarn16(int32_t n) { QuarnKernel<16>(n); }
void Quarn17(int32_t n) { QuarnKernel<17>(n); }
void Quarn18(int32_t n) { QuarnKernel<18>(n); }
void Quarn19(int32_t n) { QuarnKernel<19>(n); }
void Quarn20(int32_t n) { QuarnKernel<20>(n); }
void Quarn21(int32_t n) { QuarnKernel<21>(n); }
void Quarn22(int32_t n) { QuarnKernel<22>(n); }
void Quarn23(int32_t n) { QuarnKernel<23>(n); }
void Quarn24(int32_t n) { QuarnKernel<24>(n); }
void Quarn25(int32_t n) { QuarnKernel<25>(n); }
void Quarn26(int32_t n) { QuarnKernel<26>(n); }
void Quarn27(int32_t n) { QuarnKernel<27>(n); }
void Quarn28(int32_t n) { QuarnKernel<28>(n); }
void Quarn29(int32_t n) { QuarnKernel<29>(n); }
void Quarn30(int32_t n) { QuarnKernel<30>(n); }
void Quarn31(int32_t n) { QuarnKernel<31>(n); }
void Quarn32(int32_t n) { QuarnKernel<32>(n); }
void Quarn33(int32_t n) { QuarnKernel<33>(n); }
void Quarn34(int32_t n) { QuarnKernel<34>(n); }
void Quarn35(int32_t n) { QuarnKernel<35>(n); }
void Quarn36(int32_t n) { QuarnKernel<36>(n); }
void Quarn37(int32_t n) { QuarnKernel<37>(n); }
void Quarn38(int32_t n) { QuarnKernel<38>(n); }

QuarnKernelFn QuarnKernels[kQuarnTypeCount] = {
    Quarn0,  Quarn1,  Quarn2,  Quarn3,  Quarn4,  Quarn5,  Quarn6,  Quarn7,  Quarn8,  Quarn9,
    Quarn10, Quarn11, Quarn12, Quarn13, Quarn14, Quarn15, Quarn16, Quarn17, Quarn18, Quarn19,
    Quarn20, Quarn21, Quarn22, Quarn23, Quarn24, Quarn25, Quarn26, Quarn27, Quarn28, Quarn29,
    Quarn30, Quarn31, Quarn32, Quarn33, Quarn34, Quarn35, Quarn36, Quarn37, Quarn38};
