// The routines of the Velto engine, type by type: every representation of a sum is found, whole
// values agree with a brute force and verify with 128-bit arithmetic, a stop at each level that
// serves control requests resumes to the uninterrupted result, and each statistics line has the
// fields of its type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/velto/velto_members.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"
#include "tests/search/velto/velto_test_util.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Terms = std::vector<int32_t>;

constexpr int kEngineTypes[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22};

std::vector<Terms>* found = nullptr;
void Collect(const int32_t* terms, int count) { found->push_back(Terms(terms, terms + count)); }

// Every non-increasing tuple of `count` terms in [1, ceiling], none in `excluded`, whose k-th
// powers sum to `sum`: plain recursion on exact 128-bit values, bounded only by size.
void Representations(__uint128_t sum, int count, int32_t ceiling, int k, const std::set<int32_t>& excluded,
                     Terms* current, std::set<Terms>* out) {
    if (count == 0) {
        if (sum == 0) out->insert(*current);
        return;
    }
    for (int32_t y = ceiling; y >= 1; --y) {
        const __uint128_t p = Power128(y, k);
        if (p > sum) continue;
        if (p * count < sum) break;
        if (excluded.count(y)) continue;
        current->push_back(y);
        Representations(sum - p, count - 1, y, k, excluded, current, out);
        current->pop_back();
    }
}

Terms SortedRight(Terms t, int m) {
    std::sort(t.begin() + m, t.end(), std::greater<int32_t>());
    return t;
}

struct RightCase {
    int type;
    int top;  // right terms drawn from [1, top]
    int trials;
};

// Sums of n right terms built to pass through every path of the engine: terms all multiples of a
// flag prime but a few, so that counts of 0 divide the remainder and counts of 1 use the buckets.
TEST(VeltoMembers, EveryRepresentationOfASumIsFound) {
    const RightCase cases[] = {
        {0, 40, 150}, {3, 40, 200}, {6, 36, 200}, {1, 16, 100}, {7, 16, 120}, {4, 18, 120}, {8, 18, 150},
        {5, 18, 150}, {9, 12, 40},  {15, 12, 50}, {11, 12, 50}, {16, 12, 60}, {21, 13, 80}, {12, 12, 60},
        {17, 12, 70}, {22, 13, 80}, {13, 12, 70}, {18, 13, 80}, {14, 12, 70}, {19, 13, 80},
    };
    for (const RightCase& c : cases)
        for (uint32_t memory : {0u, 1u}) {
            TempWorkFolder folder;
            const VeltoMember& member = *VeltoMemberOf(c.type);
            if (memory != 0 && !member.pairTable) continue;
            const int k = member.k, n = member.n;
            ComputeError = 0;
            // With a table of sums, every remainder of two terms lies below its bound and is looked up.
            WorkItem item = VeltoItem(uint32_t(c.type), 1, uint32_t(c.top) + 1, memory);
            InitVeltoTables(&item);
            ASSERT_EQ(ComputeError, 0) << c.type;
            const int32_t reach = VeltoTables.h - 1;
            const int32_t left[5] = {100000, 99999, 99998, 99997, 99996};  // never a right term
            const std::vector<int> primes = k == 6   ? std::vector<int>{2, 3, 7}
                                            : k == 8 ? std::vector<int>{2, 5}
                                                     : std::vector<int>{2, 11};
            const unsigned seed = 1000u + unsigned(c.type) + 100u * memory;
            std::mt19937 random(seed);
            std::vector<Terms> lines;
            found = &lines;
            VeltoSolutionHook = Collect;
            for (int trial = 0; trial < c.trials; ++trial) {
                // A factor g shared by all terms but `free` of them (g = 1: no structure).
                int g = trial % 3 == 0 ? 1 : primes[random() % primes.size()];
                if (g * 2 > c.top) g = 1;
                const int free = int(random() % 3);
                Terms right;
                __uint128_t sum = 0;
                for (int i = 0; i < n; ++i) {
                    int32_t v = i < free || g == 1 ? int32_t(1 + random() % c.top)
                                                   : int32_t(g * (1 + random() % (c.top / g)));
                    right.push_back(v);
                    sum += Power128(v, k);
                }
                std::set<Terms> expected;
                Terms current;
                Representations(sum, n, reach, k, {}, &current, &expected);
                lines.clear();
                VeltoSearchRightForTesting(c.type, Words(sum, member.words).data(), 0, left);
                ASSERT_EQ(ComputeError, 0) << c.type;
                std::set<Terms> reported;
                for (const Terms& t : lines) {
                    Terms r = SortedRight(t, member.m);
                    reported.insert(Terms(r.begin() + member.m, r.end()));
                }
                std::sort(right.begin(), right.end(), std::greater<int32_t>());
                ASSERT_TRUE(expected.count(right)) << c.type;
            // Right terms are met in one canonical order, so each representation is one line.
            ASSERT_EQ(lines.size(), reported.size()) << "duplicates for type " << c.type;
                ASSERT_EQ(reported, expected)
                    << "type " << c.type << " seed " << seed << " trial " << trial << " memory " << memory;
            }
            VeltoSolutionHook = nullptr;
            ReleaseVeltoTables();
        }
}

// The left tuples the routine searches: non-increasing, with the member's filters on x1 and, in
// powers 6 and 8, on the parity (and in power 6 the divisibility by 3 and 7) of the left terms.
void LeftTuples(const VeltoMember& member, int32_t x1, std::vector<Terms>* out) {
    auto flags = [&](int32_t x) {
        if (member.k == 6)
            return uint32_t(x & 1) | (uint32_t(x % 3 != 0) << 8) | (uint32_t(x % 7 != 0) << 16);
        if (member.k == 8) return uint32_t(x & 1) | (uint32_t(x % 5 != 0) << 8);
        return uint32_t(x % 11 != 0) | (uint32_t(x & 1) << 8);
    };
    if ((flags(x1) & member.x1Flags) != member.x1Flags) return;
    Terms t = {x1};
    std::function<void()> walk = [&] {
        if (int(t.size()) == member.m) {
            int odd = 0, three = 0, seven = 0;
            for (int32_t v : t) {
                odd += v & 1;
                three += v % 3 != 0;
                seven += v % 7 != 0;
            }
            if (member.m == 2 && member.k != 10 &&
                (odd == 0 || (member.k == 6 && (three == 0 || seven == 0))))
                return;
            if (member.m == 3 && member.k == 8 && odd == 0) return;
            out->push_back(t);
            return;
        }
        for (int32_t x = 1; x <= t.back(); ++x) {
            t.push_back(x);
            walk();
            t.pop_back();
        }
    };
    walk();
}

// "(k,m,n) a+b-c-d..." as its terms; false when the line has another form.
bool ParseSolution(const std::string& line, int* k, int* m, int* n, Terms* terms) {
    if (std::sscanf(line.c_str(), "(%d,%d,%d) ", k, m, n) != 3) return false;
    size_t at = line.find(") ") + 2;
    std::string body = line.substr(at, line.find(' ', at) - at);
    terms->clear();
    std::string number;
    for (char ch : body + "+") {
        if (ch == '+' || ch == '-') {
            if (number.empty()) return false;
            terms->push_back(std::stoi(number));
            number.clear();
        } else {
            number += ch;
        }
    }
    return int(terms->size()) == *m + *n;
}

struct ValueCase {
    int type;
    uint32_t end;  // values 1 ... end - 1
};
// Ranges small enough for the brute force; the sums test above reaches the last levels.
const ValueCase kValueCases[] = {
    {0, 70},  {3, 70},  {6, 44},  {1, 28},  {7, 28},  {4, 22},  {8, 24},  {5, 17},  {9, 20},  {15, 20},
    {11, 17}, {16, 17}, {21, 17}, {12, 14}, {17, 14}, {22, 15}, {13, 13}, {18, 13}, {14, 12}, {19, 12},
};

TEST(VeltoMembers, WholeValuesMatchBruteForceAndVerify) {
    for (const ValueCase& c : kValueCases) {
        const VeltoMember& member = *VeltoMemberOf(c.type);
        std::set<Terms> reported[2];
        for (uint32_t memory : {0u, 1u}) {
            if (memory != 0 && !member.pairTable) continue;
            TempWorkFolder folder;
            ComputeError = 0;
            WorkItem item = VeltoItem(uint32_t(c.type), 1, c.end, memory);
            InitVeltoTables(&item);
            ASSERT_EQ(ComputeError, 0) << c.type;
            VeltoCurrentType = c.type;
            std::vector<Terms> lines;
            found = &lines;
            VeltoSolutionHook = Collect;
            uint64_t outermost = 0;
            for (uint32_t x1 = 1; x1 < c.end; ++x1) {
                VeltoCurrentValue = int32_t(x1);
                VeltoResumeFlag = false;
                std::fill(std::begin(VeltoCounters), std::end(VeltoCounters), 0u);
                VeltoRoutines[c.type]();
                ASSERT_EQ(ComputeError, 0) << c.type;
                outermost += VeltoCounters[0];
            }
            VeltoSolutionHook = nullptr;
            EXPECT_GT(outermost, 0u) << "type " << c.type << " never reached its first level";
            for (const Terms& t : lines) reported[memory].insert(SortedRight(t, member.m));

            // Each line of the results file is an exact identity.
            std::istringstream results(folder.Read("SOLUTION.TXT"));
            std::string line;
            size_t verified = 0;
            while (std::getline(results, line)) {
                int k, m, n;
                Terms t;
                ASSERT_TRUE(ParseSolution(line, &k, &m, &n, &t)) << line;
                EXPECT_EQ(k, member.k);
                __uint128_t lhs = 0, rhs = 0;
                for (int i = 0; i < m; ++i) lhs += Power128(t[i], k);
                for (int i = m; i < m + n; ++i) rhs += Power128(t[i], k);
                EXPECT_TRUE(lhs == rhs) << line;
                ++verified;
            }
            EXPECT_EQ(verified, lines.size());

            if (memory == 0) {
                std::set<Terms> expected;
                for (uint32_t x1 = 1; x1 < c.end; ++x1) {
                    std::vector<Terms> lefts;
                    LeftTuples(member, int32_t(x1), &lefts);
                    for (const Terms& l : lefts) {
                        __uint128_t sum = 0;
                        for (int32_t v : l) sum += Power128(v, member.k);
                        const int32_t ceiling = member.m == 1 ? int32_t(x1) - 1 : VeltoTables.h - 1;
                        std::set<Terms> right;
                        Terms current;
                        Representations(sum, member.n, ceiling, member.k,
                                        std::set<int32_t>(l.begin(), l.end()), &current, &right);
                        for (const Terms& r : right) {
                            Terms all = l;
                            all.insert(all.end(), r.begin(), r.end());
                            expected.insert(all);
                        }
                    }
                }
                EXPECT_EQ(reported[0], expected) << "type " << c.type;
            }
            ReleaseVeltoTables();
        }
        if (member.pairTable) {
            EXPECT_EQ(reported[0], reported[1]) << "type " << c.type << " with a table of sums";
        }
    }
}

}  // namespace

namespace {

// Known identities, through the queue and the driver: 1141^6 as seven sixth powers (x1 a multiple
// of 7, all seven right terms prime to 7) and 235^8 as ten eighth powers, with and without a table.
TEST(VeltoMembers, KnownIdentitiesAreFoundThroughTheDriver) {
    struct Case {
        const char* line;
        const char* solution;
        const char* done;
    };
    const Case cases[] = {
        {"VELTO=0,1141,1142,0",
         "(6,1,7) 1141-74-1077-894-702-474-402-234 S3:", "Velto0 1141 done in 0 seconds (1 solutions)"},
        {"VELTO=0,1141,1142,2",
         "(6,1,7) 1141-74-1077-894-702-474-402-234 S3:", "Velto0 1141 done in 0 seconds (1 solutions)"},
        {"VELTO=1,235,236,1", "(8,1,10) 235-171-226-184-152-142-66-58-34-6-16 S3:", "Velto1 235 done in"},
    };
    for (const Case& c : cases) {
        TempWorkFolder folder;
        while (GetQueueCount() > 0) RemoveWorkItem(0);
        ControlFlags.store(0);
        ASSERT_TRUE(QueueWorkLine(c.line));
        WorkItem item;
        ASSERT_EQ(ParseWorkItem(0, &item), uint32_t(Velto));
        VeltoSearch(&item);
        std::string results = folder.Read("SOLUTION.TXT");
        EXPECT_NE(results.find(c.solution), std::string::npos) << c.line << "\n" << results;
        EXPECT_NE(results.find(c.done), std::string::npos) << c.line << "\n" << results;
        EXPECT_EQ(GetQueueCount(), 0);
    }
}

}  // namespace

namespace {

// Every entry to a counting level, as (level, fixed terms...), and a stop raised at one of them.
struct Recorder {
    std::set<Terms>* nodes = nullptr;
    std::map<int, int> visits;  // by level
    int stopLevel = 0, stopVisit = 0;
    Terms stoppedAt;
} recorder;

void Record(int level, const int32_t* terms, int count) {
    Terms node = {level};
    node.insert(node.end(), terms, terms + count);
    recorder.nodes->insert(node);
    if (++recorder.visits[level] == recorder.stopVisit && level == recorder.stopLevel) {
        recorder.stoppedAt.assign(terms, terms + count);
        RaiseControlBits(StopRequested);
    }
}

std::vector<int32_t> CheckpointWords(const std::string& data) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
        out.push_back(int32_t(uint32_t(uint8_t(data[i])) | (uint32_t(uint8_t(data[i + 1])) << 8) |
                              (uint32_t(uint8_t(data[i + 2])) << 16) |
                              (uint32_t(uint8_t(data[i + 3])) << 24)));
    return out;
}

void RunLine(const std::string& line) {
    while (GetQueueCount() > 0) RemoveWorkItem(0);
    ASSERT_TRUE(QueueWorkLine(line.c_str()));
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t(Velto));
    VeltoSearch(&item);
}

// For each type, a value on which every level that serves control requests is entered at least
// twice. A stop at the middle entry of each such level writes a checkpoint of that level's terms;
// the next call resumes there, and the two calls together enter exactly the levels (with the same
// terms) that one uninterrupted call enters.
TEST(VeltoMembers, StopAndResumeAtEveryRequestLevelOfEveryType) {
    const std::pair<int, int32_t> cases[] = {
        {0, 1141}, {1, 27},  {3, 4135}, {4, 9},   {5, 5},   {6, 22},  {7, 27},  {8, 11},  {9, 12},  {11, 10},
        {12, 11},  {13, 11}, {14, 11},  {15, 11}, {16, 11}, {17, 11}, {18, 12}, {19, 11}, {21, 22}, {22, 11},
    };
    for (auto [type, value] : cases) {
        const VeltoMember& member = *VeltoMemberOf(type);
        const std::string line = "VELTO=" + std::to_string(type) + "," + std::to_string(value) + "," +
                                 std::to_string(value + 1) + ",0";
        const std::string name = "R" + std::to_string(type) + "-" + std::to_string(value);
        std::set<Terms> uninterrupted;
        std::map<int, int> visits;
        {
            TempWorkFolder folder;
            ControlFlags.store(0);
            recorder = Recorder{};
            recorder.nodes = &uninterrupted;
            VeltoLevelHook = Record;
            RunLine(line);
            visits = recorder.visits;
        }
        for (int fixed = VeltoFirstCountingFixed(member); fixed <= VeltoLastCountingFixed(member); ++fixed) {
            if (((member.progressFixed >> fixed) & 1) == 0) continue;
            const int level = fixed - VeltoFirstCountingFixed(member) + 1;
            ASSERT_GE(visits[level], 2) << "type " << type << " level " << level;
            TempWorkFolder folder;
            ControlFlags.store(0);
            std::set<Terms> resumed;
            recorder = Recorder{};
            recorder.nodes = &resumed;
            recorder.stopLevel = level;
            recorder.stopVisit = visits[level] / 2 + 1;
            RunLine(line);
            ASSERT_EQ(int(recorder.stoppedAt.size()), fixed) << "type " << type;
            std::vector<int32_t> expected = {0, type, 0, fixed};
            expected.insert(expected.end(), recorder.stoppedAt.begin(), recorder.stoppedAt.end());
            EXPECT_EQ(CheckpointWords(folder.Read(name)), expected) << "type " << type << " level " << level;
            EXPECT_EQ(GetQueueCount(), 1);

            ClearControlBits(StopRequested);
            recorder.stopLevel = 0;
            WorkItem item;
            ASSERT_EQ(ParseWorkItem(0, &item), uint32_t(Velto));
            VeltoSearch(&item);
            EXPECT_EQ(resumed, uninterrupted) << "type " << type << " level " << level;
            EXPECT_FALSE(folder.Exists(name));
            EXPECT_FALSE(folder.Exists(name + ".BAK"));
            EXPECT_EQ(GetQueueCount(), 0);
        }
        VeltoLevelHook = nullptr;
    }
}

// A checkpoint whose stored type is another one, or whose count is not that of a level serving
// requests, starts the value afresh: the statistics line is that of a fresh search.
TEST(VeltoMembers, CheckpointsOfAnotherTypeOrLevelAreNotResumed) {
    std::string fresh;
    {
        TempWorkFolder folder;
        PaneCapture pane;
        RunLine("VELTO=18,12,13,0");
        for (const std::string& l : pane.Lines())
            if (l.rfind("Velto18 on 12 (", 0) == 0) fresh = l;
    }
    ASSERT_FALSE(fresh.empty());
    auto words = [](std::vector<int32_t> w) {
        std::string out;
        for (int32_t v : w)
            for (int i = 0; i < 4; ++i) out.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return out;
    };
    const std::string files[] = {
        words({0, 17, 0, 7, 12, 9, 3, 1, 11, 10, 8}),  // type 17's file under type 18's name
        words({0, 18, 0, 6, 12, 9, 3, 1, 11, 10}),     // six terms: no level of type 18 serves requests there
    };
    for (const std::string& file : files) {
        TempWorkFolder folder;
        PaneCapture pane;
        folder.Write("R18-12", file);
        RunLine("VELTO=18,12,13,0");
        EXPECT_TRUE(pane.Contains(fresh)) << fresh;
        EXPECT_EQ(GetQueueCount(), 0);
    }
}

// The statistics line of every type has one field per counting level.
TEST(VeltoMembers, StatisticsLinesHaveTheFieldsOfTheirType) {
    for (int type = 0; type < kVeltoTypeCount; ++type) {
        TempWorkFolder folder;
        PaneCapture pane;
        ControlFlags.store(0);
        RunLine("VELTO=" + std::to_string(type) + ",9,10,0");
        std::string stats;
        const std::string prefix = "Velto" + std::to_string(type) + " on 9 (";
        for (const std::string& l : pane.Lines())
            if (l.rfind(prefix, 0) == 0) stats = l;
        ASSERT_FALSE(stats.empty()) << type;
        EXPECT_EQ(int(std::count(stats.begin(), stats.end(), ',')) + 1, int(kVeltoSignatures[type].levels))
            << stats;
    }
}

}  // namespace
