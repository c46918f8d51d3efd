// The sums of a pass whose pool fills. The table's occupied slots hold their values in increasing
// order, each at or after its home slot, and the home grows with the value: linear probing whose
// probe order is the values' order. A value meets its equal in a probe or two, as in a hash table,
// and the largest value, the one a full pool evicts, is the last occupied slot, where the sum tree
// needs a descent of twenty levels for each. The values the pass drops (every value below the next
// x^k, the front of the table) keep their slots below a bound and are counted only when the count
// matters; a compaction clears them and spreads the rest over the table again.
//
// Every coincidence, eviction, deletion count and window bound is the one the sum tree gives for the
// same insertions and drops.
#pragma once
#include <cstdint>

#include "platform/compiler.h"
#include "search/avl/sum_tree.h"

struct OrderedSums {
    uint64_t* keys = nullptr;  // value − base + 1, 0 for an empty slot
    uint8_t* terms = nullptr;  // smallest term count of the slot's value in the pass
    uint64_t homes = 0;        // home slots 0 … homes − 1 of the pass (grown as it needs them, up to
                               // maxHomes); the slots after them up to `last` take what runs over
    uint64_t maxHomes = 0;
    uint64_t last = 0;    // the last slot, never occupied: it ends every scan
    uint64_t origin = 1;  // home of key: (key − origin) × scale / 2^64
    uint64_t scale = 0;
    uint64_t droppedBelow = 1;  // keys below this are values the pass has dropped
    uint64_t cursor = 0;        // the slots before it are empty or hold dropped keys already counted
    uint64_t end = 0;           // one past the last occupied slot
    uint64_t firstUsed = 0;     // no slot below it has been written since the table was last cleared
    uint32_t occupied = 0;      // keys in the table, dropped ones included
    uint32_t counted = 0;       // dropped keys counted as deletions (all before the cursor)
    uint32_t capacity = 0;      // the pool's capacity: at most this many values live
    uint32_t compactAt = 0;     // this many occupied slots start a compaction
    __uint128_t base = 0;
};
extern OrderedSums orderedSums;

// A table for a pool of `capacity` values; false when memory is short.
bool OrderedCreate(uint32_t capacity, const SumTreeLinks& links);
void OrderedRelease();
bool OrderedExists();
// Empties the table for a pass whose values lie in [low, high), with high − low below 2^64, and
// about `expected` of them live at a time: the pass starts with twice as many home slots (and grows
// them when it needs more), so that clearing the table costs what the pass used.
void OrderedStartPass(__uint128_t low, __uint128_t high, uint32_t expected);
// Every value below bound leaves the set. Later values are at least bound.
void OrderedDropBelow(__uint128_t bound);
// Counts what the pass still owes as deletions: its dropped values and, with dropRest, all the rest.
void OrderedEndPass(bool dropRest);
// The live values with their term counts, in increasing order, through `take`; for a move to the
// tree (the dropped ones are counted first).
void OrderedForEachLive(void (*take)(__uint128_t value, uint32_t terms));

// The insertion's slow path: a pool that may be full, a compaction, a run that reaches the end.
// False when the table cannot take v (only where no compaction makes room): the caller moves the
// pass to the tree and inserts v there.
bool OrderedInsertSlow(__uint128_t v, uint32_t t);
// v met again in slot p.
void OrderedCoincidence(uint64_t p, uint32_t t);
// Moves the run starting at occupied slot p one slot up; false when it would reach the last slot.
bool OrderedOpenSlot(uint64_t p);

ALWAYS_INLINE uint64_t OrderedHome(const OrderedSums& s, uint64_t key) {
    const uint64_t d = key > s.origin ? key - s.origin : 0;
    return static_cast<uint64_t>((static_cast<__uint128_t>(d) * s.scale) >> 64);
}

// Places key (its slot empty or holding a larger key, or its equal) as the pass's values require;
// false when its run would reach the last slot (nothing is changed then).
ALWAYS_INLINE bool OrderedPlace(OrderedSums& s, uint64_t key, uint32_t t) {
    uint64_t p = OrderedHome(s, key);
    uint64_t k;
    while ((k = s.keys[p]) != 0 && k < key) ++p;
    if (k == key) {
        OrderedCoincidence(p, t);
        return true;
    }
    if (PH_UNLIKELY(k != 0 ? !OrderedOpenSlot(p) : p == s.last)) return false;
    s.keys[p] = key;
    s.terms[p] = static_cast<uint8_t>(t);
    ++s.occupied;
    if (p >= s.end) s.end = p + 1;
    if (p < s.cursor) s.cursor = p;
    if (p < s.firstUsed) s.firstUsed = p;
    return true;
}

// As TreeInsert: v (below the pass's high, at least the last drop bound) with term count t. False as
// for OrderedInsertSlow.
ALWAYS_INLINE bool OrderedInsert(__uint128_t v, uint32_t t) {
    OrderedSums& s = orderedSums;
    if (PH_LIKELY(s.occupied - s.counted < s.capacity && s.occupied < s.compactAt) &&
        OrderedPlace(s, static_cast<uint64_t>(v - s.base) + 1, t))
        return true;
    return OrderedInsertSlow(v, t);
}
