// Completeness of the Velto routines: every representation of a sum is found, whatever flags, scale
// and buckets the search goes through, and whole values agree with a brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/run_state.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"
#include "tests/search/velto/velto_test_util.h"
#include "tests/support/temp_folder.h"

namespace {

using Terms = std::vector<int32_t>;

std::vector<Terms>* found = nullptr;
void Collect(const int32_t* terms, int count) { found->push_back(Terms(terms, terms + count)); }

// The right-hand terms of every solution line, sorted, without repeats.
std::set<Terms> RightSets(const std::vector<Terms>& lines, int m) {
    std::set<Terms> out;
    for (const Terms& t : lines) {
        Terms right(t.begin() + m, t.end());
        std::sort(right.begin(), right.end());
        out.insert(right);
    }
    return out;
}

// All non-decreasing r-tuples of [1, top] grouped by the sum of their k-th powers.
std::map<__uint128_t, std::vector<Terms>> SumsOf(int r, int top, int k) {
    std::map<__uint128_t, std::vector<Terms>> out;
    Terms t(r, 1);
    std::function<void(int, int, __uint128_t)> walk = [&](int i, int from, __uint128_t sum) {
        if (i == r) {
            out[sum].push_back(t);
            return;
        }
        for (int v = from; v <= top; ++v) {
            t[i] = v;
            walk(i + 1, v, sum + Power128(v, k));
        }
    };
    walk(0, 1, 0);
    return out;
}

uint32_t Flags(int k, int32_t x) {
    if (k == 6) return (x & 1) | (uint32_t(x % 3 != 0) << 8) | (uint32_t(x % 7 != 0) << 16);
    return (x & 1) | (uint32_t(x % 5 != 0) << 8);
}

struct RightCase {
    uint32_t type;
    int k, m, n, words;
    int top;          // right terms drawn from [1, top], all different
    uint32_t memoryMB;
};

// For every set of n different right terms whose flag counts a real left side can have, the search
// on their sum reports exactly the representations of that sum (terms different from the left ones).
void CheckRightSearch(const RightCase& c) {
    TempWorkFolder folder;
    ComputeError = 0;
    WorkItem item = VeltoItem(c.type, 1, uint32_t(c.top) + 2, c.memoryMB);
    InitVeltoTables(&item);
    ASSERT_EQ(ComputeError, 0);
    const int reach = VeltoTables.h - 1;  // every term a representation can use
    auto all = SumsOf(c.n, reach, c.k);
    const int32_t left[3] = {100000, 99999, 99998};  // never a right term
    std::vector<Terms> lines;
    found = &lines;
    VeltoSolutionHook = Collect;
    int checked = 0;
    Terms t(c.n);
    std::function<void(int, int)> pick = [&](int i, int from) {
        if (i == c.n) {
            uint32_t flags = 0;
            for (int32_t v : t) flags += Flags(c.k, v);
            int odd = flags & 0xFF, b1 = (flags >> 8) & 0xFF, b2 = (flags >> 16) & 0xFF;
            if (c.m == 2 && (odd < 1 || odd > 2 || b1 < 1 || b1 > 2 || b2 < 1 || b2 > 2)) return;
            if (c.m == 3 && (odd < 1 || odd > 3)) return;
            __uint128_t sum = 0;
            for (int32_t v : t) sum += Power128(v, c.k);
            lines.clear();
            VeltoSearchRightForTesting(int(c.type), Words(sum, c.words).data(), flags, left);
            ASSERT_EQ(ComputeError, 0);
            std::set<Terms> expected(all[sum].begin(), all[sum].end());
            ASSERT_EQ(RightSets(lines, c.m), expected) << "type " << c.type << " first terms " << t[0] << "," << t[1];
            ++checked;
            return;
        }
        for (int v = from; v <= c.top; ++v) {
            t[i] = v;
            pick(i + 1, v + 1);
        }
    };
    pick(0, 1);
    VeltoSolutionHook = nullptr;
    EXPECT_GT(checked, 100);
    ReleaseVeltoTables();
}

TEST(VeltoRoutines, Velto20FindsEveryRepresentation) { CheckRightSearch({20, 6, 2, 3, 3, 60, 0}); }
TEST(VeltoRoutines, Velto2FindsEveryRepresentation) { CheckRightSearch({2, 6, 2, 4, 4, 30, 0}); }
TEST(VeltoRoutines, Velto2FindsEveryRepresentationWithTableOfSums) { CheckRightSearch({2, 6, 2, 4, 4, 30, 1}); }
TEST(VeltoRoutines, Velto10FindsEveryRepresentation) { CheckRightSearch({10, 8, 3, 6, 3, 13, 0}); }
TEST(VeltoRoutines, Velto10FindsEveryRepresentationWithTableOfSums) { CheckRightSearch({10, 8, 3, 6, 3, 13, 1}); }

// Whole values: the solutions of the type's equation with non-increasing left terms and right terms
// different from the left ones, by brute force, against the routine (with and without a table).
struct ValueCase {
    uint32_t type;
    int k, m, n;
    uint32_t end;
};

std::set<Terms> BruteForce(const ValueCase& c, int32_t h) {
    auto right = SumsOf(c.n, h - 1, c.k);
    auto lefts = SumsOf(c.m, int(c.end) - 1, c.k);
    std::set<Terms> out;
    for (auto& [sum, leftTuples] : lefts) {
        auto it = right.find(sum);
        if (it == right.end()) continue;
        for (const Terms& l : leftTuples)
            for (const Terms& r : it->second) {
                bool shared = false;
                for (int32_t v : r) shared |= std::find(l.begin(), l.end(), v) != l.end();
                if (shared) continue;
                Terms all(l.rbegin(), l.rend());
                all.insert(all.end(), r.begin(), r.end());
                out.insert(all);
            }
    }
    return out;
}

void CheckWholeValues(const ValueCase& c) {
    TempWorkFolder folder;
    std::set<Terms> reported[2];
    uint64_t lastLevel[2] = {0, 0};
    for (uint32_t memory : {0u, 1u}) {
        ComputeError = 0;
        WorkItem item = VeltoItem(c.type, 1, c.end, memory);
        InitVeltoTables(&item);
        ASSERT_EQ(ComputeError, 0);
        VeltoCurrentType = int32_t(c.type);
        std::vector<Terms> lines;
        found = &lines;
        VeltoSolutionHook = Collect;
        for (uint32_t x1 = 1; x1 < c.end; ++x1) {
            VeltoCurrentValue = int32_t(x1);
            std::fill(std::begin(VeltoCounters), std::end(VeltoCounters), 0u);
            VeltoRoutines[c.type]();
            ASSERT_EQ(ComputeError, 0);
            lastLevel[memory] += VeltoCounters[0];
        }
        VeltoSolutionHook = nullptr;
        for (Terms t : lines) {
            std::sort(t.begin() + c.m, t.end());
            reported[memory].insert(t);
        }
        if (memory == 0) {
            EXPECT_EQ(reported[0], BruteForce(c, VeltoTables.h));
        }
        ReleaseVeltoTables();
    }
    EXPECT_EQ(reported[0], reported[1]);
    EXPECT_GT(lastLevel[0], 0u);
}

TEST(VeltoRoutines, Velto20WholeValuesMatchBruteForce) { CheckWholeValues({20, 6, 2, 3, 70}); }
TEST(VeltoRoutines, Velto2WholeValuesMatchBruteForce) { CheckWholeValues({2, 6, 2, 4, 36}); }
TEST(VeltoRoutines, Velto10WholeValuesMatchBruteForce) { CheckWholeValues({10, 8, 3, 6, 18}); }

}  // namespace
