#include "search/avl/sum_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What the set reports back, in order: coincidences, the window bound after every insertion, and the
// eviction and deletion counts at the end of every pass.
std::vector<std::string> events;
Value128 high;
uint32_t evictions = 0, deletions = 0;

std::string Text(__uint128_t v) { return Value128Text(FromU128(v)); }

void OnCoincidence(SumNode* node, uint32_t a, uint32_t b) {
    events.push_back("coincidence " + Text(ToU128(node->value)) + " " + std::to_string(a) + "/" +
                     std::to_string(b));
}

struct Pattern {
    uint32_t capacity;
    int passes;
    uint32_t spread;   // values of a pass lie in [low, low + spread): smaller spreads repeat more
    uint32_t inserts;  // per pass
    uint32_t seed;
    uint32_t crowd = 0;  // when not 0, values come from just below the window's high, with few drops:
                         // runs that reach the slots after the homes
};

// A pass as the search makes it: the drop bound rises, every value is at least the bound and below
// the window's high, and the pass ends with or without dropping the rest.
std::vector<std::string> RunPasses(const Pattern& p, bool hashing) {
    events.clear();
    evictions = deletions = 0;
    SetSumSetHashing(hashing);
    SumTreeLinks links;
    links.coincidence = OnCoincidence;
    links.high = &high;
    links.evictions = &evictions;
    links.deletions = &deletions;
    SumSetCreate(p.capacity, uint64_t{p.capacity} * 32, links, true);
    std::mt19937_64 random(p.seed);
    __uint128_t low = (__uint128_t{1} << 70) + 12345;
    for (int pass = 0; pass < p.passes; ++pass) {
        const __uint128_t top = low + p.spread;
        high = FromU128(top);
        SumSetStartPass(low, top, top);
        __uint128_t bound = low;
        for (uint32_t i = 0; i < p.inserts; ++i) {
            if (random() % (p.crowd == 0 ? 16 : 200) == 0) {
                bound += random() % (p.spread / 64 + 2);
                if (bound >= ToU128(high)) break;
                SumSetDropBelow(bound);
            }
            __uint128_t from = bound, range = ToU128(high) - bound;
            if (p.crowd != 0 && range > p.crowd) {
                from = ToU128(high) - p.crowd;
                range = p.crowd;
            }
            const __uint128_t v = from + random() % static_cast<uint64_t>(range);
            SumSetInsert(v, 1 + static_cast<uint32_t>(random() % 4));
            events.push_back("high " + Text(ToU128(high)));
        }
        SumSetEndPass(random() % 2 == 0);
        events.push_back("pass " + std::to_string(evictions) + "/" + std::to_string(deletions));
        const SumPlace place = SumSetPlace();
        events.push_back(std::string("place ") + (place == SumPlace::kTree      ? "tree"
                                                  : place == SumPlace::kOrdered ? "ordered"
                                                                                : "hashed"));
        low = ToU128(high);
    }
    SumSetRelease();
    SetSumSetHashing(true);
    return events;
}

// The table that serves a full pool (and the hash table before it) must answer exactly as the tree:
// the same coincidences with the same term counts, evictions, bounds and deletions, through every
// kind of pass: never full, filling in mid-pass, full from the start, compacted again and again.
TEST(SumSet, GivesWhatTheTreeGives) {
    const Pattern patterns[] = {
        {1, 4, 50, 200, 1},
        {2, 4, 40, 300, 2},
        {7, 5, 100, 400, 3},
        {50, 4, 300, 2000, 4},
        {50, 3, 60, 2000, 5},
        {1000, 3, 5000, 20000, 6},
        {1000, 3, 100000, 20000, 7},
        {4000, 2, 9000, 60000, 8},
        {300, 6, 2000, 900, 9},
        {20000, 2, 300000, 100000, 10},
        {50, 4, 1u << 30, 3000, 11, 120},
        {2000, 2, 1u << 30, 30000, 12, 5000},
    };
    int ordered = 0;  // passes that ended in the ordered table
    for (const Pattern& p : patterns) {
        SCOPED_TRACE("capacity " + std::to_string(p.capacity) + " seed " + std::to_string(p.seed));
        std::vector<std::string> tree = RunPasses(p, false), set = RunPasses(p, true);
        // The events but the last of each pass, which tells where the set kept its values.
        auto withoutPlaces = [](std::vector<std::string> e) {
            std::erase_if(e, [](const std::string& line) { return line.rfind("place ", 0) == 0; });
            return e;
        };
        ASSERT_EQ(withoutPlaces(set), withoutPlaces(tree));
        int coincidences = 0;
        for (const std::string& e : tree) coincidences += e.rfind("coincidence", 0) == 0;
        EXPECT_GT(coincidences, 0);
        int inTree = 0;
        for (const std::string& e : set) {
            inTree += e == "place tree";
            ordered += e == "place ordered";
        }
        EXPECT_EQ(inTree, 0);
    }
    EXPECT_GT(ordered, 10);
}

}  // namespace
