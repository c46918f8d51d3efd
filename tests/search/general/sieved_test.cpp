// The sieved kernels: the known reports, every width against every other, and a comparison with the
// plain kernel of the same kind on the same values.
#include "search/general/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "core/settings.h"
#include "core/work_queue.h"
#include "search/general/sieve.h"
#include "search/general/sieved_order.h"
#include "tests/search/general/search_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint32_t kExact = 2;

struct Solution {
    std::vector<uint32_t> left, right;
    bool operator<(const Solution& o) const { return std::tie(left, right) < std::tie(o.left, o.right); }
    bool operator==(const Solution& o) const { return left == o.left && right == o.right; }
};

void PrintTo(const Solution& s, std::ostream* out) {
    for (size_t i = 0; i < s.left.size(); ++i) *out << (i ? "+" : "") << s.left[i];
    *out << "=";
    for (size_t i = 0; i < s.right.size(); ++i) *out << (i ? "+" : "") << s.right[i];
}

// "New result: (k,m,t) 158+59=134+133" with the right terms sorted, largest first.
Solution Parse(const std::string& line) {
    const size_t space = line.find(") ") + 2, equals = line.find('=');
    Solution s{ExpandRuns(line.substr(space, equals - space)), ExpandRuns(line.substr(equals + 1))};
    std::sort(s.right.rbegin(), s.right.rend());
    return s;
}

std::set<Solution> Solutions(const std::vector<std::string>& lines) {
    std::set<Solution> set;
    for (const std::string& line : lines) set.insert(Parse(line));
    return set;
}

std::vector<uint32_t> PrimesInUse(uint32_t k, uint32_t m, uint32_t n) {
    WorkItem item;
    item.power = k;
    item.leftTerms = m;
    item.rightTerms = n;
    SieveSetup(item);
    return std::vector<uint32_t>(SieveModuli.prime, SieveModuli.prime + SieveModuli.count);
}

bool PrimeTo(uint32_t v, uint32_t p) { return v % p != 0; }

// Which plain solutions the sieved search looks for, in words: for every prime p in use, some left
// term is prime to p (a side whose terms p all divides is a multiple of a smaller equality). With one
// left term the right side then holds exactly one term prime to each p, and the search takes those
// terms first, one level per prime; a solution that would end on such a level before the last level
// is not sought. With several left terms the right terms must fit this order: the first m in
// descending order holding every term prime to the first prime; then, for each later prime in turn,
// one term after which no term prime to that prime is left (the last term is free); the rest in any
// order.
bool Sought(const Solution& s, const std::vector<uint32_t>& primes, uint32_t n) {
    for (uint32_t p : primes) {
        if (std::none_of(s.left.begin(), s.left.end(), [p](uint32_t v) { return PrimeTo(v, p); }))
            return false;
    }
    const size_t m = s.left.size(), t = s.right.size();
    if (m == 1) return t > primes.size() || t == n;
    if (t <= m) return true;
    // Choose the m first terms (any m of them: written in descending order), then one term per later
    // prime.
    std::function<bool(std::vector<uint32_t>, size_t)> later = [&](std::vector<uint32_t> rest, size_t j) {
        if (j >= primes.size() || rest.size() <= 1) return true;
        for (size_t i = 0; i < rest.size(); ++i) {
            std::vector<uint32_t> others = rest;
            others.erase(others.begin() + static_cast<long>(i));
            if (std::any_of(others.begin(), others.end(), [&](uint32_t v) { return PrimeTo(v, primes[j]); }))
                continue;
            if (later(others, j + 1)) return true;
        }
        return false;
    };
    std::vector<bool> first(t, false);
    std::fill(first.begin(), first.begin() + static_cast<long>(m), true);
    do {
        std::vector<uint32_t> rest;
        bool ok = true;
        for (size_t i = 0; i < t; ++i) {
            if (first[i]) continue;
            if (PrimeTo(s.right[i], primes[0])) ok = false;
            rest.push_back(s.right[i]);
        }
        if (ok && later(rest, 1)) return true;
    } while (std::prev_permutation(first.begin(), first.end()));
    return false;
}

struct Case {
    uint32_t k, m, n, from, to;
};

// Every (k, m, n) here puts at least one sieve slot in use; the last ten have fewer right terms than
// left ones, as many, or one more.
const Case kCases[] = {
    {2, 1, 2, 2, 70},  {2, 1, 3, 2, 40},    {2, 2, 2, 2, 30},  {2, 2, 3, 2, 22}, {4, 1, 4, 2, 30},
    {4, 1, 5, 2, 24},  {4, 2, 2, 150, 160}, {4, 2, 3, 2, 24},  {4, 2, 5, 2, 12}, {6, 1, 3, 2, 30},
    {6, 2, 2, 2, 30},  {6, 3, 3, 21, 24},   {8, 1, 4, 2, 30},  {8, 2, 2, 2, 30}, {10, 1, 3, 2, 30},
    {10, 2, 2, 2, 30}, {12, 1, 4, 2, 30},   {12, 2, 3, 2, 20}, {2, 2, 1, 2, 30}, {4, 2, 1, 150, 160},
    {2, 3, 1, 2, 14},  {2, 3, 2, 2, 20},    {4, 3, 2, 2, 16},  {4, 3, 3, 2, 12}, {4, 3, 4, 2, 8},
    {6, 3, 2, 2, 16},  {6, 3, 4, 2, 9},     {4, 4, 3, 2, 6},
};

int PlainSlot(uint32_t m) { return m == 1 ? kOneLeftPlainSlot : kSeveralLeftPlainSlot; }
int SievedSlot(uint32_t m) { return m == 1 ? kOneLeftSievedSlot : kSeveralLeftSievedSlot; }

// The narrowest band whose table holds every term an item ending at `end` can need.
int NarrowestFullBand(const Case& c, uint32_t end) {
    for (int band = 0; band < 7; ++band) {
        if (KernelTableLength(c.k, c.m, band, end) == KernelTableLength(c.k, c.m, 6, end)) return band;
    }
    return 6;
}

}  // namespace

TEST(SievedKernel, KnownReportsOfTheSpecifiedCases) {
    TempWorkFolder folder;
    EXPECT_EQ(KernelResults(2, 1, 2, kExact, 5, kOneLeftSievedSlot),
              std::vector<std::string>{"New result: (2,1,2) 5=4+3"});
    // The term prime to 3 is taken first: 12 is held as 4 and multiplied back.
    EXPECT_EQ(KernelResults(2, 1, 2, kExact, 13, kOneLeftSievedSlot),
              std::vector<std::string>{"New result: (2,1,2) 13=5+12"});
    // Values divisible by a prime in use are skipped; the plain kernel finds 10 = 8 + 6 and 15 = 12 + 9.
    for (uint32_t x : {6u, 9u, 10u, 15u}) {
        EXPECT_TRUE(KernelResults(2, 1, 2, kExact, x, kOneLeftSievedSlot).empty()) << x;
    }
    EXPECT_FALSE(KernelResults(2, 1, 2, kExact, 10, kOneLeftPlainSlot).empty());
    EXPECT_EQ(KernelResults(4, 2, 2, kExact, 158, kSeveralLeftSievedSlot),
              std::vector<std::string>{"New result: (4,2,2) 158+59=134+133"});
    // 16^2 + 2^2 = 14^2 + 8^2 is twice 8^2 + 1^2 = 7^2 + 4^2: its left choice is all even.
    const auto plain = KernelResults(2, 2, 2, kExact, 16, kSeveralLeftPlainSlot);
    ASSERT_NE(std::find(plain.begin(), plain.end(), "New result: (2,2,2) 16+2=14+8"), plain.end());
    const auto sieved = KernelResults(2, 2, 2, kExact, 16, kSeveralLeftSievedSlot);
    EXPECT_EQ(std::find(sieved.begin(), sieved.end(), "New result: (2,2,2) 16+2=14+8"), sieved.end());
    EXPECT_TRUE(KernelResults(2, 2, 2, kExact, 8, kSeveralLeftSievedSlot).size() >= 1);
}

TEST(SievedKernel, EveryWidthReportsTheSameLines) {
    TempWorkFolder folder;
    for (const Case& c : kCases) {
        const uint32_t end = c.to + 1;
        const int narrowest = NarrowestFullBand(c, end);
        for (uint32_t x = c.from; x <= c.to; ++x) {
            const auto expected = KernelResults(c.k, c.m, c.n, kExact, x, SievedSlot(c.m) + narrowest, end);
            for (int band = narrowest + 1; band < 7; ++band) {
                EXPECT_EQ(KernelResults(c.k, c.m, c.n, kExact, x, SievedSlot(c.m) + band, end), expected)
                    << "k " << c.k << " m " << c.m << " n " << c.n << " x " << x << " band " << band;
            }
        }
    }
}

// The sieved kernel finds exactly the plain kernel's solutions that the sieve looks for (Sought
// above), each once, although it can meet a solution in several orders of its right terms.
// With the table of sums of two powers and without it (PairSumMemory 0), since the sieved kernel ends
// some levels early on that table.
TEST(SievedKernel, FindsThePlainSolutionsTheSieveLooksFor) {
    TempWorkFolder folder;
    for (const int pairSumMemory : {-1, 0}) {
        if (pairSumMemory >= 0) SetSettingInt("PairSumMemory", pairSumMemory);
        size_t compared = 0;
        for (const Case& c : kCases) {
            const uint32_t end = c.to + 1;
            const int band = NarrowestFullBand(c, end);
            const auto primes = PrimesInUse(c.k, c.m, c.n);
            ASSERT_FALSE(primes.empty()) << c.k << "," << c.m << "," << c.n;
            for (uint32_t x = c.from; x <= c.to; ++x) {
                std::set<Solution> expected;
                for (const Solution& s :
                     Solutions(KernelResults(c.k, c.m, c.n, kExact, x, PlainSlot(c.m) + band, end))) {
                    if (Sought(s, primes, c.n)) expected.insert(s);
                }
                const auto lines = KernelResults(c.k, c.m, c.n, kExact, x, SievedSlot(c.m) + band, end);
                const auto got = Solutions(lines);
                EXPECT_EQ(got, expected) << "k " << c.k << " m " << c.m << " n " << c.n << " x " << x;
                EXPECT_EQ(lines.size(), got.size())
                    << "a solution reported twice: " << ::testing::PrintToString(lines);
                compared += expected.size();
            }
        }
        EXPECT_GT(compared, 50u);
    }
}

// Terms held divided by a prime are told apart from the left terms by their real values: 7^2 + 2^2 =
// 6^2 + 4^2 + 1^2 is found although 4 is held as 2, and no right side repeats a left term.
TEST(SievedKernel, ScaledTermsAreComparedWithTheLeftTermsMultipliedBack) {
    TempWorkFolder folder;
    const auto lines = KernelResults(2, 2, 3, kExact, 7, kSeveralLeftSievedSlot, 8);
    const auto found = Solutions(lines);
    EXPECT_TRUE(found.count(Solution{{7, 2}, {6, 4, 1}})) << ::testing::PrintToString(lines);
    for (const Solution& s : found) {
        for (uint32_t v : s.right) {
            EXPECT_EQ(std::count(s.left.begin(), s.left.end(), v), 0) << ::testing::PrintToString(lines);
        }
    }
}

// After a two-term solution in mode Best, n is 1; a left sum that is itself a square must not be
// reported as a right side of one term.
TEST(SievedKernel, NoRightSideOfOneTermAfterNIsLowered) {
    TempWorkFolder folder;
    size_t reports = 0;
    for (uint32_t x = 2; x <= 30; ++x) {
        for (const std::string& line : KernelResults(2, 2, 2, 0, x, kSeveralLeftSievedSlot)) {
            EXPECT_EQ(line.find("(2,2,1)"), std::string::npos) << line;
            ++reports;
        }
    }
    EXPECT_GT(reports, 0u);
}

// Where a sieve level has no term prime to its prime left to take, any term can stand there; the
// solution counts only in the order the search meets first, with the largest term there.
TEST(SievedKernel, OnlyTheFirstOrderOfASolutionCounts) {
    const uint32_t primes[] = {5, 2};
    // 7 is prime to both 5 and 2, so the level of 2 may take 20 or 10.
    const uint32_t first[] = {7, 20, 10}, second[] = {7, 10, 20};
    EXPECT_TRUE(IsFirstOneLeftOrder(first, 3, primes, 2));
    EXPECT_FALSE(IsFirstOneLeftOrder(second, 3, primes, 2));
    // 12 is prime to 5 but even: the odd term 5 is forced at the level of 2.
    const uint32_t forced[] = {12, 5, 30};
    EXPECT_TRUE(IsFirstOneLeftOrder(forced, 3, primes, 2));
    // Two left terms, prime 2 only: 7^2 + 2^2 = 6^2 + 4^2 + 1^2 is met as 6, 1 | 4 and as 4, 1 | 6.
    const uint32_t two[] = {2};
    const uint32_t big[] = {6, 1, 4}, small[] = {4, 1, 6};
    EXPECT_TRUE(IsFirstSeveralLeftOrder(big, 3, 2, two, 1, 20));
    EXPECT_FALSE(IsFirstSeveralLeftOrder(small, 3, 2, two, 1, 20));
    // With a table of 5 entries, 6 cannot stand among the first terms, so 4, 1 | 6 (held as 3) is first.
    EXPECT_TRUE(IsFirstSeveralLeftOrder(small, 3, 2, two, 1, 5));
}

// With "Hidden" only solutions whose largest right term exceeds x1 count. In the sieved search that
// term may stand at a sieve level after smaller first-phase terms: 13^4 + 13^4 = 8^4 + 7^4 + 15^4
// was lost, and 13 of the 33 solutions of (4,2,3) up to 119.
TEST(SievedKernel, HiddenKeepsTheSolutionsWhoseLargestRightTermExceedsTheLeft) {
    TempWorkFolder folder;
    const Case cases[] = {
        {4, 2, 3, 2, 40}, {4, 2, 4, 2, 30}, {2, 2, 3, 2, 29}, {4, 3, 3, 2, 10}, {4, 2, 2, 150, 160}};
    size_t kept = 0;
    for (const Case& c : cases) {
        const uint32_t end = c.to + 1;
        for (uint32_t x = c.from; x <= c.to; ++x) {
            SetSettingInt("Hidden", 0);
            std::set<Solution> expected;
            for (const Solution& s :
                 Solutions(KernelResults(c.k, c.m, c.n, kExact, x, kSeveralLeftSievedSlot, end))) {
                if (s.right.front() > x) expected.insert(s);
            }
            SetSettingInt("Hidden", 1);
            const auto lines = KernelResults(c.k, c.m, c.n, kExact, x, kSeveralLeftSievedSlot, end);
            EXPECT_EQ(Solutions(lines), expected)
                << "k " << c.k << " m " << c.m << " n " << c.n << " x " << x;
            kept += expected.size();
        }
    }
    EXPECT_GT(kept, 20u);
    EXPECT_EQ(KernelResults(4, 2, 3, kExact, 13, kSeveralLeftSievedSlot, 14),
              std::vector<std::string>{"New result: (4,2,3) 13*2=8+7+15"});
}

// Right terms up to what the left sum allows near the top of a width (k 4, m 3: "max 195" lost
// 156^4 + 146^4 + 145^4 = 195^4 + 68^4 + 68^4); the next width's table always held them. Hidden
// keeps the search short: only right sides above 156 are looked at.
TEST(SievedKernel, RightTermsUpToTheLeftSumNearTheTopOfAWidth) {
    TempWorkFolder folder;
    SetSettingInt("Hidden", 1);
    const auto lines = KernelResults(4, 3, 3, kExact, 156, kSeveralLeftSievedSlot, 163);
    EXPECT_EQ(lines, KernelResults(4, 3, 3, kExact, 156, kSeveralLeftSievedSlot + 1, 163));
    EXPECT_TRUE(Solutions(lines).count(Solution{{156, 146, 145}, {195, 68, 68}}))
        << ::testing::PrintToString(lines);
}
