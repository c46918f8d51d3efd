// The shared data of a Velto item: the power table with its divisibility flags, the residue indexes
// (root buckets), the residue sets of sums of r k-th powers and the sorted table of sums of two
// powers. Built by InitVeltoTables and freed by ReleaseVeltoTables, both on the compute thread, once
// per VeltoSearch call; the routines only read it.
#pragma once
#include <cstdint>

#include "core/work_queue.h"

// Index moduli and slot counts: the slots are the k-th roots of a unit modulo q, so no bucket fills.
struct ResidueIndex {
    uint32_t modulus = 0;         // q = p^j
    uint32_t prime = 0;           // p
    uint32_t slots = 0;           // slots per bucket
    uint32_t* buckets = nullptr;  // modulus * slots positions; free slots hold all ones
    // Bit r: bucket r lists a position. Below the modulus most buckets are empty, and this bit set
    // stays in the cache where a read of the bucket itself would miss it.
    uint64_t* occupied = nullptr;
};
inline bool BucketOccupied(const ResidueIndex& index, uint32_t residue) {
    return (index.occupied[residue >> 6] >> (residue & 63)) & 1;
}
constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;

// A residue set: member[r] is 1 when r (modulo `modulus`) is a sum of `terms` k-th powers.
struct ResidueSet {
    uint32_t modulus = 0;
    uint8_t* member = nullptr;
};
constexpr int kMaxResidueSets = 14;
struct ResidueSetList {
    int count = 0;
    ResidueSet sets[kMaxResidueSets];
};

// The moduli of the residue sets of sums of `terms` k-th powers, in the order they are tested; the
// sets of VeltoTables.residueSets[terms] follow this order.
struct ResidueSetRule {
    int k;
    int terms;
    int count;
    uint32_t moduli[kMaxResidueSets];
};
inline constexpr ResidueSetRule kResidueSetRules[] = {
    {6, 3, 3, {13, 19, 31}},
    {6, 2, 14, {13, 19, 31, 37, 43, 61, 67, 73, 79, 109, 121, 139, 223, 529}},
    {8, 5, 1, {17}},
    {8, 4, 2, {17, 1681}},
    {8, 3, 3, {17, 1681, 841}},
    {10, 7, 1, {25}},
    {10, 6, 1, {25}},
    {10, 5, 1, {25}},
    {10, 4, 2, {25, 31}},
    {10, 3, 4, {25, 31, 41, 61}},
    {10, 2, 4, {25, 31, 41, 61}},
};
// The index of the rule in kResidueSetRules, or -1 when the power has no sets for that many terms.
constexpr int ResidueSetRuleIndex(int k, int terms) {
    for (int i = 0; i < int(sizeof kResidueSetRules / sizeof kResidueSetRules[0]); ++i)
        if (kResidueSetRules[i].k == k && kResidueSetRules[i].terms == terms) return i;
    return -1;
}

struct VeltoTableState {
    int type = -1;
    int k = 0, m = 0, n = 0;
    int words = 0;                  // 3 (96-bit) or 4 (128-bit) words per power
    int stride = 0;                 // words + 1: the flag word follows the power
    int32_t h = 0;                  // positions 0 ... h - 1
    uint32_t* powers = nullptr;     // PowerTable: h entries of `stride` words
    uint32_t* powersEnd = nullptr;  // one past the last entry
    ResidueIndex byOddPrime;        // 7^6, 5^8 or 11^5
    ResidueIndex byThree;           // 3^6 (power 6 only)
    ResidueIndex byTwo;             // 2^6, 2^8 or 2^10
    ResidueSetList residueSets[8];  // indexed by the number of terms left
    // PairSumTable: `pairCount` sums of `pairWords` words, ascending; all sums x^k + y^k (y <= x < h)
    // below pairBound = pairMaxTerm^k.
    uint32_t* pairSums = nullptr;
    int pairWords = 0;
    uint32_t pairCount = 0;
    uint32_t pairBound[4] = {0, 0, 0, 0};
    int32_t pairMaxTerm = 0;
};
extern VeltoTableState VeltoTables;

// Error codes of the initialization (reported as "Error %d during Velto initialization").
constexpr int32_t kVeltoErrorUnknownType = 10123;
constexpr int32_t kVeltoErrorPowerTooLarge = 62;
constexpr int32_t kVeltoErrorNoPairTable = 64;
constexpr int32_t kVeltoErrorOutOfMemory = 65;
constexpr int32_t kVeltoErrorTableEnd = 1106;
constexpr int32_t kVeltoErrorOddPrimeBucketFull = 1201;
constexpr int32_t kVeltoErrorThreeBucketFull = 1202;
constexpr int32_t kVeltoErrorTwoBucketFull = 1203;

// Builds everything for the item's type; failures go to ComputeError. A stop requested while the
// table of sums is being sized ends the build early with ComputeError 0 and VeltoInitStopped set.
void InitVeltoTables(const WorkItem* item);
void ReleaseVeltoTables();
extern bool VeltoInitStopped;

// Binary search of the table of sums for a value of pairWords words; false without a table.
bool FindPairSum(const uint32_t* value);

// The preset maximum term of the table of sums for 1 ... 64 megabytes (0 outside), by power and
// entry width.
int32_t PresetPairMaxTerm(int k, int words, uint32_t memoryMB);

// Position x's entry and its flag word.
inline const uint32_t* PowerEntry(int32_t x) { return VeltoTables.powers + static_cast<int64_t>(x) * VeltoTables.stride; }
