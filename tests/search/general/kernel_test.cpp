// The plain and FAST kernels: known identities, every width against every other, and a brute-force
// enumeration of the same equalities.
#include "search/general/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/run_state.h"
#include "core/settings.h"
#include "search/general/pair_filter.h"
#include "tests/search/general/search_fixture.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint32_t kBest = 0, kExact = 2;
constexpr uint32_t kDeep = 0xFFFFFFFF;  // a FAST budget that is never spent

struct Case {
    uint32_t k, m, n, from, to;
};

// Small searches in which each value needs one word; the solutions are known from brute force.
const Case kCases[] = {
    {3, 1, 3, 2, 30},   // 6^3 = 5^3 + 4^3 + 3^3, 9^3 = 8^3 + 6^3 + 1^3, …
    {2, 1, 3, 2, 20},   // Pythagorean and three-square cases, repeated terms allowed
    {3, 1, 5, 2, 12},
    {3, 2, 2, 2, 20},   // 12^3 + 1^3 = 10^3 + 9^3
    {2, 2, 3, 2, 12},
    {4, 2, 3, 2, 14},
    {4, 3, 3, 2, 9},
};

int GroupOf(uint32_t m, bool fast) { return fast ? kFastSlot : m == 1 ? kOneLeftPlainSlot : kSeveralLeftPlainSlot; }

}  // namespace

TEST(GeneralKernel, EveryWidthMatchesBruteForce) {
    TempWorkFolder folder;
    for (const Case& c : kCases) {
        const uint32_t end = c.to + 1;
        for (uint32_t x = c.from; x <= c.to; ++x) {
            // Every width reserves the same entries here, so all see the same right terms.
            const uint32_t maxRight = KernelTableLength(c.k, c.m, 0, end) - 1;
            const auto expected = BruteForceResults(c.k, c.m, c.n, x, maxRight);
            for (bool fast : {false, true}) {
                for (int band = 0; band < 7; ++band) {
                    ASSERT_EQ(KernelTableLength(c.k, c.m, band, end), maxRight + 1);
                    auto got = KernelResults(c.k, c.m, c.n, kExact, x, GroupOf(c.m, fast) + band, end, kDeep);
                    EXPECT_EQ(got, expected) << "k " << c.k << " m " << c.m << " n " << c.n << " x " << x
                                             << " band " << band << (fast ? " FAST" : "");
                }
            }
        }
    }
}

// Identities whose sums need two or more words; the wider widths must carry and borrow across words.
TEST(GeneralKernel, MultiWordIdentitiesAtEveryWideWidth) {
    TempWorkFolder folder;
    const std::string fifth = ResultLine(5, {144}, {133, 110, 84, 27});
    const std::string cube = ResultLine(3, {3072}, {2560, 2048, 1536});  // 6^3 = 5^3 + 4^3 + 3^3 times 512
    for (int band = 1; band < 7; ++band) {
        auto fifths = KernelResults(5, 1, 4, kExact, 144, kOneLeftPlainSlot + band);
        EXPECT_EQ(fifths, std::vector<std::string>{fifth}) << "band " << band;
        auto cubes = KernelResults(3, 1, 3, kExact, 3072, kOneLeftPlainSlot + band);
        EXPECT_NE(std::find(cubes.begin(), cubes.end(), cube), cubes.end()) << "band " << band;
        if (band == 1) continue;
        EXPECT_EQ(cubes, KernelResults(3, 1, 3, kExact, 3072, kOneLeftPlainSlot + 1)) << "band " << band;
    }
}

TEST(GeneralKernel, KnownReportsOfTheSpecifiedCases) {
    TempWorkFolder folder;
    EXPECT_EQ(KernelResults(3, 1, 3, kBest, 6, kOneLeftPlainSlot), std::vector<std::string>{"New result: (3,1,3) 6=5+4+3"});
    // With room for a fourth term the same solution is found at the level where it completes.
    EXPECT_EQ(KernelResults(3, 1, 4, kExact, 6, kOneLeftPlainSlot),
              std::vector<std::string>{"New result: (3,1,3) 6=5+4+3"});
    // The right side 12^3 + 1^3, which reuses the left terms, is never reported.
    EXPECT_EQ(KernelResults(3, 2, 2, kBest, 12, kSeveralLeftPlainSlot),
              std::vector<std::string>{"New result: (3,2,2) 12+1=10+9"});
    for (uint32_t x : {0u, 1u}) {
        EXPECT_TRUE(KernelResults(3, 1, 3, kExact, x, kOneLeftPlainSlot).empty());
        EXPECT_TRUE(KernelResults(3, 2, 3, kExact, x, kSeveralLeftPlainSlot).empty());
    }
}

TEST(GeneralKernel, HiddenKeepsOnlyRightSidesAboveTheLeft) {
    TempWorkFolder folder;
    auto largestRight = [](const std::string& line) { return std::stoul(line.substr(line.find('=') + 1)); };
    const uint32_t end = 8;  // right terms up to ceil(8 · 2^(1/2)) − 1 = 11
    std::vector<std::string> above;
    for (const std::string& line : KernelResults(2, 2, 2, kExact, 7, kSeveralLeftPlainSlot, end)) {
        if (largestRight(line) > 7) above.push_back(line);
    }
    ASSERT_FALSE(above.empty());
    SetSettingInt("Hidden", 1);
    EXPECT_EQ(KernelResults(2, 2, 2, kExact, 7, kSeveralLeftPlainSlot, end), above);
}

TEST(GeneralKernel, ModesLowerTheRightTermsAsTheyReport) {
    TempWorkFolder folder;
    // 9^2 = 8^2 + 4^2 + 1^2 (t 3) comes before 9^2 = 6^2 + 6^2 + 3^2 … and before two-term sums would;
    // in mode Best each report allows only shorter sums afterwards.
    const auto exact = KernelResults(2, 1, 4, kExact, 9, kOneLeftPlainSlot);
    const auto best = KernelResults(2, 1, 4, kBest, 9, kOneLeftPlainSlot);
    const auto same = KernelResults(2, 1, 4, 1, 9, kOneLeftPlainSlot);
    ASSERT_GT(exact.size(), best.size());
    EXPECT_EQ(best.front(), exact.front());
    EXPECT_LE(best.size(), same.size());
    EXPECT_LE(same.size(), exact.size());
}

TEST(GeneralKernel, FastDepthCutsTheSearchButKeepsTheOrder) {
    TempWorkFolder folder;
    const uint32_t end = 30;
    for (uint32_t x = 10; x < end; ++x) {
        const auto full = KernelResults(3, 2, 3, kExact, x, kSeveralLeftPlainSlot, end);
        const auto shallow = KernelResults(3, 2, 3, kExact, x, kFastSlot, end, 1);
        // What the shallow search reports is a subsequence of the full search, in the same order.
        size_t at = 0;
        for (const std::string& line : shallow) {
            while (at < full.size() && full[at] != line) ++at;
            ASSERT_LT(at, full.size()) << line << " at " << x;
            ++at;
        }
        EXPECT_EQ(KernelResults(3, 2, 3, kExact, x, kFastSlot, end, kDeep), full);
    }
    // Somewhere in the range a depth of 1 loses solutions.
    size_t fullCount = 0, shallowCount = 0;
    for (uint32_t x = 10; x < end; ++x) {
        fullCount += KernelResults(3, 2, 3, kExact, x, kSeveralLeftPlainSlot, end).size();
        shallowCount += KernelResults(3, 2, 3, kExact, x, kFastSlot, end, 1).size();
    }
    EXPECT_LT(shallowCount, fullCount);
}

TEST(GeneralKernel, ValueNotBelowTheTableLengthFails) {
    TempWorkFolder folder;
    // k 5, m 1, one word: the table holds 85 entries (84^5 < 2^32), so 85 cannot be searched there.
    int error = 0;
    KernelResults(5, 1, 4, kExact, 85, kOneLeftPlainSlot, 86, 0, &error);
    EXPECT_EQ(error, 1167);
    KernelResults(5, 2, 4, kExact, 80, kSeveralLeftPlainSlot, 86, 0, &error);
    EXPECT_EQ(error, 1167);
}

TEST(GeneralKernel, EmptySlotsReportUnimplemented) {
    TempWorkFolder folder;
    int error = 0;
    PaneCapture pane;
    KernelResults(2, 1, 2, kExact, 5, 28, 0, 0, &error);
    EXPECT_EQ(error, 231);
    EXPECT_TRUE(pane.Contains("UnImplemented 2 1"));
}

// The filter of the level before the last term never rejects a true ending: every k-th power is a
// power residue, every sum of two is a pair-sum residue; and it has a modulus that filters.
TEST(GeneralKernel, PairFilterKeepsEveryTrueEnding) {
    for (uint32_t k = 2; k <= 12; ++k) {
        PreparePairFilter(k);
        const PairFilterRecord& f = PairFilter;
        ASSERT_GT(f.q, 1u) << k;
        ASSERT_LE(f.q, kPairModulusMax);
        auto powerMod = [&](uint32_t v) {
            uint64_t p = 1;
            for (uint32_t i = 0; i < k; ++i) p = p * v % f.q;
            return static_cast<uint32_t>(p);
        };
        uint32_t powers = 0;
        for (uint32_t r = 0; r < f.q; ++r) powers += f.isPower[r];
        EXPECT_LT(powers * 4, f.q * 3) << "k " << k << " q " << f.q;  // at least a quarter filtered
        for (uint32_t a = 0; a < 300; ++a) {
            EXPECT_EQ(f.powerOf[a % f.q], powerMod(a)) << k;
            ASSERT_TRUE(f.isPower[powerMod(a)]) << k << " " << a;
            for (uint32_t b = 0; b <= a; b += 7) ASSERT_TRUE(f.isPairSum[(powerMod(a) + powerMod(b)) % f.q]) << k;
        }
    }
}
