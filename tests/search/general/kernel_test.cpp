// The plain and FAST kernels: known identities, every width against every other, and a brute-force
// enumeration of the same equalities.
#include "search/general/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/run_state.h"
#include "core/settings.h"
#include "search/general/pair_filter.h"
#include "search/general/power_table.h"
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
    // Fewer right terms than left ones, as many, and one more.
    {2, 2, 1, 2, 20},
    {3, 2, 1, 2, 14},
    {2, 3, 2, 2, 14},
    {2, 3, 3, 2, 10},
    {2, 3, 4, 2, 8},
    {3, 3, 2, 2, 20},
    {4, 3, 2, 2, 14},
    {4, 3, 4, 2, 7},
    {2, 4, 3, 2, 7},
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
    // Several left terms search the same entries: a right term may be as large as the left sum allows.
    KernelResults(5, 2, 4, kExact, 85, kSeveralLeftPlainSlot, 86, 0, &error);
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

// Near the top of a width's range a right term may exceed the bound of the left terms: with m ≥ 3
// the table stopped at that bound and lost 894^3 + 893^3 + 442^3 = 1141^3 + 302^3 ("max 1128") and
// 156^4 + 146^4 + 145^4 = 195^4 + 68^4 + 68^4 ("max 195"), which no other value reports.
TEST(GeneralKernel, RightTermsUpToTheLeftSumNearTheTopOfAWidth) {
    TempWorkFolder folder;
    const struct {
        Case c;
        std::string known;
        bool bruteForce;  // else the next width, whose table always held every right term, is the truth
    } kTops[] = {
        {{3, 3, 2, 894, 894}, ResultLine(3, {894, 893, 442}, {1141, 302}), false},
        {{4, 3, 3, 156, 156}, ResultLine(4, {156, 146, 145}, {195, 68, 68}), true},
        {{4, 3, 2, 160, 162}, "", true},
        {{5, 3, 3, 56, 58}, "", true},
    };
    for (const auto& top : kTops) {
        const Case& c = top.c;
        const uint32_t end = c.to + 1;
        // The width these values are searched at holds every sum of m of their powers, and no more.
        ASSERT_LE(std::ceil(c.k * std::log2(double{c.to}) + std::log2(double{c.m})), 31.0);
        for (uint32_t x = c.from; x <= c.to; ++x) {
            const auto expected =
                top.bruteForce ? BruteForceResults(c.k, c.m, c.n, x, ReservedEntries(c.k, end, c.m) - 1)
                               : KernelResults(c.k, c.m, c.n, kExact, x, kSeveralLeftPlainSlot + 1, end);
            if (!top.known.empty()) {
                EXPECT_NE(std::find(expected.begin(), expected.end(), top.known), expected.end());
            }
            for (int group : {kSeveralLeftPlainSlot, kFastSlot}) {
                if (group == kFastSlot && !top.bruteForce) continue;  // a second in FAST, as the plain kernel
                EXPECT_EQ(KernelResults(c.k, c.m, c.n, kExact, x, group, end, kDeep), expected)
                    << "k " << c.k << " m " << c.m << " x " << x << " slot " << group;
            }
        }
    }
}
