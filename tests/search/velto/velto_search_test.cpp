// The Velto driver: statistics and "done" lines, queue progress, checkpoints, stop and resume.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_scheme.h"
#include "search/velto/velto_search.h"
#include "tests/search/velto/velto_test_util.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/pane/output_pane.h"

namespace {

using Terms = std::vector<int32_t>;

// Runs the queue's first line through the driver, as the compute thread does.
void RunQueuedItem() {
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), uint32_t(Velto));
    VeltoSearch(&item);
}

// The queue lives in memory for the whole process; cases that run in folders of their own start
// with an empty one.
void ClearQueue() {
    while (GetQueueCount() > 0) RemoveWorkItem(0);
}

std::string QueueLine() {
    std::string line;
    return GetQueueLine(0, &line) ? line : std::string();
}

std::string Words(const std::vector<int32_t>& words) {
    std::string out;
    for (int32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(char((uint32_t(w) >> (8 * i)) & 0xFF));
    return out;
}

std::vector<int32_t> ReadWords(const std::string& data) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
        out.push_back(int32_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8) | (uint8_t(data[i + 2]) << 16) |
                              (uint32_t(uint8_t(data[i + 3])) << 24)));
    return out;
}

// The findings and done lines of a results file, without its stamps, messages and timings.
std::vector<std::string> ResultLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.rfind("(", 0) == 0 || line.rfind("Velto", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// What the level hook does in a test.
struct Script {
    int level = 0;          // the level to act at
    int32_t value = -1;     // during this value
    int visit = 1;          // at its visit number ...
    uint32_t raise = 0;     // ... raise these bits
    int32_t seconds = -1;   // and set elapsedSeconds (when not negative)
    int seen = 0;
    Terms termsAtAction;
    int lastLevel = 0;
    std::set<Terms>* innermost = nullptr;  // terms at every entry to the last level
    int32_t firstSeconds = -1;             // elapsedSeconds at the first hook call
} script;

void Hook(int level, const int32_t* terms, int count) {
    if (script.firstSeconds < 0) script.firstSeconds = elapsedSeconds.load();
    if (script.innermost && level == script.lastLevel) script.innermost->insert(Terms(terms, terms + count));
    if (level == script.level && VeltoCurrentValue == script.value && ++script.seen == script.visit) {
        script.termsAtAction.assign(terms, terms + count);
        if (script.seconds >= 0) elapsedSeconds.store(script.seconds);
        RaiseControlBits(script.raise);
    }
}

struct Fixture : ::testing::Test {
    TempWorkFolder folder;
    PaneCapture pane;
    void SetUp() override {
        ControlFlags.store(0);
        script = Script{};
        VeltoLevelHook = Hook;
    }
    void TearDown() override { VeltoLevelHook = nullptr; }
};

using VeltoSearchTest = Fixture;

TEST_F(VeltoSearchTest, ShortValuesLeaveNoCheckpointAndEndInOneDoneLine) {
    ASSERT_TRUE(QueueWorkLine("VELTO=20,10,14,0"));
    RunQueuedItem();
    std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("Velto20 10-13 done in 0 seconds S3:"), std::string::npos) << results;
    EXPECT_EQ(GetQueueCount(), 0);
    EXPECT_TRUE(pane.Contains("Searching Velto20 on 10"));
    EXPECT_TRUE(pane.Contains("Velto20 on 13 ("));
    EXPECT_EQ(pane.Title(), "Powerhunt - Velto 20: power 6, from 13 to 14");
    for (int v = 10; v < 14; ++v) EXPECT_FALSE(folder.Exists("R20-" + std::to_string(v)));
}

TEST_F(VeltoSearchTest, SaveTickClosesTheBlockAtTheValueThatSawIt) {
    struct Case {
        const char* line;
        int32_t saveAt;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"VELTO=20,100,106,0", 103, "Velto20 100-103 done in 0 seconds S3", "Velto20 104-105 done in 0 seconds S3"},
        {"VELTO=20,100,102,0", 100, "Velto20 100 done in 0 seconds S3", "Velto20 101 done in 0 seconds S3"},
    };
    for (const Case& c : cases) {
        TempWorkFolder inner;
        ClearQueue();
        script = Script{};
        script.level = 1;
        script.value = c.saveAt;
        script.raise = SaveRequested;
        ASSERT_TRUE(QueueWorkLine(c.line));
        RunQueuedItem();
        std::string results = inner.Read("SOLUTION.TXT");
        size_t a = results.find(c.first), b = results.find(c.second);
        EXPECT_NE(a, std::string::npos) << results;
        EXPECT_NE(b, std::string::npos) << results;
        EXPECT_LT(a, b);
        EXPECT_FALSE(inner.Exists("R20-" + std::to_string(c.saveAt)));
        EXPECT_FALSE(inner.Exists("R20-" + std::to_string(c.saveAt) + ".BAK"));
        EXPECT_EQ(PollControlFlags(), 0u);
    }
}

// What a SIGKILL leaves on disk at any moment: every value the queue line has moved past has its
// done line in the results file. The queue line used to move after every value while the done line
// waited for a save tick, so a kill lost the done lines of every value since.
TEST_F(VeltoSearchTest, KilledAnywhereNoFinishedValueLosesItsDoneLine) {
    static TempWorkFolder* disk;
    disk = &folder;
    static int checked = 0, lastValue = -1;
    checked = 0;
    lastValue = -1;
    VeltoLevelHook = [](int, const int32_t*, int) {
        if (VeltoCurrentValue == lastValue) return;
        lastValue = VeltoCurrentValue;
        const std::string queue = disk->Read("WORKSUM.INI"), results = disk->Read("SOLUTION.TXT");
        int start = 37;
        if (!queue.empty()) {
            ASSERT_EQ(std::sscanf(queue.c_str(), "VELTO=20,%d,", &start), 1) << queue;
        }
        std::set<int> done;
        for (const std::string& line : ResultLinesOf(results)) {
            int first = 0, last = 0;
            if (std::sscanf(line.c_str(), "Velto20 %d-%d done", &first, &last) == 2 ||
                (std::sscanf(line.c_str(), "Velto20 %d done", &first) == 1 && (last = first)))
                for (int v = first; v <= last; ++v) done.insert(v);
        }
        for (int v = 37; v < start; ++v)
            EXPECT_TRUE(done.count(v)) << "value " << v << " lost, queue " << queue;
        ++checked;
        SleepMilliseconds(150);  // values long enough for the queue line to move on the way
    };
    ASSERT_TRUE(QueueWorkLine("VELTO=20,37,51,0"));  // nine of its values reach a counting level
    RunQueuedItem();
    EXPECT_GE(checked, 9);
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Velto20 37-"), std::string::npos);
    EXPECT_EQ(GetQueueCount(), 0);
}

TEST_F(VeltoSearchTest, ForceDisplayEndsTheCallAfterOneValue) {
    SetSettingInt("ForceDisplay", 1);
    ASSERT_TRUE(QueueWorkLine("VELTO=20,10,14,0"));
    RunQueuedItem();
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Velto20 10 done in 0 seconds"), std::string::npos);
    EXPECT_EQ(QueueLine(), "VELTO=20,11,14,0");
}

TEST_F(VeltoSearchTest, StatisticsLineWithNoInnermostVisitIsOverwritten) {
    ASSERT_TRUE(QueueWorkLine("VELTO=20,1,2,0"));  // x1 = 1 reaches no counting level
    RunQueuedItem();
    EXPECT_TRUE(pane.Contains("Velto20 on 1 (0,0)"));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(GetOutputLine(i).find("Velto20 on 1 (0,0)"), std::string::npos);
}

TEST_F(VeltoSearchTest, DisplayRequestPrintsTheFixedTerms) {
    script.level = 1;
    script.value = 31;
    script.visit = 5;
    script.raise = DisplayRequested;
    ASSERT_TRUE(QueueWorkLine("VELTO=20,31,32,0"));
    RunQueuedItem();
    ASSERT_EQ(script.termsAtAction.size(), 3u);
    char line[80];
    std::snprintf(line, sizeof line, "<6,2,3> %d+%d-%d (0 seconds)", script.termsAtAction[0], script.termsAtAction[1],
                  script.termsAtAction[2]);
    EXPECT_TRUE(pane.Contains(line)) << line;
    EXPECT_FALSE(folder.Exists("R20-31"));  // a display request alone writes no checkpoint
}

// A stop at every level that serves control requests: the checkpoint holds the fixed terms, the done
// line covers the values before, and the next call resumes with the stored seconds and visits
// exactly what the uninterrupted search visits.
TEST_F(VeltoSearchTest, StopAndResumeAtEveryRequestLevel) {
    struct Case {
        uint32_t type;
        int level, lastLevel, fixed, savedCount;
        int32_t first, stopValue, end;
        int visit;
    };
    const Case cases[] = {
        {20, 1, 1, 3, 3, 36, 37, 39, 40},  // the residue sets leave no remainder to its last level here
        {2, 1, 2, 3, 3, 42, 43, 45, 25},   // the residue sets leave no remainder to its last level here
        {10, 1, 4, 5, 5, 14, 15, 16, 30},
        {10, 2, 4, 6, 6, 14, 15, 16, 30},
    };
    for (const Case& c : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "VELTO=%u,%d,%d,0", c.type, c.first, c.end);
        std::set<Terms> uninterrupted, resumed;
        {
            TempWorkFolder once;
            ClearQueue();
            script = Script{};
            script.lastLevel = c.lastLevel;
            script.innermost = &uninterrupted;
            ASSERT_TRUE(QueueWorkLine(line));
            RunQueuedItem();
        }
        TempWorkFolder twice;
        ClearQueue();
        script = Script{};
        script.level = c.level;
        script.value = c.stopValue;
        script.visit = c.visit;
        script.raise = StopRequested;
        script.seconds = 7;
        script.lastLevel = c.lastLevel;
        script.innermost = &resumed;
        ASSERT_TRUE(QueueWorkLine(line));
        RunQueuedItem();
        ASSERT_EQ(int(script.termsAtAction.size()), c.fixed) << c.type;
        std::string name = "R" + std::to_string(c.type) + "-" + std::to_string(c.stopValue);
        std::vector<int32_t> words = ReadWords(twice.Read(name));
        std::vector<int32_t> expected = {VeltoCheckpointVersion(int(c.type)), int32_t(c.type), 7,
                                         c.savedCount};
        expected.insert(expected.end(), script.termsAtAction.begin(), script.termsAtAction.end());
        EXPECT_EQ(words, expected) << c.type;
        char done[64];
        if (c.stopValue - 1 == c.first) {
            std::snprintf(done, sizeof done, "Velto%u %d done in 0 seconds", c.type, c.first);
        } else {
            std::snprintf(done, sizeof done, "Velto%u %d-%d done in 0 seconds", c.type, c.first, c.stopValue - 1);
        }
        EXPECT_NE(twice.Read("SOLUTION.TXT").find(done), std::string::npos) << done;
        std::snprintf(line, sizeof line, "VELTO=%u,%d,%d,0", c.type, c.stopValue, c.end);
        EXPECT_EQ(QueueLine(), line);

        ClearControlBits(StopRequested);
        script.level = 0;
        script.firstSeconds = -1;
        RunQueuedItem();
        EXPECT_GE(script.firstSeconds, 7) << c.type;
        EXPECT_EQ(resumed, uninterrupted) << c.type << " level " << c.level;
        EXPECT_FALSE(twice.Exists(name));
        EXPECT_FALSE(twice.Exists(name + ".BAK"));
        EXPECT_EQ(GetQueueCount(), 0);
    }
}

// A checkpoint of types 2, 10 and 20 written before their right terms changed order (version 0)
// resumes at its left terms: the value goes on from the saved x2 (and x3) and visits exactly what the
// uninterrupted search visits from there.
TEST_F(VeltoSearchTest, CheckpointsOfTheEarlierSearchOrderResumeAtTheirLeftTerms) {
    struct Case {
        uint32_t type;
        int m, lastLevel, savedCount;
        int32_t value;
    };
    const Case cases[] = {{20, 2, 1, 3, 41}, {2, 2, 2, 3, 43}, {10, 3, 4, 5, 15}, {10, 3, 4, 6, 15}};
    for (const Case& c : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "VELTO=%u,%d,%d,0", c.type, c.value, c.value + 1);
        std::set<Terms> uninterrupted, resumed;
        {
            TempWorkFolder once;
            ClearQueue();
            script = Script{};
            script.lastLevel = c.lastLevel;
            script.innermost = &uninterrupted;
            ASSERT_TRUE(QueueWorkLine(line));
            RunQueuedItem();
        }
        ASSERT_GE(uninterrupted.size(), 2u) << c.type;
        // Left terms from the middle of the value; the saved right terms meant nothing to this order.
        const Terms middle = *std::next(uninterrupted.begin(), uninterrupted.size() / 2);
        const Terms left(middle.begin(), middle.begin() + c.m);
        std::set<Terms> expected;
        for (const Terms& t : uninterrupted)
            if (Terms(t.begin(), t.begin() + c.m) >= left) expected.insert(t);
        ASSERT_LT(expected.size(), uninterrupted.size()) << c.type;
        std::vector<int32_t> words = {0, int32_t(c.type), 5, c.savedCount};
        words.insert(words.end(), left.begin(), left.end());
        words.resize(4 + c.savedCount, 1);

        TempWorkFolder inner;
        ClearQueue();
        PaneCapture inPane;
        script = Script{};
        script.lastLevel = c.lastLevel;
        script.innermost = &resumed;
        const std::string name = "R" + std::to_string(c.type) + "-" + std::to_string(c.value);
        inner.Write(name, Words(words));
        ASSERT_TRUE(QueueWorkLine(line));
        RunQueuedItem();
        EXPECT_TRUE(inPane.Contains("was written by an earlier version of the search")) << c.type;
        EXPECT_EQ(resumed, expected) << c.type;
        EXPECT_GE(script.firstSeconds, 5) << c.type;
        EXPECT_FALSE(inner.Exists(name));
        EXPECT_EQ(GetQueueCount(), 0);
    }
}

TEST_F(VeltoSearchTest, SecondCheckpointKeepsTheFirstAsBackup) {
    VeltoCurrentType = 20;
    VeltoCurrentValue = 5;
    VeltoSearchState[0] = 5;
    WriteVeltoCheckpoint(1);
    VeltoSearchState[0] = 6;
    WriteVeltoCheckpoint(1);
    EXPECT_EQ(ReadWords(folder.Read("R20-5")).back(), 6);
    EXPECT_EQ(ReadWords(folder.Read("R20-5.BAK")).back(), 5);
    RemoveVeltoCheckpoint();
    EXPECT_FALSE(folder.Exists("R20-5"));
    EXPECT_FALSE(folder.Exists("R20-5.BAK"));
}

// Checkpoints that must not be resumed: the value is searched from its beginning (its statistics
// line is the uninterrupted one) and the item goes on. Damaged terms once skipped part of the value
// in silence, or removed the whole item with an internal error.
TEST_F(VeltoSearchTest, UnusableCheckpointsStartTheValueAfresh) {
    std::string fresh;
    {
        TempWorkFolder inner;
        ClearQueue();
        PaneCapture inPane;
        ASSERT_TRUE(QueueWorkLine("VELTO=20,31,32,0"));
        RunQueuedItem();
        for (const std::string& l : inPane.Lines())
            if (l.rfind("Velto20 on 31 (", 0) == 0) fresh = l;
    }
    ASSERT_FALSE(fresh.empty());
    struct Case {
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {Words({2, 20, 0, 3, 31, 29, 40}), "Bad file version"},
        {Words({1, 2, 0, 3, 31, 29, 40}), nullptr},                 // written by another type
        {Words({1, 20, 0, 1000, 31, 29, 40}), "holds 1000 terms"},  // more than the state can hold
        {Words({1, 20, 0, 3, 31}), nullptr},                        // shorter than it says
        {std::string("\0\0", 2), nullptr},
        {Words({-1, 20, 0, 3, 31, 29, 40}), "has an unknown version"},
        {Words({1, 20, 0, 0}), "is damaged"},                                     // no term at all
        {Words({1, 20, -5, 3, 31, 29, 40}), "is damaged"},                        // negative seconds
        {Words({1, 20, 0, 3, 32, 29, 40}), "holds terms this search never has"},  // x1 is not the value
        {Words({1, 20, 0, 3, 31, 29, 0x7FFFFFFF}), "holds terms this search never has"},
        {Words({1, 20, 0, 3, 31, 0, 40}), "holds terms this search never has"},
        {Words({1, 20, 0, 2, 31, 29}), "does not fit the search (error 1402)"},      // no level saves two
        {Words({1, 20, 0, 3, 31, 32, 40}), "Checkpoint file R20-31"},                // x2 above x1
        {Words({1, 20, 0, 3, 31, 29, 29}), "does not fit the search (error 1402)"},  // y1 equal to x2
        {Words({1, 20, 0, 3, 31, 29, 1}), "does not fit the search (error 1402)"},   // y1 never chosen
        // Written by the earlier search order: only the left terms are taken, and they must fit.
        {Words({0, 20, 0, 3, 31, 32, 40}), "Checkpoint file R20-31"},
        {Words({0, 20, 0, 1, 31}), "does not fit the search (error 1402)"},
    };
    for (const Case& c : cases) {
        TempWorkFolder inner;
        ClearQueue();
        PaneCapture inPane;
        inner.Write("R20-31", c.file);
        ASSERT_TRUE(QueueWorkLine("VELTO=20,31,32,0"));
        RunQueuedItem();
        EXPECT_TRUE(inPane.Contains(fresh)) << fresh;
        if (c.message) {
            EXPECT_TRUE(inPane.Contains(c.message)) << c.message;
        }
        EXPECT_EQ(GetQueueCount(), 0);
    }
}

// The same for the other routines: a damaged position is refused before anything of the value is
// written, and the value is searched afresh with its findings.
TEST_F(VeltoSearchTest, DamagedPositionsOfEveryRoutineStartTheValueAfresh) {
    struct Case {
        const char* line;
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"VELTO=2,31,32,0", Words({1, 2, 0, 3, 31, 29, 34}), "does not fit the search (error 1402)"},
        {"VELTO=10,12,13,0", Words({1, 10, 0, 4, 12, 11, 10, 9}), "does not fit the search (error 1402)"},
        {"VELTO=10,12,13,0", Words({1, 10, 0, 5, 12, 13, 10, 9, 8}), "does not fit the search (error 1402)"},
        {"VELTO=10,12,13,0", Words({1, 10, 0, 5, 12, 11, 10, 11, 3}), "does not fit the search (error 1402)"},
        {"VELTO=10,12,13,0", Words({0, 10, 0, 2, 12, 11}), "does not fit the search (error 1402)"},
        // A count at which no level saves, and terms off the search's path.
        {"VELTO=0,1141,1142,0", Words({0, 0, 0, 1, 1141}), "does not fit the search (error 1402)"},
        {"VELTO=0,1141,1142,0", Words({0, 0, 0, 2, 1141, 1141}), "does not fit the search (error 1402)"},
        {"VELTO=0,1141,1142,0", Words({0, 0, 0, 3, 1141, 1077, 1076}),
         "does not fit the search (error 1402)"},
    };
    for (const Case& c : cases) {
        WorkItem item;
        std::string refusal;
        ASSERT_EQ(ParseWorkLine(c.line, &item, &refusal), uint32_t(Velto));
        const std::string name = "R" + std::to_string(item.variant) + "-" + std::to_string(item.start);
        auto run = [&](const std::string& file, std::string* results, std::string* stats,
                       PaneCapture* inPane) {
            TempWorkFolder inner;
            ClearQueue();
            if (!file.empty()) inner.Write(name, file);
            ASSERT_TRUE(QueueWorkLine(c.line));
            RunQueuedItem();
            for (const std::string& l : inPane->Lines())
                if (l.rfind("Velto" + std::to_string(item.variant) + " on ", 0) == 0) *stats = l;
            for (const std::string& l : ResultLinesOf(inner.Read("SOLUTION.TXT"))) *results += l + "\n";
            EXPECT_EQ(GetQueueCount(), 0) << c.line;
            EXPECT_FALSE(inner.Exists(name));
        };
        std::string freshResults, freshStats, results, stats;
        {
            PaneCapture inPane;
            run("", &freshResults, &freshStats, &inPane);
        }
        PaneCapture inPane;
        run(c.file, &results, &stats, &inPane);
        EXPECT_TRUE(inPane.Contains(c.message)) << c.line << ": " << c.message;
        EXPECT_FALSE(inPane.Contains("Internal error")) << c.line;
        EXPECT_EQ(stats, freshStats) << c.line;
        EXPECT_EQ(results, freshResults) << c.line;
    }
}

TEST_F(VeltoSearchTest, ErrorsEndTheItem) {
    struct Case {
        const char* line;
        std::string checkpoint;
        const char* message;
    };
    const Case cases[] = {
        {"VELTO=23,1,5,0", "", "Error 10123 during Velto initialization"},
        {"VELTO=9,1,5,1", "", "Error 64 during Velto initialization"},
    };
    for (const Case& c : cases) {
        TempWorkFolder inner;
        ClearQueue();
        PaneCapture inPane;
        WorkItem item;
        std::string refusal;
        ASSERT_EQ(ParseWorkLine(c.line, &item, &refusal), uint32_t(Velto));
        if (!c.checkpoint.empty()) inner.Write("R" + std::to_string(item.variant) + "-" + std::to_string(item.start), c.checkpoint);
        ASSERT_TRUE(QueueWorkLine(c.line));
        RunQueuedItem();
        EXPECT_TRUE(inPane.Contains(c.message)) << c.message;
        EXPECT_EQ(GetQueueCount(), 0) << c.line;
    }
}


// A routine that states a false identity: the line is checked before it is written, is not written,
// and the item stays queued (nothing of its range is lost) with the fault reported.
TEST_F(VeltoSearchTest, FalseSolutionIsCaughtAndTheItemKept) {
    static int32_t liedAt;
    liedAt = -1;
    VeltoLevelHook = [](int, const int32_t* terms, int) {
        if (ComputeError != 0) return;
        liedAt = terms[0];
        const int32_t lie[] = {terms[0], 2, terms[0], 1, 1};  // x^6 + 2^6 = x^6 + 1 + 1 is false
        velto::WriteSolution(lie);
    };
    ASSERT_TRUE(QueueWorkLine("VELTO=20,10,14,0"));
    RunQueuedItem();
    ASSERT_GE(liedAt, 10);
    const std::string x = std::to_string(liedAt);
    const std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("Internal error 7777: a result line failed its exact check and was not written: (6,2,3) " + x +
                           "+2-" + x + "-1-1"),
              std::string::npos)
        << results;
    for (const std::string& line : ResultLinesOf(results)) EXPECT_NE(line.rfind("(6,2,3) " + x + "+2", 0), 0u) << line;
    EXPECT_EQ(QueueLine(), "VELTO=20," + x + ",14,0");  // kept, from the value whose line was held back
}


#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A table of sums that cannot be allocated ends the item with a message, not a crash. The address
// space is capped for this test's own process (sanitizers need theirs unbounded).
TEST_F(VeltoSearchTest, TableOfSumsThatCannotBeAllocatedEndsTheItem) {
    rlimit cap;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &cap), 0);
    rlimit lowered = cap;
    lowered.rlim_cur = rlim_t(1) << 31;  // 2 GiB: far below the 3000 megabytes asked for
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    ASSERT_TRUE(QueueWorkLine("VELTO=20,10,20,3000"));
    RunQueuedItem();
    setrlimit(RLIMIT_AS, &cap);
    EXPECT_TRUE(pane.Contains("Not enough memory for the Velto table of sums"));
    EXPECT_TRUE(pane.Contains("Error 65 during Velto initialization"));
    EXPECT_EQ(GetQueueCount(), 0);
}
#endif

}  // namespace
