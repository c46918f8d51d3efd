// SieveSetup: the primes of the modular sieve for a power and the numbers of terms.
#include "search/general/sieve.h"

SieveModuliRecord SieveModuli;

namespace {

struct SieveSlot {
    uint32_t modulus;
    uint32_t prime;
};

struct SieveRow {
    uint32_t power;
    int count;
    SieveSlot slots[kSieveSlots];
};

// For each even power, the moduli M (a prime p or a power of it) with x^k mod M in {0, 1}, in the
// order they are taken. A slot is used only when both term counts are below its modulus.
const SieveRow kSieveRows[] = {
    {2, 2, {{3, 3}, {4, 2}}},
    {4, 2, {{5, 5}, {16, 2}}},
    {6, 3, {{7, 7}, {9, 3}, {8, 2}}},
    {8, 2, {{5, 5}, {32, 2}}},
    {10, 2, {{11, 11}, {8, 2}}},
    {12, 4, {{13, 13}, {7, 7}, {9, 3}, {16, 2}}},
    {14, 1, {{8, 2}}},
    {16, 2, {{17, 17}, {64, 2}}},
    {18, 2, {{19, 19}, {27, 3}}},
    {20, 3, {{11, 11}, {25, 5}, {16, 2}}},
    {22, 1, {{23, 23}}},
    {24, 2, {{13, 13}, {32, 2}}},
    {28, 2, {{29, 29}, {16, 2}}},
    {30, 1, {{31, 31}}},
    {32, 2, {{17, 17}, {128, 2}}},
};

}  // namespace

void SieveSetup(const WorkItem& item) {
    SieveModuliRecord& s = SieveModuli;
    const uint32_t k = item.power;
    const uint32_t a = item.leftTerms > item.rightTerms ? item.leftTerms : item.rightTerms;
    s.count = 0;
    for (const SieveRow& row : kSieveRows) {
        if (row.power != k) continue;
        for (int i = 0; i < row.count; ++i) {
            if (a < row.slots[i].modulus) {
                s.prime[s.count] = row.slots[i].prime;
                s.modulus[s.count] = row.slots[i].modulus;
                ++s.count;
            }
        }
    }
    for (int j = s.count; j < kSieveSlots; ++j) {
        s.prime[j] = 1;
        s.modulus[j] = 1;
    }
    s.vacantMask = s.count == kSieveSlots ? 0u : ~((uint32_t{1} << (8 * s.count)) - 1);
    for (int j = 0; j < kSieveSlots; ++j) {
        const uint64_t p = s.prime[j];
        s.primePower[j] = s.prime[j];
        s.powerSteps[j] = k;
        if (p == 1) {
            // 1^e never reaches 2^32: the slot keeps 1 and one step.
            s.primePower[j] = 1;
            s.powerSteps[j] = 1;
            continue;
        }
        uint64_t v = 1;
        for (uint32_t e = 1; e <= k; ++e) {
            v *= p;
            if (v >= (uint64_t{1} << 32)) break;
            if (k % e == 0) {
                s.primePower[j] = static_cast<uint32_t>(v);
                s.powerSteps[j] = k / e;
            }
        }
    }
}
