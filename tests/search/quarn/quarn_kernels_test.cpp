// The Quarn kernels against the plain reference enumeration, the properties every candidate must
// have, the known relation of fifth powers, and the check point and guard of every kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "core/run_state.h"
#include "search/quarn/quarn_kernels.h"
#include "search/quarn/quarn_tables.h"
#include "tests/search/quarn/quarn_reference.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/pane/output_pane.h"

namespace {

constexpr int32_t kSmallN = 2000;
constexpr int32_t kTinyN = 1000;  // when every class member is written

struct KernelRun {
    TempWorkFolder folder;
    ~KernelRun() {
        ReleaseQuarnTables();
        SetQuarnTestLimits(0, 0);
        ControlFlags.store(0);
    }
};

// The candidate lines the kernel prints, signature cut off.
std::vector<std::string> Candidates(const PaneCapture& pane) {
    std::vector<std::string> lines;
    for (const std::string& line : pane.Lines()) {
        if (line.rfind("Quarn", 0) != 0) continue;
        size_t signature = line.find(" S3:");
        lines.push_back(line.substr(0, signature));
    }
    return lines;
}

std::vector<std::string> RunKernel(int type, int32_t n) {
    PaneCapture pane;
    QuarnKernels[type](n);
    return Candidates(pane);
}

// Makes every residue pass the final test, so that every member of a pass's class of k is written.
void AcceptEveryResidue() { std::memset(QuarnFifthFlags, 1, sizeof QuarnFifthFlags); }

struct Line {
    int type;
    int64_t t[4];
    int sign[4];
};

Line Parse(const std::string& text) {
    Line line{};
    std::istringstream in(text.substr(5));
    char colon;
    in >> line.type >> colon;
    line.sign[0] = 1;
    for (int term = 0; term < 4; ++term) {
        std::string power, sign;
        in >> line.t[term] >> power;
        EXPECT_EQ(power, "^5") << text;
        if (term < 3) {
            in >> sign;
            line.sign[term + 1] = sign == "+" ? 1 : -1;
        }
    }
    return line;
}

Int128 SignedSum(const Line& line) {
    Int128 sum = 0;
    for (int term = 0; term < 4; ++term) sum += line.sign[term] * Fifth(line.t[term]);
    return sum;
}

// Which pass wrote the line: by the sign of k, or for types 13, 16 and 19 (equal signs) by the class of
// k of the second pass, which fixes k modulo 1024.
int PassOf(const Line& line) {
    int signs[3];
    if (!ReferencePassSigns(line.type, 2, signs)) return 1;
    if (signs[2] != line.sign[3]) return 1;
    int first[3];
    ReferencePassSigns(line.type, 1, first);
    if (first[2] != signs[2]) return 2;
    const int64_t j = line.t[2], k = line.t[3];
    const int64_t q = line.type == 13 ? 1024 - j % 1024 : j % 1024;
    return k % 1024 == q ? 2 : 1;
}

// What every candidate of a type must satisfy: the exact signed sum is a fifth-power residue modulo the
// primes its pass tested, and divisible by 3125 (classes A and B) or by 32 (types 12 to 20).
void ExpectTrueCandidate(const std::string& text, int primeLimit) {
    Line line = Parse(text);
    Int128 sum = SignedSum(line);
    if (line.type >= 12 && line.type <= 20) {
        EXPECT_EQ(Mod(sum, 32), 0) << text;
        EXPECT_EQ(line.t[3] % 5, 0) << text;
    } else {
        EXPECT_EQ(Mod(sum, 3125), 0) << text;
    }
    std::vector<int64_t> primes = ReferencePrimes(line.type, PassOf(line));
    if (primeLimit > 0) primes.resize(static_cast<size_t>(primeLimit));
    for (int64_t p : primes) EXPECT_TRUE(IsFifthPowerResidue(Mod(sum, p), p)) << text << " mod " << p;
}

// The first values of n at or above `from` that the type accepts.
std::vector<int32_t> ValuesOf(int type, int32_t from, int count) {
    std::vector<int32_t> values;
    for (int32_t n = from; static_cast<int>(values.size()) < count; ++n)
        if (ReferenceGuard(type, n)) values.push_back(n);
    return values;
}

class QuarnKernelTypes : public testing::TestWithParam<int> {};

// Every type, on small tables with a short final list so that candidates are plentiful: the kernel's
// lines are exactly the reference's, in the same order, and each is a true candidate.
TEST_P(QuarnKernelTypes, WritesExactlyTheReferenceCandidatesInOrder) {
    KernelRun run;
    const int type = GetParam();
    size_t total = 0;
    // One prime leaves the kernel's paired test of the two largest primes with its first half only.
    for (int primeLimit : {1, 2}) {
        SetQuarnTestLimits(kSmallN, primeLimit);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(type)));
        for (int32_t n : ValuesOf(type, 1500, 2)) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", " << primeLimit << " primes");
            std::vector<std::string> expected = ReferenceCandidates(type, n, kSmallN, primeLimit);
            std::vector<std::string> actual = RunKernel(type, n);
            ASSERT_EQ(actual, expected);
            for (const std::string& line : actual) ExpectTrueCandidate(line, primeLimit);
            total += actual.size();
        }
    }
    EXPECT_GT(total, 0u) << "the comparison must not be empty";
    EXPECT_EQ(candidateCount, static_cast<int32_t>(total));
}

// With every residue accepted the lines are the classes of k themselves: bounds, exclusions and first
// members of every pass, compared with the reference for one value.
TEST_P(QuarnKernelTypes, ListsEveryMemberOfTheClassesOfKLikeTheReference) {
    KernelRun run;
    const int type = GetParam();
    SetQuarnTestLimits(kTinyN, 0);
    ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(type)));
    AcceptEveryResidue();
    int32_t n = ValuesOf(type, 700, 1)[0];
    std::vector<std::string> lines = RunKernel(type, n);
    EXPECT_FALSE(lines.empty());
    ASSERT_EQ(lines, ReferenceCandidates(type, n, kTinyN, -1));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, QuarnKernelTypes, testing::Range(0, kQuarnTypeCount));

// 27^5 + 84^5 + 110^5 + 133^5 = 144^5, seen by types 2 and 23 as 133^5 + 27^5 + 84^5 − 144^5 = −110^5,
// on the full tables with every prime.
TEST(QuarnKernels, FindTheKnownRelationOnFullTables) {
    KernelRun run;
    for (int type : {2, 23}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(type)));
        std::vector<std::string> lines = RunKernel(type, 133);
        char expected[96];
        std::snprintf(expected, sizeof expected, "Quarn%d: %8d^5 + %8d^5 + %8d^5 - %8d^5", type, 133, 27, 84,
                      144);
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
        for (const std::string& line : lines) ExpectTrueCandidate(line, 0);
    }
}

// Edge cases of the classes of k, with every residue accepted so that each member is written.
TEST(QuarnKernels, FirstMembersOfClassesAAndB) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    struct Case {
        int type;
        bool classB;
    };
    for (Case c : {Case{21, false}, Case{24, false}, Case{7, true}, Case{26, true}}) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(c.type)));
        AcceptEveryResidue();
        int32_t n = ValuesOf(c.type, 1500, 1)[0];
        std::vector<std::string> lines = RunKernel(c.type, n);
        int oddRoots = 0;
        int64_t lastI = -1, lastJ = -1, lastSign = 0;
        for (const std::string& text : lines) {
            Line line = Parse(text);
            if (line.t[1] == lastI && line.t[2] == lastJ && line.sign[3] == lastSign) continue;  // not first
            lastI = line.t[1], lastJ = line.t[2], lastSign = line.sign[3];
            // r: the root in [0, 625) of the pass's class, found by trying every residue.
            Int128 three =
                Fifth(line.t[0]) + line.sign[1] * Fifth(line.t[1]) + line.sign[2] * Fifth(line.t[2]);
            int64_t r = 0;
            while (Mod(three + line.sign[3] * Fifth(r), 3125) != 0) ++r;
            ASSERT_LT(r, 625);
            const int64_t k = line.t[3];
            if (c.classB) {
                EXPECT_EQ(k % 625, r) << text;
                EXPECT_LT(k, 20000) << text;
                int64_t sum =
                    line.t[0] + line.sign[1] * line.t[1] + line.sign[2] * line.t[2] + line.sign[3] * k;
                EXPECT_EQ(((sum % 32) + 32) % 32, 0) << text;
            } else {
                EXPECT_EQ(k, r % 2 ? r + 625 : r) << text;
                oddRoots += r % 2;
            }
        }
        EXPECT_FALSE(lines.empty());
        if (!c.classB) {
            EXPECT_GT(oddRoots, 0);
        }
    }
}

TEST(QuarnKernels, Type12WithJEqualToOneStartsKAt95) {
    KernelRun run;
    SetQuarnTestLimits(600, 0);
    ASSERT_TRUE(BuildQuarnTables(12));
    AcceptEveryResidue();
    bool seen = false;
    for (int32_t n : ValuesOf(12, 400, 2)) {
        for (const std::string& text : RunKernel(12, n)) {
            Line line = Parse(text);
            if (line.t[2] != 1) continue;
            // The first line of each (i, 1) has k = 95; the next ones follow every 160.
            EXPECT_EQ((line.t[3] - 95) % 160, 0) << text;
            EXPECT_GE(line.t[3], 95) << text;
            if (line.t[3] == 95) seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// In the real search j never lies in its own class of k (n^5 ± i^5 is divisible by 25 there), so the
// root table is forced to r = 2: the class becomes 2, 1252, … and j = 1252 is a member. A pass bounded
// by k ≤ j (type 24) writes k = j, one bounded by k < j (type 11) does not.
TEST(QuarnKernels, BoundKUpToJIncludesJAndKBelowJExcludesIt) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    struct Case {
        int type;
        std::vector<int64_t> ks;
    };
    for (const Case& c : {Case{24, {2, 1252}}, Case{11, {2}}}) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(c.type)));
        AcceptEveryResidue();
        for (int s = 0; s < 3 * 3125; ++s) QuarnFifthRoot[s] = 2;
        int triples = 0;
        for (int32_t n : ValuesOf(c.type, 1500, 4)) {
            std::map<int64_t, std::vector<int64_t>> ksByI;
            for (const std::string& text : RunKernel(c.type, n)) {
                Line line = Parse(text);
                if (line.t[2] == 1252) ksByI[line.t[1]].push_back(line.t[3]);
            }
            for (const auto& [i, ks] : ksByI) EXPECT_EQ(ks, c.ks) << "n " << n << " i " << i;
            triples += static_cast<int>(ksByI.size());
        }
        EXPECT_GT(triples, 0);
    }
}

// The second pass of types 16 and 19 tests the 13 primes from 251 down: with the sets of 311, 281 and
// 271 emptied only that pass still writes lines; with the set of 251 emptied neither does.
TEST(QuarnKernels, SecondPassOfTypes16And19TestsThirteenPrimes) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    for (int type : {16, 19}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(type)));
        AcceptEveryResidue();
        for (int slot : {2, 3, 4}) std::memset(QuarnFifthFlags[slot], 0, sizeof QuarnFifthFlags[slot]);
        int32_t n = ValuesOf(type, 1500, 1)[0];
        std::vector<std::string> lines = RunKernel(type, n);
        ASSERT_FALSE(lines.empty());
        for (const std::string& text : lines) EXPECT_EQ(PassOf(Parse(text)), 2) << text;
        std::memset(QuarnFifthFlags[5], 0, sizeof QuarnFifthFlags[5]);
        EXPECT_TRUE(RunKernel(type, n).empty());
    }
}

// A value of the wrong parity or a multiple of 5 returns at once: no progress line (the display bit
// stays raised) and no candidate.
TEST(QuarnKernels, WrongValuesReturnAtOnce) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    struct Case {
        int type;
        int32_t n;
    };
    for (Case c :
         {Case{0, 1501}, Case{0, 1510}, Case{2, 1502}, Case{12, 1502}, Case{14, 1504}, Case{24, 1505}}) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.n);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(c.type)));
        AcceptEveryResidue();
        ControlFlags.store(DisplayRequested);
        PaneCapture pane;
        QuarnKernels[c.type](c.n);
        EXPECT_TRUE(pane.Lines().empty());
        EXPECT_EQ(ControlFlags.load(), uint32_t{DisplayRequested});
    }
}

// The check point of surviving triples: a display request prints one progress line in overwrite mode
// and clears only its own bit; a stop request returns before any k is tried.
TEST(QuarnKernels, DisplayRequestPrintsOneProgressLineAndStopReturns) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    struct Case {
        int type;
        char sign;
    };
    for (Case c : {Case{0, '+'}, Case{1, '-'}, Case{24, '+'}}) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(BuildQuarnTables(static_cast<uint32_t>(c.type)));
        AcceptEveryResidue();
        int32_t n = ValuesOf(c.type, 1500, 1)[0];
        ControlFlags.store(DisplayRequested | SaveRequested);
        PaneCapture pane;
        QuarnKernels[c.type](n);
        EXPECT_EQ(ControlFlags.load(), uint32_t{SaveRequested});
        std::vector<std::string> lines = pane.Lines();
        ASSERT_GE(lines.size(), 2u);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%d+", n);
        EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.sign, std::strlen(prefix)), std::string::npos) << lines[0];
        EXPECT_EQ(lines.size() - Candidates(pane).size(), 1u) << "one progress line";

        ControlFlags.store(StopRequested | DisplayRequested);
        pane.Clear();
        candidateCount = 0;
        QuarnKernels[c.type](n);
        EXPECT_TRUE(Candidates(pane).empty());
        EXPECT_EQ(pane.Lines().size(), 1u);
        EXPECT_EQ(candidateCount, 0);
        EXPECT_EQ(ControlFlags.load(), uint32_t{StopRequested});
        ControlFlags.store(0);
    }
}

// The kernels run only on the tables of their own type.
TEST(QuarnKernels, NeedTheTablesOfTheirType) {
    KernelRun run;
    SetQuarnTestLimits(kSmallN, 0);
    ASSERT_TRUE(BuildQuarnTables(12));
    AcceptEveryResidue();
    ControlFlags.store(DisplayRequested);
    PaneCapture pane;
    QuarnKernels[24](ValuesOf(24, 1500, 1)[0]);
    QuarnKernels[12](kSmallN + 4);  // beyond the tables
    ReleaseQuarnTables();
    QuarnKernels[12](ValuesOf(12, 1500, 1)[0]);
    EXPECT_TRUE(pane.Lines().empty());
}

}  // namespace
