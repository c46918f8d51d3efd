// The last guard before a finding is written: what a result line states, checked in integers as wide
// as the line needs and independently of the arithmetic of the search that found it, so that a fault
// in a kernel can never reach the results file as a false identity. Pure arithmetic, callable from
// every search on any thread; it allocates, so it belongs at reports, never in a search loop.
#pragma once
#include <cstddef>
#include <cstdint>

// A line that fails its check is not written: the search reports this internal error, ends the run
// and keeps its item queued, so that nothing of the range is lost while the fault is looked into.
constexpr int kFalseResultError = 7777;

// left[0]^k + … + left[leftCount − 1]^k = right[0]^k + … + right[rightCount − 1]^k exactly.
bool IsExactIdentity(uint32_t k, const uint32_t* left, size_t leftCount, const uint32_t* right, size_t rightCount);

// terms[0]^k + … + terms[count − 1]^k equals `value`, given as `words` 32-bit words, least significant
// first.
bool IsExactPowerSum(uint32_t k, const uint32_t* terms, size_t count, const uint32_t* value, size_t words);

// (sign[0] · terms[0]^k + … ) mod p for signs +1 and −1, exactly (p ≥ 2).
uint32_t SignedPowerSumMod(uint32_t k, const uint32_t* terms, const int* signs, size_t count, uint32_t p);

// A result line of the general and FAST searches, "(k,m,t) 12+1=10+9" with runs written "v*r" (text
// after the last term, such as a line end, is ignored): true when it is well formed, m and t match
// its terms and it states an identity.
bool ResultLineIsIdentity(const char* line);
