#include "search/avl/sum_verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "platform/clock.h"
#include "tests/search/avl/result_lines.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

Lines Verify(uint32_t k, uint32_t n, __uint128_t s) {
    TempWorkFolder folder;
    ComputeError = 0;
    RunSumVerification(k, n, FromU128(s));
    return ResultLines(folder);
}

std::string Decimal(__uint128_t v) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return text;
}

// The verification written the plain way, for comparison: every level scans its terms one by one from
// the largest that fits, with the same pruning and the same early ends, and the second phase adds
// the powers of both representations in full and compares the sums.
struct PlainVerification {
    uint32_t k, n;
    __uint128_t sum;
    std::vector<__uint128_t> powers;  // i^k for every i with i^k ≤ sum
    std::vector<std::vector<uint32_t>> kept;
    std::vector<uint32_t> terms;
    Lines lines;

    void Record() {
        std::string line = Decimal(sum) + "=";
        for (size_t i = 0; i < terms.size();) {
            size_t run = 1;
            while (i + run < terms.size() && terms[i + run] == terms[i]) ++run;
            if (i > 0) line += "+";
            line += std::to_string(terms[i]);
            if (run > 1) line += "*" + std::to_string(run);
            i += run;
        }
        lines.push_back(line);
        if (kept.size() == 10)
            lines.push_back("Unable to verify: more than 10 sums found !!!");
        else
            kept.push_back(terms);
    }

    // The largest y ≤ s with y^k ≤ r: the larger ones are skipped by every level anyway.
    uint32_t Start(uint32_t s, __uint128_t r) const {
        auto above = std::upper_bound(powers.begin() + 1, powers.begin() + s + 1, r);
        return static_cast<uint32_t>(above - powers.begin() - 1);
    }

    void Level(uint32_t j, uint32_t s, __uint128_t r) {
        const uint32_t m = n + 1 - j;
        for (uint32_t y = Start(s, r); y >= 1; --y) {
            if (m >= 2 && powers[y] < r / m) return;
            if (m <= 1 && powers[y] < r) return;
            terms.push_back(y);
            if (powers[y] == r) {
                Record();
                terms.pop_back();
                return;
            }
            if (m >= 2) Level(j + 1, y, r - powers[y]);
            terms.pop_back();
        }
    }

    // t^f in 256 bits, or false when it does not fit.
    static bool Power256(uint32_t t, uint64_t f, std::array<uint64_t, 9>* out) {
        std::array<uint64_t, 9> p = {t};
        for (uint64_t e = 1; e < f; ++e) {
            uint64_t carry = 0;
            for (uint64_t& w : p) {
                __uint128_t x = static_cast<__uint128_t>(w) * t + carry;
                w = static_cast<uint64_t>(x);
                carry = static_cast<uint64_t>(x >> 64);
            }
            if (p[4] != 0 || p[5] != 0) return false;  // past 256 bits
        }
        *out = p;
        return true;
    }

    // Σ t^f over the terms, exactly (at most 255 terms below 2^256 each), or false on a power too large.
    static bool PowerSum(const std::vector<uint32_t>& ts, uint64_t f, std::array<uint64_t, 9>* total) {
        *total = {};
        for (uint32_t t : ts) {
            std::array<uint64_t, 9> p;
            if (!Power256(t, f, &p)) return false;
            unsigned __int128 carry = 0;
            for (size_t w = 0; w < 9; ++w) {
                carry += static_cast<unsigned __int128>((*total)[w]) + p[w];
                (*total)[w] = static_cast<uint64_t>(carry);
                carry >>= 64;
            }
        }
        return true;
    }

    static std::string Joined(const std::vector<uint32_t>& ts) {
        std::string text;
        for (size_t i = 0; i < ts.size(); ++i) text += (i > 0 ? "+" : "") + std::to_string(ts[i]);
        return text;
    }

    Lines Run() {
        for (__uint128_t i = 0;; ++i) {
            __uint128_t p = 1;
            for (uint32_t e = 0; e < k; ++e) p *= i;
            if (p > sum) break;
            powers.push_back(p);
        }
        const uint32_t d = static_cast<uint32_t>(powers.size());
        for (uint32_t x = d - 1; x >= 1; --x) {
            if (powers[x] < sum / n) break;
            terms = {x};
            if (powers[x] == sum)
                Record();
            else if (n >= 2)
                Level(2, x, sum - powers[x]);
        }
        lines.push_back("Found " + std::to_string(kept.size()) + " sums of " + Decimal(sum) + " with " +
                        std::to_string(n) + " terms");
        for (uint64_t f = 1; f < uint64_t{k} * k; ++f) {
            for (size_t i = 0; i < kept.size(); ++i) {
                std::array<uint64_t, 9> a, b;
                if (!PowerSum(kept[i], f, &a)) continue;
                for (size_t j = i + 1; j < kept.size(); ++j) {
                    if (!PowerSum(kept[j], f, &b)) break;
                    if (a != b) continue;
                    uint32_t g = kept[i][0];
                    for (uint32_t t : kept[i]) g = std::gcd(g, t);
                    for (uint32_t t : kept[j]) g = std::gcd(g, t);
                    std::string line = "(" + std::to_string(f) + "," + std::to_string(kept[i].size()) + "," +
                                       std::to_string(kept[j].size()) + ") " + Joined(kept[i]) + "=" +
                                       Joined(kept[j]);
                    if (g != 1) line += " (divisible by " + std::to_string(g) + ")";
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }
};

__uint128_t PowerOf(__uint128_t b, uint32_t k) {
    __uint128_t p = 1;
    while (k-- > 0) p *= b;
    return p;
}

}  // namespace

TEST(SumVerify, KnownAnswers) {
    struct Case {
        uint32_t k, n;
        __uint128_t s;
        Lines lines;
    } cases[] = {
        {2, 2, 50, {"50=7+1", "50=5*2", "Found 2 sums of 50 with 2 terms", "(2,2,2) 7+1=5+5"}},
        // 5²+4²+3² is not listed: the level that completes 5²+5² ends there.
        {2, 3, 50, {"50=7+1", "50=5*2", "Found 2 sums of 50 with 3 terms", "(2,2,2) 7+1=5+5"}},
        {3, 2, 1729, {"1729=12+1", "1729=10+9", "Found 2 sums of 1729 with 2 terms", "(3,2,2) 12+1=10+9"}},
        {2,
         2,
         200,
         {"200=14+2", "200=10*2", "Found 2 sums of 200 with 2 terms", "(2,2,2) 14+2=10+10 (divisible by 2)"}},
        {2, 2, 0, {"Found 0 sums of 0 with 2 terms"}},
        {3, 1, 64, {"64=4", "Found 1 sums of 64 with 1 terms"}},
        {2, 1, 65, {"Found 0 sums of 65 with 1 terms"}},
        {2, 2, 65, {"65=8+1", "65=7+4", "Found 2 sums of 65 with 2 terms", "(2,2,2) 8+1=7+4"}},
        {4, 2, 2, {"2=1*2", "Found 1 sums of 2 with 2 terms"}},
        // k = 1: the second phase has no exponent to try.
        {1, 2, 3, {"3=3", "3=2+1", "Found 2 sums of 3 with 2 terms"}},
        // The largest 128-bit value: d = 2^64 cannot be tabled, and the run says so.
        {2,
         2,
         ~__uint128_t{0},
         {"Unable to verify 340282366920938463463374607431768211455: the table of powers would be too "
          "large"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Value128Text(FromU128(c.s)));
        EXPECT_EQ(Verify(c.k, c.n, c.s), c.lines);
        EXPECT_EQ(ComputeError, 0);
    }
}

TEST(SumVerify, SecondPhaseFindsOtherExponents) {
    // 62 = 7²+3²+2² = 6²+5²+1², and 7+3+2 = 6+5+1 as well; f = 3 differs.
    Lines lines = Verify(2, 3, 62);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "(1,3,3) 7+3+2=6+5+1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "(2,3,3) 7+3+2=6+5+1"), lines.end());
}

TEST(SumVerify, ElevenAndMoreRepresentationsAreListedButNotKept) {
    // k = 1, n = 2, S = 30: 30 and x + (30 − x) for x = 29 … 15, sixteen representations.
    Lines lines = Verify(1, 2, 30);
    ASSERT_EQ(lines.size(), 16u + 6u + 1u);
    EXPECT_EQ(lines[0], "30=30");
    EXPECT_EQ(lines[1], "30=29+1");
    int listed = 0, warnings = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "Unable to verify: more than 10 sums found !!!") {
            ++warnings;
            EXPECT_GE(listed, 11);  // each warning follows a representation past the tenth
        } else {
            ++listed;
        }
    }
    EXPECT_EQ(listed, 16);
    EXPECT_EQ(warnings, 6);
    EXPECT_EQ(lines[lines.size() - 3], "30=15*2");
    EXPECT_EQ(lines[lines.size() - 2], "Unable to verify: more than 10 sums found !!!");
    EXPECT_EQ(lines.back(), "Found 10 sums of 30 with 2 terms");
    EXPECT_EQ(StoredRepresentationCount(), 10);
    EXPECT_EQ(StoredRepresentation(9).terms[0], 21u);
}

// A first power past S that passes 128 bits was taken for an internal error: every sum but 0 failed
// from the power 128 up, and sums near 2^128 at any power.
TEST(SumVerify, PowerPast128BitsIsAboveEverySum) {
    const __uint128_t top = ~__uint128_t{0};
    struct Case {
        uint32_t k, n;
        __uint128_t s;
        Lines expected;
        bool verified;
    } cases[] = {
        // clang-format off
        {200, 2, 2, {"2=1*2", "Found 1 sums of 2 with 2 terms"}, true},
        {200, 2, 5, {"Found 0 sums of 5 with 2 terms"}, true},
        {100, 2, __uint128_t{1} << 100, {"1267650600228229401496703205376=2", "Found 1 sums of 1267650600228229401496703205376 with 2 terms"}, true},
        {127, 1, __uint128_t{1} << 127, {"170141183460469231731687303715884105728=2", "Found 1 sums of 170141183460469231731687303715884105728 with 1 terms"}, true},
        {10, 3, top, {"Found 0 sums of 340282366920938463463374607431768211455 with 3 terms"}, true},
        // clang-format on
    };
    for (const Case& c : cases) {
        PaneCapture pane;
        EXPECT_EQ(Verify(c.k, c.n, c.s), c.expected) << c.k;
        EXPECT_EQ(ComputeError, 0) << c.k;
        EXPECT_EQ(LastSumVerified(), c.verified) << c.k;
        EXPECT_FALSE(pane.Contains("Internal error")) << c.k;
    }
    Verify(1, 2, 30);  // more representations than the slots hold
    EXPECT_FALSE(LastSumVerified());
}

TEST(SumVerify, SumTextParse) {
    struct Case {
        const char* text;
        __uint128_t value;
        int32_t error;
    } cases[] = {
        {"50", 50, 0},
        {"", 0, 0},
        {"50abc", 50, kErrorSumText},
        {"12 3", 12, kErrorSumText},
        {"340282366920938463463374607431768211455", ~__uint128_t{0}, 0},
        // 2^128: the last digit would carry out; the digits before it are kept.
        {"340282366920938463463374607431768211456", ~__uint128_t{0} / 10, kErrorSumText},
        {"3402823669209384634633746074317682114550", ~__uint128_t{0}, kErrorSumText},
    };
    for (const Case& c : cases) {
        ComputeError = 0;
        EXPECT_EQ(ToU128(ParseSumText(c.text)), c.value) << c.text;
        EXPECT_EQ(ComputeError, c.error) << c.text;
    }
    ComputeError = 0;
}

TEST(SumVerify, CommandFieldsAreCheckedBeforeAnythingRuns) {
    struct Case {
        const char *power, *terms, *sum;
        bool accepted;
    } cases[] = {
        {"3", "2", "1729", true},
        {"1", "255", "340282366920938463463374607431768211455", true},
        {"0", "2", "50", false},
        {"-2", "2", "50", false},
        {"x", "2", "50", false},
        {"2147483648", "2", "50", false},
        {"2", "0", "50", false},
        {"2", "256", "50", false},
        {"2", "", "50", false},
        {"2", "2", "", false},
        {"2", "2", "50abc", false},
        {"2", "2", "-50", false},
        {"2", "2", "340282366920938463463374607431768211456", false},
    };
    for (const Case& c : cases) {
        uint32_t power = 0, terms = 0;
        Value128 sum = {};
        const char* refusal = CheckSumVerificationFields(c.power, c.terms, c.sum, &power, &terms, &sum);
        EXPECT_EQ(refusal == nullptr, c.accepted) << c.power << " " << c.terms << " " << c.sum;
    }
    uint32_t power = 0, terms = 0;
    Value128 sum = {};
    ASSERT_EQ(CheckSumVerificationFields("3", "2", "1729", &power, &terms, &sum), nullptr);
    EXPECT_EQ(power, 3u);
    EXPECT_EQ(terms, 2u);
    EXPECT_EQ(ToU128(sum), 1729u);
    EXPECT_EQ(ComputeError, 0);
    EXPECT_NE(StartSumVerification(0, 2, "50"), nullptr);
    EXPECT_NE(StartSumVerification(2, 0, "50"), nullptr);
    EXPECT_EQ(SumVerifyRunning.load(), 0);
}

TEST(SumVerify, CommandRunsOnItsOwnThreadBesideATimer) {
    TempWorkFolder folder;
    ComputeRunning.store(1);
    EXPECT_NE(StartSumVerification(2, 2, "50"), nullptr);  // refused while a computation runs
    ComputeRunning.store(0);

    ComputeError = 0;
    ASSERT_EQ(StartSumVerification(2, 2, "50xyz"), nullptr);
    for (int i = 0; i < 500 && (SumVerifyRunning.load() || TimerRunning.load()); ++i) SleepMilliseconds(10);
    EXPECT_EQ(SumVerifyRunning.load(), 0);
    EXPECT_EQ(TimerRunning.load(), 0);
    EXPECT_EQ(PollControlFlags(), uint32_t{StopRequested});
    EXPECT_EQ(ComputeError, 0);  // the parse's 304 is cleared before the run
    Lines expected = {"50=7+1", "50=5*2", "Found 2 sums of 50 with 2 terms", "(2,2,2) 7+1=5+5"};
    EXPECT_EQ(ResultLines(folder), expected);
}

TEST(SumVerify, ComputeSumCommandRefusesOrStarts) {
    TempWorkFolder folder;
    PaneCapture pane;
    struct Case {
        const char *power, *terms, *sum;
        int status;
        const char* message;
    } refused[] = {
        {"0", "2", "50", kComputeSumRefused, "The power must be a whole number from 1 to 2147483647"},
        {"2", "0", "50", kComputeSumRefused, "The number of terms must be a whole number from 1 to 255"},
        {"2", "2", "50abc", kComputeSumRefused, "The sum must be a whole number below 2^128 (digits only)"},
        {"2", "2", "340282366920938463463374607431768211456", kComputeSumRefused,
         "The sum must be a whole number below 2^128 (digits only)"},
    };
    const char* refusal = nullptr;
    for (const Case& c : refused) {
        EXPECT_EQ(RunComputeSum(c.power, c.terms, c.sum, &refusal), c.status) << c.sum;
        EXPECT_STREQ(refusal, c.message);
        EXPECT_EQ(SumVerifyRunning.load(), 0);
    }
    ComputeRunning.store(1);
    EXPECT_EQ(RunComputeSum("2", "2", "50", &refusal), kComputeSumBusy);
    EXPECT_STREQ(refusal, "A computation or a sum verification is already running");
    ComputeRunning.store(0);
    EXPECT_TRUE(ResultLines(folder).empty());  // nothing ran
    EXPECT_EQ(pane.Text(), "");                // refusals are the caller's to show

    ComputeError = 0;
    ASSERT_EQ(RunComputeSum("3", "2", "1729", &refusal), kComputeSumStarted);
    EXPECT_EQ(refusal, nullptr);
    WaitForSumVerification();
    EXPECT_TRUE(LastSumVerified());
    EXPECT_EQ(SumVerifyRunning.load(), 0);
    EXPECT_EQ(TimerRunning.load(), 0);
    Lines expected = {"1729=12+1", "1729=10+9", "Found 2 sums of 1729 with 2 terms", "(3,2,2) 12+1=10+9"};
    EXPECT_EQ(ResultLines(folder), expected);
}

TEST(SumVerify, AgreesWithThePlainEnumeration) {
    const __uint128_t two64 = __uint128_t{1} << 64;
    // A line for each kind of case.
    // clang-format off
    struct Case {
        uint32_t k, n;
        __uint128_t s;
    } cases[] = {
        // k = 1: every split is a representation, so the slots fill and overflow.
        {1, 1, 7}, {1, 2, 30}, {1, 3, 12}, {1, 4, 9},
        // Squares: several representations, the level that completes early, more than ten ways.
        {2, 1, 49}, {2, 2, 50}, {2, 3, 50}, {2, 2, 325}, {2, 3, 325}, {2, 4, 100}, {2, 2, 1105},
        {2, 2, 5525}, {2, 3, 5525}, {2, 2, 27625}, {2, 4, 27625}, {2, 3, 1221025}, {2, 2, 1026882025},
        // Cubes: taxicab values, a single cube, and sums with three and four terms.
        {3, 1, 64}, {3, 2, 64}, {3, 3, 64}, {3, 2, 1729}, {3, 3, 1729}, {3, 4, 1729}, {3, 2, 87539319},
        {3, 2, 6963472309248}, {3, 3, 4104}, {3, 4, 4104}, {3, 2, 1729 * PowerOf(220000, 3)},
        // Fourth and fifth powers, with terms that agree for other exponents too.
        {4, 2, 635318657}, {4, 3, 635318657}, {4, 3, 16 * __uint128_t{635318657}}, {4, 4, 300}, {4, 2, 2},
        {5, 1, PowerOf(7, 5)}, {5, 3, 1'000'000'000'000'000},
        {5, 4, PowerOf(30, 5) + PowerOf(20, 5) + PowerOf(10, 5) + PowerOf(5, 5)}, {5, 3, 1 + 32 + 243},
        // Around 2^64: the last values of the narrow path and the first of the wide one.
        {4, 2, two64 - 1}, {4, 2, PowerOf(65535, 4) + PowerOf(1000, 4)}, {4, 1, two64}, {4, 2, two64},
        {4, 2, two64 + 81}, {5, 2, PowerOf(9000, 5) + PowerOf(4000, 5)}, {6, 3, two64 * 5 + 12345},
        {3, 2, 1729 * PowerOf(230000, 3)}, {5, 2, 2 * PowerOf(8000, 5)},
        // Long levels of two terms, which look only at the classes of terms whose rest can be a power.
        {3, 2, 87539319 * PowerOf(23, 3)}, {3, 2, 1000000000000}, {4, 2, 635318657 * PowerOf(40, 4)},
        {2, 2, uint64_t{1026882025} * 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + "," + std::to_string(c.n) + " " + Decimal(c.s));
        PlainVerification plain{c.k, c.n, c.s, {}, {}, {}, {}};
        EXPECT_EQ(Verify(c.k, c.n, c.s), plain.Run());
        EXPECT_EQ(ComputeError, 0);
    }
}
