// The sums of two powers of many top values at once, for items of two terms. A pass of one top value
// touches every largest term of its window for a handful of sums each; a block of consecutive top
// values gives each largest term a longer run of smaller terms, and its sums meet in one hash table
// sized for the L2 cache that is never cleared (a block's keys lie above those of every earlier
// block, so older keys read as free slots). The coincidences found are kept per top value, in the
// order the window pass of that top value alone meets them, and the pass replays them: the lines are
// those of the pass.
//
// A block is built only when no pass of its top values could fill the pool (every window fits, one
// pass per top value): the counts of evictions and deletions that such a pass shows are all 0.
#pragma once
#include <cstdint>

// One coincidence of a block: the value, the smallest term count stored for it before, and the term
// count of the sum that met it.
struct PairCoincidence {
    __uint128_t value;
    uint32_t stored;
    uint32_t met;
};

// For the item now set up: the power table (entries 0 … entries − 1, `stride` words each, the power
// in the first four and, with `sieved`, the residue word in the fifth), the power k, the item's
// terms and a pool of `capacity` values; the table may take up to memoryBytes / 2. False when the
// blocks cannot serve this item (not two terms, memory short: nothing is allocated then, and every
// top value takes its own passes).
bool PairBlocksCreate(const uint32_t* table, uint32_t stride, bool sieved, uint32_t k, uint32_t terms,
                      uint32_t entries, uint32_t capacity, uint64_t memoryBytes);
void PairBlocksRelease();

// The coincidences of top value c in the order its pass meets them, through *first and *count; the
// block that holds c is built when it is not the current one. False when c cannot be served from a
// block (its window alone would fill the pool or the table, its powers pass 2^127, a stop came in
// while the block was built): c then takes its own passes.
bool PairBlockCoincidences(uint32_t c, const PairCoincidence** first, uint32_t* count);
// Sums stored by the blocks of the item set up last (the benchmark's measure).
uint64_t PairBlockSums();

// Tests and benchmarks: false gives every top value its own passes.
void SetPairBlocks(bool allowed);
