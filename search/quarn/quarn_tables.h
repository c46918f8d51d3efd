// The modular tables of the Quarn search: fifth-power residue tables indexed by the term itself, the
// partial-sum filter sets, the fifth-power flag sets and the fifth roots modulo 3125.
// Built for one type at the start of an item and released at its end; compute thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kQuarnTypeCount = 39;

// Every prime of the final test (all primes ≡ 1 mod 10 up to 401), largest first. A table "slot" is an
// index into this list; the prime lists of the kernels are its tails.
constexpr int kQuarnPrimeCount = 18;
constexpr int32_t kQuarnPrimes[kQuarnPrimeCount] = {401, 331, 311, 281, 271, 251, 241, 211, 191,
                                                    181, 151, 131, 101, 71,  61,  41,  31,  11};
// First slot of the final lists P18, P16, P15 and P13 (each runs to the last slot, 11).
constexpr int kSlotP18 = 0, kSlotP16 = 2, kSlotP15 = 3, kSlotP13 = 5;
// The partial-sum test uses 101, 71, 61, 41, 31, 11 in this order: slots 12 … 17.
constexpr int kFirstPartialSlot = 12;
constexpr int kPartialPrimeCount = 6;

// Flag sets hold their period repeated, so that a signed sum of residues plus p times the number of
// subtracted terms indexes them without a reduction: three periods for sums of three terms, four for
// sums of four (at most two of which are subtracted).
constexpr int kPartialPeriods = 3;
constexpr int kFifthPeriods = 4;
constexpr int32_t kNoFifthRoot = INT32_MAX;

// Table size N of a type: every term a kernel uses is below it (200000 for types 21 … 30).
int32_t QuarnTableSize(uint32_t type);

// The tables of the type built last (valid between BuildQuarnTables and ReleaseQuarnTables).
// QuarnResidues[slot][x] = x^5 mod p for x < QuarnN; null for the primes the type does not use.
extern int32_t* QuarnResidues[kQuarnPrimeCount];
extern int32_t* QuarnResidues3125;  // x^5 mod 3125 for x < QuarnN
extern int32_t* QuarnFifthRoot;     // three periods of 3125: least r with r^5 ≡ s, or kNoFifthRoot
extern int32_t QuarnN;              // table size in use; 0 when no tables are built
extern int32_t QuarnTablesType;     // type the tables were built for; -1 when none
// 1 for a rejected partial sum, by partial slot (101, 71, 61, 41, 31, 11), three periods of p.
extern uint8_t QuarnPartialFlags[kPartialPrimeCount][kPartialPeriods * 101];
// 1 for a fifth-power residue (0 included), by slot, four periods of p.
extern uint8_t QuarnFifthFlags[kQuarnPrimeCount][kFifthPeriods * 401];

// Builds every table the kernel of `type` reads. Returns false, with nothing left allocated, when a
// table cannot be allocated.
bool BuildQuarnTables(uint32_t type);
// Frees every residue table and the fifth-root table that exists and clears its reference.
void ReleaseQuarnTables();

// The residues each partial-sum set rejects, as listed for the search (the set of 41 depends on the
// type range). Exposed for the tests, which check them against the rules.
struct RejectedResidues {
    int32_t prime;
    const int32_t* residues;
    int count;
};
RejectedResidues QuarnRejectedResidues(int partialSlot, uint32_t type);

// Allocation of the residue tables (released with std::free), replaceable so that a test can make it
// fail.
extern void* (*QuarnTableAlloc)(size_t bytes);

// Test limits: a smaller table size (0 for the type's own) and the number of primes of the final
// test, counted from the largest (0 for the whole list). Small figures make brute-force comparisons
// cheap and candidates frequent; a search never sets them.
void SetQuarnTestLimits(int32_t tableSize, int finalPrimeCount);
extern int QuarnFinalPrimeLimit;
