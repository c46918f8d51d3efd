#include "search/avl/avl_search.h"
#include "search/avl/pair_blocks.h"
#include "search/avl/sum_set.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "search/general/power_table.h"
#include "tests/search/avl/result_lines.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/pane/output_pane.h"

namespace {

using Lines = std::vector<std::string>;
using ValueSet = std::set<std::string>;

// Queues the line, runs it as the compute thread would, and returns the results file's lines.
Lines RunItem(const TempWorkFolder& folder, const char* line) {
    EXPECT_TRUE(QueueWorkLine(line));
    WorkItem item;
    EXPECT_EQ(ParseWorkItem(0, &item), uint32_t{Add});
    ComputeError = 0;
    EXPECT_EQ(AvlSearch(&item), 0);
    return ResultLines(folder);
}

// The values of the "(k,a,b) at V" lines.
ValueSet CoincidenceValues(const Lines& lines) {
    ValueSet values;
    for (const std::string& line : lines) {
        size_t at = line.find(") at ");
        if (line[0] == '(' && at != std::string::npos) values.insert(line.substr(at + 5));
    }
    return values;
}

std::string Decimal(__uint128_t v) { return Value128Text(FromU128(v)); }

__uint128_t Pow(uint32_t i, uint32_t k) {
    __uint128_t p = 1;
    for (uint32_t j = 0; j < k; ++j) p *= i;
    return p;
}

// Every value in [start^k, end^k) with two or more representations as a sum of 1 … terms k-th powers
// of positive integers; with `primes`, only representations in which each prime leaves some term.
ValueSet BruteForce(uint32_t k, uint32_t start, uint32_t end, uint32_t terms,
                    std::vector<uint32_t> primes = {}) {
    std::map<__uint128_t, int> count;
    const __uint128_t lo = Pow(start, k), hi = Pow(end, k);
    std::vector<uint32_t> chosen;
    auto walk = [&](auto&& self, uint32_t largest, __uint128_t sum) -> void {
        for (uint32_t y = 1; y <= largest; ++y) {
            __uint128_t s = sum + Pow(y, k);
            if (s >= hi) break;
            chosen.push_back(y);
            bool kept = true;
            for (uint32_t p : primes) {
                bool some = false;
                for (uint32_t t : chosen) some = some || t % p != 0;
                kept = kept && some;
            }
            if (s >= lo && kept) ++count[s];
            if (chosen.size() < terms) self(self, y, s);
            chosen.pop_back();
        }
    };
    walk(walk, end, 0);
    ValueSet values;
    for (const auto& [v, n] : count)
        if (n >= 2) values.insert(Decimal(v));
    return values;
}

int Count(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
}

// The run's text with the timings, and the signatures that cover them, masked: they may differ
// between two runs.
std::string WithoutTimings(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t digits = i;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        if (digits > i && text.compare(digits, 8, " seconds") == 0) {
            out += "#";
            i = digits;
        } else if (text.compare(i, 3, "S3:") == 0 && i + 11 <= text.size()) {
            out += "S3:#";
            i += 11;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The results file and the pane of one run of `line` with every coincidence reported and the
// counters shown.
std::string RunText(const char* line, uint32_t pool) {
    TempWorkFolder folder;
    PaneCapture pane;
    SetSettingInt("ForceAVL", 1);
    SetSettingInt("Verbose", 1);
    SetAvlPoolNodes(pool);
    Lines lines = RunItem(folder, line);
    SetAvlPoolNodes(0);
    EXPECT_EQ(ComputeError, 0);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return WithoutTimings(text + "--- pane\n" + pane.Text());
}

}  // namespace

TEST(AvlSearch, TaxicabNumbersWithTheirVerification) {
    TempWorkFolder folder;
    PaneCapture pane;
    Lines lines = RunItem(folder, "ADD=3,1,20,2,1");
    Lines expected = {"(3,2,2) at 1729", "1729=12+1", "1729=10+9", "Found 2 sums of 1729 with 2 terms",
                      "(3,2,2) 12+1=10+9"};
    auto at = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(Lines(at, at + 5), expected);
    EXPECT_EQ(CoincidenceValues(lines), (ValueSet{"1729", "4104"}));
    EXPECT_EQ(Count(lines, "(3,2) "), 19);  // one done line per top value 1 … 19
    EXPECT_EQ(GetQueueCount(), 0);
    EXPECT_FALSE(pane.Contains("Using faster AVL"));
    EXPECT_TRUE(pane.Contains("Range: 1728-2197 (0 seconds on 12)"));
}

TEST(AvlSearch, PowerEqualToASumIsReportedWithOneTerm) {
    TempWorkFolder folder;
    // 6^3 = 3^3 + 4^3 + 5^3: the three-term sum is stored first, 6^3 arrives with x = 6.
    Lines lines = RunItem(folder, "ADD=3,6,7,3,1");
    EXPECT_EQ(Count(lines, "(3,3,1) at 216"), 1);
    EXPECT_EQ(Count(lines, "(3,3) 7 done in "), 1);
}

TEST(AvlSearch, FindsWhatABruteForceFinds) {
    struct Case {
        const char* line;
        uint32_t k, start, end, terms;
        std::vector<uint32_t> primes;  // the sieve of an even power
        uint32_t pool;                 // 0: the item's memory
    } cases[] = {
        {"ADD=3,1,40,3,1", 3, 1, 40, 3, {}, 0},
        {"ADD=5,1,25,4,1", 5, 1, 25, 4, {}, 0},
        {"ADD=2,1,60,2,1", 2, 1, 60, 2, {3, 2}, 0},
        {"ADD=4,1,30,3,1", 4, 1, 30, 3, {5, 2}, 0},
        // Pools so small that nearly every window overflows: nothing may be lost.
        {"ADD=3,1,40,3,1", 3, 1, 40, 3, {}, 3},
        {"ADD=3,1,40,3,1", 3, 1, 40, 3, {}, 1},
        {"ADD=2,1,60,2,1", 2, 1, 60, 2, {3, 2}, 2},
        {"ADD=5,1,25,4,1", 5, 1, 25, 4, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " pool " + std::to_string(c.pool));
        TempWorkFolder folder;
        PaneCapture pane;
        SetSettingInt("ForceAVL", 1);
        SetAvlPoolNodes(c.pool);
        Lines lines = RunItem(folder, c.line);
        SetAvlPoolNodes(0);
        EXPECT_EQ(CoincidenceValues(lines), BruteForce(c.k, c.start, c.end, c.terms, c.primes));
        EXPECT_EQ(ComputeError, 0);
        for (uint32_t top = c.start + 1; top <= c.end; ++top) {
            char done[48];
            std::snprintf(done, sizeof done, "(%u,%u) %u done in ", c.k, c.terms, top);
            EXPECT_EQ(Count(lines, done), 1) << done;
        }
        int passes = pane.Count("Range: ");
        if (c.pool != 0)
            EXPECT_GT(passes, 3 * static_cast<int>(c.end - c.start));
        else
            EXPECT_EQ(passes, static_cast<int>(c.end - c.start));
        EXPECT_EQ(pane.Contains("Using faster AVL"), !c.primes.empty());
    }
}

// The hash table keeps a pass's sums only while the pool could not fill, and hands them to the tree
// when it might: every line, eviction and deletion count must be what the tree alone gives. The pools
// run from "always overflowing" through "moves to the tree in mid-pass" to "never full".
TEST(AvlSearch, HashedSumsGiveWhatTheTreeGives) {
    struct Case {
        const char* line;
        uint32_t pool;
    } cases[] = {
        {"ADD=3,1,120,2,1", 0},    {"ADD=3,1,120,2,1", 40},  {"ADD=3,1,120,2,1", 7},
        {"ADD=3,1,60,3,1", 0},     {"ADD=3,1,60,3,1", 300},  {"ADD=3,1,60,3,1", 2},
        {"ADD=4,1,90,2,1", 0},     {"ADD=4,1,40,3,1", 25},   {"ADD=5,1,30,4,1", 0},
        {"ADD=5,1,30,4,1", 60},    {"ADD=2,1,30,3,1", 0},    {"ADD=2,1,30,3,1", 20},
        {"ADD=6,1,40,4,1", 0},     {"ADD=3,100,130,2,1", 9}, {"ADD=3,2000,2003,2,1", 0},
        {"ADD=12,1,30,2,1", 0},    {"ADD=25,1,12,3,1", 0},   {"ADD=3,1,120,2,1", 1},
        {"ADD=3,10,11,3,1", 2},  // a sum met again in a full pool: the tree evicts first
        // Windows wider than 2^64, which only the tree holds, in pools that overflow.
        {"ADD=12,1,60,3,1", 40},   {"ADD=8,440,446,3,1", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " pool " + std::to_string(c.pool));
        SetSumSetHashing(false);
        SetPairBlocks(false);
        const std::string tree = RunText(c.line, c.pool);
        SetPairBlocks(true);
        SetSumSetHashing(true);
        EXPECT_NE(tree.find("Range: "), std::string::npos);
        EXPECT_EQ(RunText(c.line, c.pool), tree);
    }
}

// Items of two terms take the coincidences of a top value whose window fits from a block of top
// values: the lines must be those of the top value's own passes, also where the blocks are cut short
// (a small pool, a top value with more sums than a block aims at, powers near 2^128, an even power's
// residue filter, windows wider than 2^64, a third representation).
TEST(AvlSearch, BlocksOfTopValuesGiveWhatThePassesGive) {
    struct Case {
        const char* line;
        uint32_t pool;
    } cases[] = {
        {"ADD=3,1,700,2,1", 0},     {"ADD=3,1,700,2,1", 2000}, {"ADD=3,300,420,2,1", 200},
        {"ADD=4,1,500,2,1", 0},     {"ADD=2,1,300,2,1", 0},     {"ADD=2,1,300,2,1", 150},
        {"ADD=5,1,200,2,1", 0},     {"ADD=12,1,80,2,1", 0},     {"ADD=25,20,34,2,1", 0},
        {"ADD=3,30000,30003,2,4", 0}, {"ADD=2,1,2,2,1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " pool " + std::to_string(c.pool));
        SetPairBlocks(false);
        const std::string passes = RunText(c.line, c.pool);
        SetPairBlocks(true);
        EXPECT_EQ(RunText(c.line, c.pool), passes);
        if (c.line == std::string("ADD=3,1,700,2,1")) {
            EXPECT_GT(PairBlockSums(), 0u);  // the blocks served it
        }
    }
}

TEST(AvlSearch, CoincidenceFilterTable) {
    struct Case {
        uint32_t k, a, b;
        bool reported;
    } cases[] = {
        {2, 1, 2, true},  {2, 2, 2, false}, {3, 2, 2, true},   {3, 3, 2, false}, {4, 1, 3, true},
        {4, 3, 2, false}, {5, 3, 2, true},  {5, 3, 3, false},  {6, 3, 3, true},  {6, 3, 4, false},
        {6, 2, 5, true},  {6, 5, 2, true},  {6, 4, 4, false},  {6, 2, 6, true},  {6, 3, 6, false},
        {7, 4, 4, true},  {7, 4, 5, false}, {8, 5, 5, true},   {8, 5, 6, false}, {9, 6, 6, true},
        {9, 6, 7, false}, {10, 7, 7, true}, {10, 7, 8, false}, {11, 9, 9, true}, {12, 200, 200, true},
    };
    for (bool force : {false, true}) {
        for (const Case& c : cases) {
            TempWorkFolder folder;
            SetSettingInt("ForceAVL", force ? 1 : 0);
            WorkItem item;
            item.kind = Add;
            item.power = c.k;
            item.start = 1;
            item.end = 3;
            item.terms = 255;
            item.memoryMB = 1;
            ASSERT_TRUE(AvlSetUp(&item));
            SumNode node = {};
            node.value = MakeValue128(2);
            CoincidenceFilter(&node, c.a, c.b);
            AvlTearDown();
            char head[48];
            std::snprintf(head, sizeof head, "(%u,%u,%u) at 2", c.k, c.a, c.b);
            EXPECT_EQ(Count(ResultLines(folder), head), force || c.reported ? 1 : 0) << head;
        }
    }
}

TEST(AvlSearch, AdjustWindowDoublesTheSpanThatFitted) {
    struct Case {
        __uint128_t low, high, top, nextLow, nextHigh;
    } cases[] = {
        {100, 130, 1000, 130, 190},
        {130, 190, 250, 190, 250},  // clipped at top
        {0, 1, 5, 1, 3},
        // Near 2^128 the bound is clipped instead of wrapping.
        {~__uint128_t{0} - 1000, ~__uint128_t{0} - 10, ~__uint128_t{0} - 5, ~__uint128_t{0} - 10,
         ~__uint128_t{0} - 5},
    };
    for (const Case& c : cases) {
        AvlSetWindow(FromU128(c.low), FromU128(c.high), FromU128(c.top));
        AdjustWindow();
        EXPECT_EQ(ToU128(AvlWindowLow()), c.nextLow);
        EXPECT_EQ(ToU128(AvlWindowHigh()), c.nextHigh);
    }
}

TEST(AvlSearch, OverflowingWindowsFinishOnlyWhenHighReachesTheTop) {
    TempWorkFolder folder;
    PaneCapture pane;
    SetAvlPoolNodes(4);
    Lines lines = RunItem(folder, "ADD=3,30,31,3,1");
    SetAvlPoolNodes(0);
    // Each pass starts past the last one's start and no further than its bound, and the done line
    // comes only after a pass that reached 31^3 = 29791.
    std::vector<std::string> ranges;
    for (const std::string& line : pane.Lines())
        if (line.rfind("Range: ", 0) == 0) ranges.push_back(line.substr(7, line.find(' ', 7) - 7));
    ASSERT_GT(ranges.size(), 2u);
    EXPECT_EQ(ranges.front(), "27000-29791");
    for (size_t i = 0; i < ranges.size(); ++i) {
        std::string low = ranges[i].substr(0, ranges[i].find('-'));
        std::string high = ranges[i].substr(ranges[i].find('-') + 1);
        if (i + 1 < ranges.size()) {
            std::string nextLow = ranges[i + 1].substr(0, ranges[i + 1].find('-'));
            EXPECT_GT(std::stoull(nextLow), std::stoull(low));
            EXPECT_LE(std::stoull(nextLow), std::stoull(high));
        }
    }
    EXPECT_EQ(ranges.back().substr(ranges.back().find('-') + 1), "29791");
    EXPECT_EQ(Count(lines, "(3,3) 31 done in "), 1);
    EXPECT_EQ(Count(lines, "(3,3) "), 1);
}

TEST(AvlSearch, DoneLinesAreSignedAndTheItemLeavesTheQueue) {
    TempWorkFolder folder;
    Lines lines = RunItem(folder, "ADD=3,10,13,2,1");
    int done = 0;
    for (const std::string& line : lines) {
        if (line.find(" done in ") == std::string::npos) continue;
        ++done;
        EXPECT_EQ(CheckSignature((line + "\n").c_str()), 0) << line;
    }
    EXPECT_EQ(done, 3);
    EXPECT_EQ(GetQueueCount(), 0);
    // The checkpoint describes the last value with the low bound of its last window.
    std::string data = folder.Read("A3-2");
    ASSERT_EQ(data.size(), 36u);
    auto word = [&](int at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
        return v;
    };
    EXPECT_EQ(word(0), 5u);
    EXPECT_EQ(word(4), 3u);
    EXPECT_EQ(word(8), 2u);
    EXPECT_EQ(word(12), 12u);
    EXPECT_EQ(word(20), 1728u);
    EXPECT_EQ(word(24), 0u);
}

// Top values of milliseconds hold their done lines and write them with the queue line once a
// second; a stop in mid-item must still leave every done line, in the results file and the outbox,
// of exactly the values the queue line has moved past, each once.
namespace {
std::atomic<int> doneLinesUntilStop{0};
void StopAfterDoneLines(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strstr(lines[i], " done in ") != nullptr && --doneLinesUntilStop == 0)
            RaiseControlBits(StopRequested);
}
const PaneListener kStopListener{StopAfterDoneLines, nullptr, nullptr};
}  // namespace

TEST(AvlSearch, StopWhileDoneLinesAreHeldLosesNone) {
    TempWorkFolder folder;
    SetSettingInt("DIALUP", 1);
    ASSERT_TRUE(QueueWorkLine("ADD=4,1,400,2,1"));
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Add});
    doneLinesUntilStop = 150;
    SetPaneListener(&kStopListener);
    ComputeError = 0;
    AvlSearch(&item);
    SetPaneListener(nullptr);
    ControlFlags.store(0);
    EXPECT_EQ(ComputeError, 0);
    // The stop came with the done line of value 150: the queue line restarts at 151.
    EXPECT_EQ(item.start, 151u);
    std::string queued;
    ASSERT_TRUE(GetQueueLine(0, &queued));
    EXPECT_NE(queued.find("ADD=4,151,400,2,1"), std::string::npos) << queued;
    std::vector<std::string> done, outbox;
    for (const std::string& line : ResultLines(folder))
        if (line.find(" done in ") != std::string::npos) done.push_back(line.substr(0, line.find(" done")));
    std::string log = folder.Read("LOG.TXT"), line;
    for (char ch : log) {
        if (ch == '\n') {
            outbox.push_back(line.substr(0, line.find(" done")));
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    ASSERT_EQ(done.size(), 150u);
    EXPECT_EQ(outbox, done);
    for (uint32_t v = 2; v <= 151; ++v) EXPECT_EQ(done[v - 2], "(4,2) " + std::to_string(v)) << v;
    SetSettingInt("DIALUP", 0);
}

// Coincidences are held with the done lines: a stop in mid-item writes every line of the top values
// done before it, in order, and none of the one it cut short, which the restart searches again and
// writes once. The lines of that value were written at the stop, and again by the restart.
namespace {
std::atomic<int> coincidencesUntilStop{0};
void StopAfterCoincidences(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strstr(lines[i], ") at ") != nullptr && --coincidencesUntilStop == 0)
            RaiseControlBits(StopRequested);
}
const PaneListener kCoincidenceStopListener{StopAfterCoincidences, nullptr, nullptr};

// The lines without the seconds and signatures of the done lines.
Lines Heads(const Lines& lines) {
    Lines heads;
    for (const std::string& line : lines) heads.push_back(line.substr(0, line.find(" done in ")));
    return heads;
}
}  // namespace

TEST(AvlSearch, StopWhileCoincidencesAreHeldLosesNone) {
    const char* const line = "ADD=3,1,300,2,1";
    Lines whole;
    {
        TempWorkFolder folder;
        whole = Heads(RunItem(folder, line));
    }
    ASSERT_GT(CoincidenceValues(whole).size(), 20u);
    TempWorkFolder folder;
    coincidencesUntilStop = 12;
    SetPaneListener(&kCoincidenceStopListener);
    const Lines stopped = Heads(RunItem(folder, line));
    SetPaneListener(nullptr);
    ControlFlags.store(0);
    ASSERT_LT(stopped.size(), whole.size());
    EXPECT_EQ(stopped, Lines(whole.begin(), whole.begin() + static_cast<long>(stopped.size())));
    EXPECT_GE(CoincidenceValues(stopped).size(), 5u);

    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Add});
    // The last line written is the done line of the value before the one the stop cut short.
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), "(3,2) " + std::to_string(item.start));
    ComputeError = 0;
    EXPECT_EQ(AvlSearch(&item), 0);
    EXPECT_EQ(Heads(ResultLines(folder)), whole);
}

// A kill at any moment of an item leaves a queue line and results file from which the restart
// writes every line of the item exactly once: coincidences of a top value are on disk only once
// the queue line has moved past it. They used to go out once a second while the queue line still
// named their top value, so each kill or stop wrote them again.
namespace {
struct DiskState {
    std::string queue, results;
};
std::vector<DiskState>* snapshots = nullptr;
int coincidencesSeen = 0;
void SnapshotAtCoincidence(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i) {
        if (std::strstr(lines[i], ") at ") == nullptr) continue;
        std::string queue, results;
        ReadWholeFile("WORKSUM.INI", &queue);
        ReadWholeFile("SOLUTION.TXT", &results);
        if (snapshots->empty() || snapshots->back().results != results)
            snapshots->push_back({queue, results});
        // The first coincidences stretched over a few seconds, so that held lines go out on the way.
        if (++coincidencesSeen <= 40) SleepMilliseconds(50);
    }
}
const PaneListener kSnapshotListener{SnapshotAtCoincidence, nullptr, nullptr};
}  // namespace

TEST(AvlSearch, KilledAnywhereTheRestartWritesEveryLineOnce) {
    const char* const line = "ADD=3,1,300,2,1";
    Lines whole;
    std::vector<DiskState> states;
    {
        TempWorkFolder folder;
        snapshots = &states;
        SetPaneListener(&kSnapshotListener);
        whole = Heads(RunItem(folder, line));
        SetPaneListener(nullptr);
    }
    ASSERT_GE(states.size(), 2u) << "the disk never changed during the item";
    for (const DiskState& state : states) {
        if (state.queue.empty()) continue;
        TempWorkFolder folder;
        folder.Write("WORKSUM.INI", state.queue);
        folder.Write("SOLUTION.TXT", state.results);
        ResetTextFileCacheForTesting();
        WorkItem item;
        ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Add}) << state.queue;
        ComputeError = 0;
        EXPECT_EQ(AvlSearch(&item), 0);
        EXPECT_EQ(Heads(ResultLines(folder)), whole) << "killed with the queue at " << state.queue;
    }
}

// The A file describes where a top value stood for the project's diagnosis; the search never
// resumes from it, so no damage in it can skip part of a value: each one starts from c^k.
TEST(AvlSearch, DamagedCheckpointsChangeNothing) {
    const char* const line = "ADD=3,10,13,2,1";
    Lines whole;
    {
        TempWorkFolder folder;
        whole = RunItem(folder, line);
    }
    auto words = [](std::vector<uint32_t> w) {
        return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 4);
    };
    const std::string files[] = {
        words({5, 3, 2, 10, 7, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF}),  // low past the top
        words({5, 3, 2, 11, 0xFFFFFFFF, 1500, 0, 0, 0}),                          // negative seconds
        words({0xFFFFFFFF, 3, 2, 10, 0, 1000, 0, 0, 0}),                          // version -1
        words({5, 3, 2}),                                                         // short
    };
    for (const std::string& file : files) {
        TempWorkFolder folder;
        folder.Write("A3-2", file);
        EXPECT_EQ(RunItem(folder, line), whole);
    }
}

TEST(AvlSearch, StopKeepsTheStartAndWritesACheckpoint) {
    TempWorkFolder folder;
    PaneCapture pane;
    ASSERT_TRUE(QueueWorkLine("ADD=3,10,13,2,1"));
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Add});
    ControlFlags.store(StopRequested);
    ComputeError = 0;
    AvlSearch(&item);
    ControlFlags.store(0);
    EXPECT_EQ(item.start, 10u);
    std::string queued;
    ASSERT_TRUE(GetQueueLine(0, &queued));
    EXPECT_NE(queued.find("ADD=3,10,13,2,1"), std::string::npos) << queued;
    std::string data = folder.Read("A3-2");
    ASSERT_EQ(data.size(), 36u);
    EXPECT_EQ(static_cast<unsigned char>(data[12]), 10u);                                               // c
    EXPECT_EQ(static_cast<unsigned char>(data[20]) | static_cast<unsigned char>(data[21]) << 8, 1000);  // low
    EXPECT_EQ(Count(ResultLines(folder), "(3,2) "), 0);
    EXPECT_EQ(PowerTable.start, nullptr);
}

TEST(AvlSearch, SievedTableAndInternalErrors) {
    TempWorkFolder folder;
    {
        PaneCapture pane;
        WorkItem item;
        item.kind = Add;
        item.power = 2;
        item.start = 1;
        item.end = 10;
        item.terms = 2;
        item.memoryMB = 1;
        ASSERT_TRUE(AvlSetUp(&item));
        EXPECT_TRUE(AvlSievedLayout());
        EXPECT_TRUE(pane.Contains("Using faster AVL..."));
        // Entry 3: 9, then residue bytes 9 mod 3 = 0 and 9 mod 2 = 1; entry 6 is divisible by both.
        EXPECT_EQ(PowerTable.start[3 * 5], 9u);
        EXPECT_EQ(PowerTable.start[3 * 5 + 4], 0x00000100u);
        EXPECT_EQ(PowerTable.start[6 * 5 + 4], 0u);
        EXPECT_EQ(PowerTable.start[7 * 5 + 4], 0x00000101u);
        AvlTearDown();
        EXPECT_EQ(PowerTable.start, nullptr);
    }
    // 3^100 does not fit in 128 bits: the table cannot be built and the run ends with 300.
    ASSERT_TRUE(QueueWorkLine("ADD=100,1,4,2,1"));
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Add});
    AvlSearch(&item);
    EXPECT_EQ(ComputeError, kErrorPowerOverflow);
    EXPECT_EQ(PowerTable.start, nullptr);
    ComputeError = 0;
}

TEST(AvlSearch, EmptyRangeLeavesTheQueue) {
    TempWorkFolder folder;
    // No range check is made for Add items; a range that is already done must not run forever, and
    // must not vanish without a word either.
    Lines lines = RunItem(folder, "ADD=3,20,10,2,1");
    EXPECT_EQ(lines, Lines{"No range in INI file: ADD=3,20,10,2,1"});
    EXPECT_EQ(GetQueueCount(), 0);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A pool larger than the machine gives ended the program ("virtual memory exhausted") at every start,
// the item still first in the queue. The address space is capped for this test's own process
// (sanitizers need theirs unbounded).
TEST(AvlSearch, PoolThatCannotBeAllocatedEndsTheItem) {
    TempWorkFolder folder;
    rlimit cap;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &cap), 0);
    rlimit lowered = cap;
    lowered.rlim_cur = rlim_t{1} << 31;  // 2 GiB: below the 3000 megabytes asked for
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    Lines lines = RunItem(folder, "ADD=3,1,20,2,3000");
    setrlimit(RLIMIT_AS, &cap);
    EXPECT_EQ(lines,
              Lines{"Not enough memory for a pool of 3000 megabytes; item removed: ADD=3,1,20,2,3000"});
    EXPECT_EQ(GetQueueCount(), 0);
}
#endif
