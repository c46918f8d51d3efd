// The sums of the AVL search's window passes. While the pool cannot fill, a hash table of the sums'
// offsets from a base holds them: a sum meets its equal in about one probe instead of a descent of
// the tree, and the values a pass drops (every value below the next x^k) are only marked by a bound,
// since no later sum can equal them. Once the live values reach half the pool, they move into the
// ordered table (ordered_sums.h), which serves the rest of the pass with the eviction of the largest
// value that a full pool needs, and the later passes of the item from their start. Every coincidence,
// eviction and deletion count is the one the sum tree alone gives; the tree itself takes a pass only
// where the others cannot (keys wider than 64 bits, memory short).
#pragma once
#include <cstdint>

#include "platform/compiler.h"
#include "search/avl/ordered_sums.h"
#include "search/avl/sum_tree.h"

// Where a pass keeps its sums.
enum class SumPlace : uint8_t { kHashed, kOrdered, kTree };

// The table's state, read by the inline insertion below (compute thread only).
struct SumHashTable {
    uint64_t* keys = nullptr;  // value − base + 1, 0 for an empty slot
    uint8_t* terms = nullptr;  // smallest term count of the slot's value in the pass
    uint64_t mask = 0;         // slots − 1
    int shift = 64;            // 64 − log2(slots), for the multiplicative hash
    uint64_t deadBelow = 1;    // keys below this are values the pass has dropped
    uint32_t used = 0;         // occupied slots, dropped values included
    uint32_t usedLimit = 0;    // beyond this many the table is rebuilt
    uint32_t liveBound = 0;    // at least the number of live values
    uint32_t liveLimit = 0;    // the pool's capacity
    uint64_t taken = 0;        // distinct values the table took in this pass
    __uint128_t base = 0;
    SumPlace place = SumPlace::kTree;
};
extern SumHashTable sumHash;

// The tree of `capacity` nodes (TreeCreate) and a table that may grow to about memoryBytes / 2.
// With `ordered`, the passes whose pool fills move to the ordered table; without, to the tree. Sums of
// powers above the fifth crowd just above each x^k, where linear probing in the values' order makes
// long runs, and the tree is faster for them (measured: a third faster for sixth and seventh powers of
// three terms, and up to three times for a pool of 16 MB).
// False, with nothing allocated, when the tree's pool cannot be had.
bool SumSetCreate(uint32_t capacity, uint64_t memoryBytes, const SumTreeLinks& links, bool ordered);
void SumSetRelease();

// Empties the set for a pass over [low, high) within [low, top).
void SumSetStartPass(__uint128_t low, __uint128_t high, __uint128_t top);
// Every value below bound leaves the set (each counted as a deletion). Later values are at least bound.
void SumSetDropBelow(__uint128_t bound);
// Counts the deletions still owed at the end of a pass; with dropRest, every value left counts too.
void SumSetEndPass(bool dropRest);

// Moves the pass to the ordered table or the tree, or rebuilds the table, and inserts v (the
// insertion's slow path).
void SumHashMakeRoom(__uint128_t v, uint32_t t);
// The ordered table could not take v: the pass moves to the tree, v with it.
void SumOrderedToTree(__uint128_t v, uint32_t t);
// v met again in slot h.
void SumHashCoincidence(uint64_t h, __uint128_t v, uint32_t t);

// As TreeInsert: v (in [low, high) of the pass, at least the last drop bound) with term count t.
ALWAYS_INLINE void SumSetInsert(__uint128_t v, uint32_t t) {
    SumHashTable& s = sumHash;
    if (s.place != SumPlace::kHashed) {
        if (PH_LIKELY(s.place == SumPlace::kOrdered)) {
            if (!OrderedInsert(v, t)) SumOrderedToTree(v, t);
        } else {
            TreeInsert(FromU128(v), t);
        }
        return;
    }
    const uint64_t key = static_cast<uint64_t>(v - s.base) + 1;
    uint64_t h = (key * 0x9E3779B97F4A7C15ull) >> s.shift;
    uint64_t reuse = UINT64_MAX;  // the first slot of a dropped value on the way
    for (;;) {
        const uint64_t k = s.keys[h];
        if (k == key) {
            SumHashCoincidence(h, v, t);
            return;
        }
        if (k == 0) break;
        if (k < s.deadBelow && reuse == UINT64_MAX) reuse = h;
        h = (h + 1) & s.mask;
    }
    if (s.liveBound >= s.liveLimit || (reuse == UINT64_MAX && s.used >= s.usedLimit)) {
        SumHashMakeRoom(v, t);
        return;
    }
    if (reuse != UINT64_MAX)
        h = reuse;
    else
        ++s.used;
    s.keys[h] = key;
    s.terms[h] = static_cast<uint8_t>(t);
    ++s.liveBound;
    ++s.taken;
}

// Tests and benchmarks: false keeps every pass in the tree.
void SetSumSetHashing(bool allowed);
// Where the current pass keeps its sums.
SumPlace SumSetPlace();
