// The hash table of a pass's sums, its rebuilds, and the move of a pass into the ordered table or the
// sum tree.
#include "search/avl/sum_set.h"

#include <cstdlib>
#include <cstring>

SumHashTable sumHash;

namespace {

constexpr int kMinSlotBits = 10;

SumTreeLinks setLinks;
bool hashingAllowed = true;
// Keys of the last pass that used the table lie below this.
uint64_t lastHighKey = 0;
// A pass that fills the table with values it has itself dropped rebuilds it once at the same size,
// then doubles it.
bool rebuiltInPass = false;
// Once a pass of the item has outgrown the table, the later passes, which are no smaller, start in the
// tree: filling the table first and then moving it would only add to the tree's work.
bool outgrown = false;
uint32_t maxSlotBits = kMinSlotBits;
// Whether passes whose pool fills may move to the ordered table (see SumSetCreate).
bool orderedAllowed = true;
// The bounds of the current pass.
__uint128_t passLow = 0, passHigh = 0;

ALWAYS_INLINE bool Live(uint64_t key) { return key != 0 && key >= sumHash.deadBelow; }

void FreeTable() {
    std::free(sumHash.keys);
    std::free(sumHash.terms);
    sumHash.keys = nullptr;
    sumHash.terms = nullptr;
}

// A table of 2^bits empty slots; false when memory is short (the old table is kept).
bool AllocateTable(int bits) {
    const size_t slots = size_t{1} << bits;
    auto* keys = static_cast<uint64_t*>(std::calloc(slots, sizeof(uint64_t)));
    auto* terms = static_cast<uint8_t*>(std::malloc(slots));
    if (keys == nullptr || terms == nullptr) {
        std::free(keys);
        std::free(terms);
        return false;
    }
    FreeTable();
    sumHash.keys = keys;
    sumHash.terms = terms;
    sumHash.mask = slots - 1;
    sumHash.shift = 64 - bits;
    sumHash.used = 0;
    sumHash.usedLimit = static_cast<uint32_t>(slots / 2);
    return true;
}

void ClearTable() {
    std::memset(sumHash.keys, 0, (sumHash.mask + 1) * sizeof(uint64_t));
    sumHash.used = 0;
}

ALWAYS_INLINE uint64_t EmptySlotFor(uint64_t key) {
    uint64_t h = (key * 0x9E3779B97F4A7C15ull) >> sumHash.shift;
    while (sumHash.keys[h] != 0) h = (h + 1) & sumHash.mask;
    return h;
}

uint32_t CountLive() {
    uint32_t live = 0;
    for (uint64_t h = 0; h <= sumHash.mask; ++h) live += Live(sumHash.keys[h]);
    return live;
}

int BitsFor(uint64_t slots) {
    int bits = kMinSlotBits;
    while ((uint64_t{1} << bits) < slots && bits < static_cast<int>(maxSlotBits)) ++bits;
    return bits;
}

// The live values go to the ordered table (to the tree where memory for it is short), which serves
// the rest of the pass. The values dropped before are the deletions the tree would have counted one
// by one.
void MoveOut(uint32_t live) {
    if (setLinks.deletions) *setLinks.deletions += static_cast<uint32_t>(sumHash.taken - live);
    if (orderedAllowed && (OrderedExists() || OrderedCreate(sumHash.liveLimit, setLinks))) {
        OrderedStartPass(passLow, passHigh, live);
        sumHash.place = SumPlace::kOrdered;
    } else {
        sumHash.place = SumPlace::kTree;
    }
    for (uint64_t h = 0; h <= sumHash.mask; ++h) {
        const uint64_t key = sumHash.keys[h];
        if (Live(key)) SumSetInsert(sumHash.base + key - 1, sumHash.terms[h]);
    }
    outgrown = true;
    FreeTable();  // the rest of the item does without it: its memory is the pool's now
}

// The live values, gathered while the table is rebuilt (kept between rebuilds).
struct LiveSlot {
    uint64_t key;
    uint8_t terms;
};
LiveSlot* gathered = nullptr;
uint32_t gatheredCapacity = 0;

// Keeps only the live values, in a table of 2^bits slots (the same table when its size stays); false
// when memory is short (the table is then unchanged).
bool Rebuild(int bits, uint32_t live) {
    if (gatheredCapacity < live) {
        auto* grown = static_cast<LiveSlot*>(std::realloc(gathered, size_t{live} * sizeof(LiveSlot)));
        if (grown == nullptr) return false;
        gathered = grown;
        gatheredCapacity = live;
    }
    uint32_t n = 0;
    for (uint64_t h = 0; h <= sumHash.mask; ++h) {
        const uint64_t key = sumHash.keys[h];
        if (Live(key)) gathered[n++] = {key, sumHash.terms[h]};
    }
    if (bits != 64 - sumHash.shift) {
        if (!AllocateTable(bits)) return false;
    } else {
        ClearTable();
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t slot = EmptySlotFor(gathered[i].key);
        sumHash.keys[slot] = gathered[i].key;
        sumHash.terms[slot] = gathered[i].terms;
    }
    sumHash.used = n;
    sumHash.liveBound = n;
    return true;
}

}  // namespace

bool SumSetCreate(uint32_t capacity, uint64_t memoryBytes, const SumTreeLinks& links, bool ordered) {
    SumSetRelease();
    orderedAllowed = ordered;
    if (!TreeCreate(capacity, links)) return false;
    setLinks = links;
    const uint64_t slots = memoryBytes / 2 / (sizeof(uint64_t) + 1);
    maxSlotBits = kMinSlotBits;
    while (maxSlotBits < 32 && (uint64_t{1} << (maxSlotBits + 1)) <= slots) ++maxSlotBits;
    sumHash = SumHashTable{};
    sumHash.liveLimit = TreeCapacity();
    if (!AllocateTable(kMinSlotBits)) sumHash.mask = 0;  // no table: every pass uses the tree
    lastHighKey = 0;
    outgrown = false;
    return true;
}

void SumSetRelease() {
    FreeTable();
    OrderedRelease();
    std::free(gathered);
    gathered = nullptr;
    gatheredCapacity = 0;
    sumHash = SumHashTable{};
    TreeRelease();
}

void SumSetStartPass(__uint128_t low, __uint128_t high, __uint128_t top) {
    TreeReset();
    SumHashTable& s = sumHash;
    s.place = SumPlace::kTree;
    s.taken = 0;
    s.liveBound = 0;
    rebuiltInPass = false;
    passLow = low;
    passHigh = high;
    if (!hashingAllowed) return;
    // Keys are value − base + 1 in 64 bits: for the table the whole interval up to top must fit, for
    // the ordered table the pass's window.
    if (outgrown || s.keys == nullptr || top - low >= UINT64_MAX) {
        // The passes after one that outgrew the table are no smaller: they start in the ordered table.
        if (outgrown && high - low < UINT64_MAX && OrderedExists()) {
            OrderedStartPass(low, high, s.liveLimit);
            s.place = SumPlace::kOrdered;
        }
        return;
    }
    // Passes move upwards: the values of the last one lie below this low and count as dropped, so the
    // table is cleared only once they fill a quarter of it, or when keys would not fit, or when the
    // last pass ended lower than it began (an eviction in the tree) and left values above this low.
    const bool rebase = low < s.base || top - s.base >= UINT64_MAX;
    if (rebase || 4 * uint64_t{s.used} >= s.mask + 1 ||
        static_cast<uint64_t>(low - s.base) + 1 < lastHighKey) {
        if (s.used > 0) ClearTable();
        s.base = low;
    }
    s.deadBelow = static_cast<uint64_t>(low - s.base) + 1;
    lastHighKey = static_cast<uint64_t>(high - s.base) + 1;
    s.place = SumPlace::kHashed;
}

void SumSetDropBelow(__uint128_t bound) {
    switch (sumHash.place) {
        case SumPlace::kTree:
            for (SumNode* m = TreeMinimum(); m != nullptr && ToU128(m->value) < bound; m = TreeMinimum())
                TreeDelete(m->value);
            return;
        case SumPlace::kOrdered:
            OrderedDropBelow(bound);
            return;
        case SumPlace::kHashed: {
            const uint64_t key = static_cast<uint64_t>(bound - sumHash.base) + 1;
            if (key > sumHash.deadBelow) sumHash.deadBelow = key;
            return;
        }
    }
}

void SumSetEndPass(bool dropRest) {
    uint32_t owed = 0;
    switch (sumHash.place) {
        case SumPlace::kTree:
            owed = dropRest ? static_cast<uint32_t>(TreeHead()->nodeCount) : 0;
            break;
        case SumPlace::kOrdered:
            OrderedEndPass(dropRest);
            break;
        case SumPlace::kHashed:
            owed = static_cast<uint32_t>(dropRest ? sumHash.taken : sumHash.taken - CountLive());
            break;
    }
    if (setLinks.deletions) *setLinks.deletions += owed;
    sumHash.taken = 0;
}

void SumHashMakeRoom(__uint128_t v, uint32_t t) {
    SumHashTable& s = sumHash;
    const uint32_t live = CountLive();
    const uint64_t needed = uint64_t{live} + 1;
    // The table never shrinks: the next pass will want what this one needed.
    int bits = BitsFor(4 * needed);
    const int current = 64 - s.shift;
    if (bits < current) bits = current;
    if (bits == current && rebuiltInPass && bits < static_cast<int>(maxSlotBits)) ++bits;
    rebuiltInPass = true;
    // Half the pool live, or a table that could not stay below three eighths full: the pass moves on
    // (a table kept near its limit would be rebuilt again and again).
    bool moveOut = 2 * needed > s.liveLimit || 8 * needed > 3 * (uint64_t{1} << bits);
    if (!moveOut) moveOut = !Rebuild(bits, live);
    if (moveOut) MoveOut(live);
    SumSetInsert(v, t);
}

void SumHashCoincidence(uint64_t h, __uint128_t v, uint32_t t) {
    SumHashTable& s = sumHash;
    if (s.liveBound >= s.liveLimit) {
        // A full tree evicts its largest value before it looks for an equal one: whether the pool is
        // full now decides whether that happens.
        const uint32_t live = CountLive();
        if (2 * uint64_t{live} > s.liveLimit) {
            MoveOut(live);
            SumSetInsert(v, t);
            return;
        }
        s.liveBound = live;
    }
    const uint32_t stored = s.terms[h];
    if (setLinks.coincidence) {
        SumNode node{};
        node.value = FromU128(s.base + s.keys[h] - 1);
        node.terms = static_cast<uint8_t>(stored);
        node.inUse = 1;
        setLinks.coincidence(&node, stored, t);
    }
    if (t < stored) s.terms[h] = static_cast<uint8_t>(t);
}

void SetSumSetHashing(bool allowed) { hashingAllowed = allowed; }
SumPlace SumSetPlace() { return sumHash.place; }

void SumOrderedToTree(__uint128_t v, uint32_t t) {
    sumHash.place = SumPlace::kTree;
    OrderedForEachLive([](__uint128_t value, uint32_t terms) { TreeInsert(FromU128(value), terms); });
    TreeInsert(FromU128(v), t);
}
