// Residues that show cheaply when the end of a right side cannot work. At the level before a
// last-term scan, a remainder R is completed by one more term only if R − y^k is a k-th power, and
// by at most two only if R is a sum of two k-th powers; both are tested modulo a small q whose k-th
// powers are rare. A pass costs only the normal scan, so q is chosen for few passes.
#pragma once
#include <cstdint>

constexpr uint32_t kPairModulusMax = 2048;

struct PairFilterRecord {
    uint32_t power = 0;                  // k of the last build
    uint32_t q = 1;                      // 1: nothing is filtered
    uint16_t powerOf[kPairModulusMax];   // y^k mod q for y = 0 … q − 1
    uint8_t isPower[kPairModulusMax];    // r is some y^k mod q
    uint8_t isPairSum[kPairModulusMax];  // r is some a^k + b^k mod q
};

// The filter of the running search; read by the kernels, built by PreparePairFilter on the compute
// thread.
extern PairFilterRecord PairFilter;

// Builds the filter for power k unless it is already built for it.
void PreparePairFilter(uint32_t k);
