// Every several-left kernel in every search mode, on the shapes n < m, n = m and n = m + 1, walked
// over a range as the driver walks it (n carried from value to value): each line is an identity the
// brute force knows, the first line of a value is the one the exact mode meets first, and a lowered
// n shortens what follows as the mode says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/general/kernels.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"
#include "tests/search/general/search_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint32_t kBest = 0, kSame = 1, kExact = 2;
constexpr uint32_t kDeep = 0xFFFFFFFF;

struct Shape {
    uint32_t k, m, n, from, to;
};

const Shape kShapes[] = {
    {2, 2, 1, 2, 30},    {2, 3, 2, 2, 16}, {2, 2, 2, 2, 30},    {2, 3, 3, 2, 12}, {2, 2, 3, 2, 20},
    {4, 2, 1, 150, 160}, {4, 3, 2, 2, 14}, {4, 2, 2, 150, 160}, {4, 3, 3, 2, 10}, {4, 2, 3, 2, 24},
    {3, 3, 2, 2, 16},    {3, 2, 2, 2, 20}, {3, 2, 3, 2, 16},
};

uint32_t RightCount(const std::string& line) {
    const size_t comma = line.find(',', line.find(',') + 1);
    return static_cast<uint32_t>(std::stoul(line.substr(comma + 1)));
}

bool SieveInUse(const Shape& s, uint32_t n) {
    WorkItem item;
    item.power = s.k;
    item.leftTerms = s.m;
    item.rightTerms = n;
    SieveSetup(item);
    return SieveModuli.count > 0;
}

}  // namespace

TEST(GeneralModes, EveryShapeInEveryModeReportsOnlyIdentitiesAndLowersN) {
    TempWorkFolder folder;
    size_t reported = 0;
    for (const Shape& s : kShapes) {
        const uint32_t end = s.to + 1;
        for (int group : {kSeveralLeftPlainSlot, kFastSlot, kSeveralLeftSievedSlot}) {
            for (uint32_t mode : {kBest, kSame, kExact}) {
                uint32_t n = s.n;
                for (uint32_t x = s.from; x <= s.to; ++x) {
                    // The driver searches with the sieve only while a slot is in use for the n it has.
                    if (group == kSeveralLeftSievedSlot && !SieveInUse(s, n)) break;
                    const std::string where = "k " + std::to_string(s.k) + " m " + std::to_string(s.m) +
                                              " n " + std::to_string(s.n) + " x " + std::to_string(x) +
                                              " slot " + std::to_string(group) + " mode " +
                                              std::to_string(mode);
                    const uint32_t maxRight = KernelTableLength(s.k, s.m, 0, end) - 1;
                    const auto truth = BruteForceResults(s.k, s.m, n, x, maxRight);
                    const auto exact = KernelResults(s.k, s.m, n, kExact, x, group, end, kDeep);
                    const auto lines = KernelResults(s.k, s.m, n, mode, x, group, end, kDeep);
                    if (!exact.empty()) {
                        ASSERT_FALSE(lines.empty()) << where;
                        EXPECT_EQ(lines.front(), exact.front()) << where;
                    }
                    uint32_t live = n;
                    for (const std::string& line : lines) {
                        EXPECT_NE(std::find(truth.begin(), truth.end(), DescendingResultLine(line)),
                                  truth.end())
                            << line << ", " << where;
                        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << ", " << where;
                        const uint32_t t = RightCount(line);
                        // A level entered before n was lowered may still complete one term more.
                        EXPECT_LE(t, live + 1) << line << ", " << where;
                        EXPECT_GE(live, 2u) << "a line after n fell to 1: " << line << ", " << where;
                        if (mode == kBest && t <= live) live = t - 1;
                        if (mode == kSame && t <= live) live = t;
                    }
                    EXPECT_EQ(SearchRightTerms, live) << where;
                    n = live;
                    reported += lines.size();
                }
            }
        }
    }
    EXPECT_GT(reported, 100u);
}
