// The ordered table of a pass's sums: drops counted when the count matters, the eviction of the
// largest value, compaction, and the placement that keeps the occupied slots in order.
#include "search/avl/ordered_sums.h"

#include <cstdlib>
#include <cstring>

OrderedSums orderedSums;

namespace {

SumTreeLinks tableLinks;
uint64_t highKey = 1;  // every key is below it: the key of the pass's high, lowered by evictions
// The span of keys the homes were last spread over. Once the keys still to come (from the drop bound
// to highKey) cover less than three quarters of it, the next insertion spreads them again: evictions
// and drops crowd the values into ever fewer home slots, and runs would grow without end.
uint64_t homedSpan = 1;
// The fewest home slots a pass starts with.
constexpr uint64_t kMinHomes = 1024;

// Home slots for n live values: twice as many, within what the table holds.
uint64_t HomesFor(uint64_t n) {
    const uint64_t wanted = 2 * n < kMinHomes ? kMinHomes : 2 * n;
    return wanted < orderedSums.maxHomes ? wanted : orderedSums.maxHomes;
}

ALWAYS_INLINE __uint128_t ValueOf(uint64_t key) { return orderedSums.base + key - 1; }

void CountDeletions(uint32_t n) {
    if (tableLinks.deletions) *tableLinks.deletions += n;
}

// Counts every dropped key not counted yet: they all lie before the first live one.
void CountDropped() {
    OrderedSums& s = orderedSums;
    uint32_t found = 0;
    while (s.cursor < s.end) {
        const uint64_t k = s.keys[s.cursor];
        if (k >= s.droppedBelow) break;  // live (an empty slot is 0, below every bound)
        found += k != 0;
        ++s.cursor;
    }
    s.counted += found;
    CountDeletions(found);
}

// Homes spread the keys of [origin, highKey) over the home slots, in order.
void SetHomes(uint64_t origin) {
    OrderedSums& s = orderedSums;
    s.origin = origin;
    const uint64_t span = highKey > origin ? highKey - origin : 1;
    homedSpan = span;
    s.scale = span <= s.homes ? UINT64_MAX
                              : static_cast<uint64_t>((static_cast<__uint128_t>(s.homes) << 64) / span);
}

// Occupied slots, dropped values included, that call for a compaction.
uint32_t CompactAt() { return static_cast<uint32_t>(orderedSums.homes / 4 * 3); }

void ClearUsed() {
    OrderedSums& s = orderedSums;
    if (s.end > s.firstUsed) std::memset(s.keys + s.firstUsed, 0, (s.end - s.firstUsed) * sizeof(uint64_t));
    s.firstUsed = s.last;
    s.end = 0;
    s.cursor = 0;
    s.occupied = 0;
    s.counted = 0;
}

// Keeps only the live values, spread over the home slots again by the bounds of the values still to
// come. In place: the live values first move, in order, to the top of the table, then each goes to
// its home or just after the one before. With at most half as many values as home slots, a value
// never lands on one still to be moved, and the last stays below the last slot.
void Compact() {
    OrderedSums& s = orderedSums;
    CountDropped();
    const uint32_t n = s.occupied - s.counted;
    const uint64_t block = s.last - n;
    uint64_t to = s.last;
    for (uint64_t p = s.end; p > s.cursor;) {
        --p;
        if (s.keys[p] == 0) continue;
        --to;
        if (to == p) continue;
        s.keys[to] = s.keys[p];
        s.terms[to] = s.terms[p];
        s.keys[p] = 0;
    }
    const uint64_t stale = s.end < block ? s.end : block;  // dropped values below the block
    if (stale > s.firstUsed) std::memset(s.keys + s.firstUsed, 0, (stale - s.firstUsed) * sizeof(uint64_t));
    if (2 * (uint64_t{n} + 1) > s.homes) s.homes = HomesFor(s.homes > n ? s.homes : n + 1);
    SetHomes(s.droppedBelow);
    s.compactAt = CompactAt();
    uint64_t next = 0;
    s.firstUsed = s.last;
    for (uint64_t from = block; from < s.last; ++from) {
        const uint64_t key = s.keys[from];
        const uint8_t terms = s.terms[from];
        s.keys[from] = 0;
        const uint64_t home = OrderedHome(s, key);
        const uint64_t p = home > next ? home : next;
        s.keys[p] = key;
        s.terms[p] = terms;
        if (from == block) s.firstUsed = p;
        next = p + 1;
    }
    s.occupied = n;
    s.counted = 0;
    s.end = next;
    s.cursor = n > 0 ? s.firstUsed : 0;
}

// Where the keys to come have narrowed, the next insertion compacts the table and spreads them again
// (a span no wider than the homes gives each key a home of its own and never crowds).
void RespreadIfNarrowed() {
    OrderedSums& s = orderedSums;
    const uint64_t span = highKey > s.droppedBelow ? highKey - s.droppedBelow : 0;
    if (homedSpan > s.homes && 4 * static_cast<__uint128_t>(span) < 3 * static_cast<__uint128_t>(homedSpan))
        s.compactAt = 0;
}

void Evicted(uint64_t key) {
    highKey = key;
    RespreadIfNarrowed();
    if (tableLinks.high) *tableLinks.high = FromU128(ValueOf(key));
    if (tableLinks.evictions) ++*tableLinks.evictions;
}

}  // namespace

bool OrderedCreate(uint32_t capacity, const SumTreeLinks& links) {
    OrderedRelease();
    OrderedSums& s = orderedSums;
    // Live values fill at most half the home slots; what runs over the last homes, and a compaction's
    // placement of up to homes / 2 values from any home, ends before the last slot.
    const uint64_t homes = capacity < 32 ? 64 : 2 * uint64_t{capacity};
    const uint64_t last = homes + homes / 2 + 64;
    s.keys = static_cast<uint64_t*>(std::calloc(last + 1, sizeof(uint64_t)));
    s.terms = static_cast<uint8_t*>(std::malloc(last + 1));
    if (s.keys == nullptr || s.terms == nullptr) {
        OrderedRelease();
        return false;
    }
    s.homes = s.maxHomes = homes;
    s.last = last;
    s.capacity = capacity;
    s.compactAt = CompactAt();
    s.firstUsed = last;
    tableLinks = links;
    return true;
}

void OrderedRelease() {
    std::free(orderedSums.keys);
    std::free(orderedSums.terms);
    orderedSums = OrderedSums{};
}

bool OrderedExists() { return orderedSums.keys != nullptr; }

void OrderedStartPass(__uint128_t low, __uint128_t high, uint32_t expected) {
    OrderedSums& s = orderedSums;
    ClearUsed();
    s.homes = HomesFor(expected);
    s.base = low;
    s.droppedBelow = 1;
    highKey = static_cast<uint64_t>(high - low) + 1;
    SetHomes(1);
    s.compactAt = CompactAt();
}

void OrderedDropBelow(__uint128_t bound) {
    OrderedSums& s = orderedSums;
    const uint64_t key = static_cast<uint64_t>(bound - s.base) + 1;
    if (key <= s.droppedBelow) return;
    s.droppedBelow = key;
    RespreadIfNarrowed();
}

void OrderedEndPass(bool dropRest) {
    CountDropped();
    if (dropRest) CountDeletions(orderedSums.occupied - orderedSums.counted);
}

void OrderedForEachLive(void (*take)(__uint128_t value, uint32_t terms)) {
    OrderedSums& s = orderedSums;
    CountDropped();
    for (uint64_t p = s.cursor; p < s.end; ++p)
        if (s.keys[p] != 0) take(ValueOf(s.keys[p]), s.terms[p]);
}

bool OrderedInsertSlow(__uint128_t v, uint32_t t) {
    OrderedSums& s = orderedSums;
    if (s.occupied >= s.compactAt) Compact();
    const uint64_t key = static_cast<uint64_t>(v - s.base) + 1;
    if (s.occupied - s.counted >= s.capacity) CountDropped();
    if (s.occupied - s.counted >= s.capacity) {
        // Full: the largest value, the last occupied slot (live, since some values are), leaves
        // first, as the tree evicts before it looks for an equal value; a value not below it is
        // either its equal or the one to evict.
        const uint64_t largest = s.keys[s.end - 1];
        if (key == largest) {
            OrderedCoincidence(s.end - 1, t);
            return true;
        }
        Evicted(key > largest ? key : largest);
        if (key > largest) return true;
        s.keys[s.end - 1] = 0;
        --s.occupied;
        CountDeletions(1);
        do {
            --s.end;
        } while (s.end > 0 && s.keys[s.end - 1] == 0);
    }
    if (OrderedPlace(s, key, t)) return true;
    Compact();
    return OrderedPlace(s, key, t);
}

void OrderedCoincidence(uint64_t p, uint32_t t) {
    OrderedSums& s = orderedSums;
    const uint32_t stored = s.terms[p];
    if (tableLinks.coincidence) {
        SumNode node{};
        node.value = FromU128(ValueOf(s.keys[p]));
        node.terms = static_cast<uint8_t>(stored);
        node.inUse = 1;
        tableLinks.coincidence(&node, stored, t);
    }
    if (t < stored) s.terms[p] = static_cast<uint8_t>(t);
}

bool OrderedOpenSlot(uint64_t p) {
    OrderedSums& s = orderedSums;
    uint64_t q = p + 1;
    while (s.keys[q] != 0) ++q;  // the last slot is always empty
    if (q == s.last) return false;
    std::memmove(s.keys + p + 1, s.keys + p, (q - p) * sizeof(uint64_t));
    std::memmove(s.terms + p + 1, s.terms + p, q - p);
    if (q >= s.end) s.end = q + 1;
    return true;
}
