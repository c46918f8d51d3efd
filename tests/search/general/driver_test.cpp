// SumSearch and FastSearch end to end over the queue: the per-value lines, the walk over the range,
// the checkpoint files and the resumption after a stop at any check point.
#include "search/general/general_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "search/general/checkpoint.h"
#include "search/general/report.h"
#include "search/general/search_state.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/pane/output_pane.h"

namespace {

// Queues one line and runs it as the compute thread would.
int RunLine(const char* line, WorkItem* item = nullptr) {
    if (line != nullptr) {
        EXPECT_TRUE(QueueWorkLine(line));
    }
    WorkItem parsed;
    uint32_t kind = ParseWorkItem(0, &parsed);
    EXPECT_TRUE(kind == Sum || kind == Fast) << (line ? line : "queue line 0");
    int result = kind == Fast ? FastSearch(&parsed) : SumSearch(&parsed);
    if (item != nullptr) *item = parsed;
    return result;
}

std::string QueueLine0() {
    std::string line;
    return GetQueueLine(0, &line) ? line : std::string();
}

std::vector<std::string> ResultLines(const PaneCapture& pane) {
    std::vector<std::string> lines;
    for (const std::string& line : pane.Lines()) {
        if (line.rfind("New result: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Every check point is visited (a display request is always up), and the stop is raised so that the
// check point numbered `stopAt` (from 1) ends the run.
int checkPointsSeen = 0;
int stopAt = 0;
void RaiseAtEveryCheckPoint() {
    ++checkPointsSeen;
    RaiseControlBits(checkPointsSeen + 1 == stopAt ? StopRequested | DisplayRequested : DisplayRequested);
}

std::string CheckpointBytes(std::vector<int32_t> fields) {
    return std::string(reinterpret_cast<const char*>(fields.data()), fields.size() * 4);
}

}  // namespace

TEST(GeneralSearch, SearchingLineAndTitle) {
    TempWorkFolder folder;
    PaneCapture pane;
    RaiseControlBits(StopRequested);  // stop at the first check point
    EXPECT_EQ(RunLine("SUM=5,2,1000,2,3,0,300,0"), 1);
    EXPECT_TRUE(pane.Contains("Searching (5,2,3) at 300 (42.144093 bits, max 1149)")) << pane.Text();
    EXPECT_EQ(pane.Title(), "Powerhunt - k=5, on 300 from 2 to 1000, m=2, n=3");
    // The stop wrote the value's checkpoint and left the item at the same value.
    EXPECT_TRUE(folder.Exists("S2-300.5"));
    EXPECT_EQ(QueueLine0(), "SUM=5,2,1000,2,3,0,300,0");
    EXPECT_TRUE(pane.Contains("Break at 5,2,3: 300*2-")) << pane.Text();
    // The next run prints the same line and resumes.
    ClearControlBits(~0u);
    pane.Clear();
    stopAt = 2;
    checkPointsSeen = 0;
    AfterProgressHook = RaiseAtEveryCheckPoint;
    RaiseControlBits(DisplayRequested);
    EXPECT_EQ(RunLine(nullptr), 1);
    AfterProgressHook = nullptr;
    EXPECT_TRUE(pane.Contains("Searching (5,2,3) at 300 (42.144093 bits, max 1149)"));
    ClearControlBits(~0u);
}

TEST(GeneralSearch, StartAtEndIsFinishedAtOnce) {
    TempWorkFolder folder;
    PaneCapture pane;
    WorkItem item;
    item.kind = Sum;
    item.power = 3;
    item.start = item.end = item.current = 7;
    item.leftTerms = 1;
    item.rightTerms = 3;
    EXPECT_EQ(SumSearch(&item), 0);
    EXPECT_TRUE(pane.Lines().empty());
}

TEST(GeneralSearch, DoneLinesAreSignedAndQueuedForUpload) {
    TempWorkFolder folder;
    SetSettingInt("DIALUP", 1);
    PaneCapture pane;
    EXPECT_EQ(RunLine("SUM=3,5,7,1,3,0,5,0"), 0);
    EXPECT_TRUE(pane.Contains("Searching (3,1,3) at 6 (7.754888 bits, max 7)")) << pane.Text();
    EXPECT_TRUE(pane.Contains("New result: (3,1,3) 6=5+4+3"));
    const std::string results = folder.Read("SOLUTION.TXT");
    const std::string outbox = folder.Read("LOG.TXT");
    // Mode Best: after the three-term solution only two-term sums are looked for.
    for (const char* done : {"(3,1,3) 5 done in 0 seconds S3:", "(3,1,2) 6 done in 0 seconds S3:"}) {
        EXPECT_NE(results.find(done), std::string::npos) << done << "\n" << results;
        EXPECT_NE(outbox.find(done), std::string::npos) << done << "\n" << outbox;
    }
    EXPECT_EQ(outbox.find("6=5+4+3"), std::string::npos);
    EXPECT_EQ(GetQueueCount(), 0);
    SetSettingInt("DIALUP", 0);
}

// A stop that comes after a value's last check point finds the value finished: it is recorded as
// done, not searched and reported a second time on the next run.
TEST(GeneralSearch, StopAfterTheLastCheckPointKeepsTheFinishedValue) {
    TempWorkFolder folder;
    PaneCapture pane;
    RaiseControlBits(StopRequested);
    // With n 2 there is no check point at all.
    EXPECT_EQ(RunLine("SUM=3,5,9,1,2,2,5,0"), 1);
    EXPECT_TRUE(pane.Contains("(3,1,2) 5 done in 0 seconds"));
    EXPECT_EQ(QueueLine0(), "SUM=3,6,9,1,2,2,6,0");
    ClearControlBits(~0u);
}

namespace {
int doneLinesUntilStop = 0;
void StopAfterDoneLines(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strstr(lines[i], " done in ") != nullptr && --doneLinesUntilStop == 0)
            RaiseControlBits(StopRequested);
}
const PaneListener kStopListener{StopAfterDoneLines, nullptr, nullptr};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    return lines;
}
}  // namespace

// Values of milliseconds hold their done lines and write them with the queue line once a second; a
// stop in mid-item must leave the done lines of exactly the values the queue line has moved past, in
// the results file and the outbox, each once, and a solution between the done lines of its
// neighbours.
TEST(GeneralSearch, StopWhileDoneLinesAreHeldLosesNone) {
    TempWorkFolder folder;
    SetSettingInt("DIALUP", 1);
    doneLinesUntilStop = 60;
    SetPaneListener(&kStopListener);
    EXPECT_EQ(RunLine("SUM=5,100,400,1,4,2,100,0"), 1);
    SetPaneListener(nullptr);
    ClearControlBits(~0u);
    EXPECT_EQ(QueueLine0(), "SUM=5,160,400,1,4,2,160,0");
    std::vector<std::string> done, uploaded;
    for (const std::string& line : LinesOf(folder.Read("SOLUTION.TXT")))
        if (line.find(" done in ") != std::string::npos) done.push_back(line);
    for (const std::string& line : LinesOf(folder.Read("LOG.TXT"))) uploaded.push_back(line);
    ASSERT_EQ(done.size(), 60u);
    EXPECT_EQ(uploaded, done);
    for (uint32_t x = 100; x < 160; ++x)
        EXPECT_EQ(done[x - 100].rfind("(5,1,4) " + std::to_string(x) + " done in ", 0), 0u) << done[x - 100];
    const std::string results = folder.Read("SOLUTION.TXT");
    const size_t solution = results.find("(5,1,4) 144=133+110+84+27");
    EXPECT_LT(results.find("(5,1,4) 143 done in "), solution);
    EXPECT_LT(solution, results.find("(5,1,4) 144 done in "));
    SetSettingInt("DIALUP", 0);
}

TEST(GeneralSearch, DurationWalkWrapsAndAdvancesStartOnlyAtStart) {
    TempWorkFolder folder;
    PaneCapture pane;
    // The first value's time runs out at its first check point; every later value finishes.
    RaiseControlBits(DurationElapsed);
    EXPECT_EQ(RunLine("SUM=3,6,8,1,3,2,6,10"), 0);
    const std::string text = pane.Text();
    const size_t tested = text.find("(3,1,3) 6 tested 10 seconds (total: 0 seconds)");
    const size_t seven = text.find("(3,1,3) 7 done in 0 seconds");
    const size_t six = text.find("(3,1,3) 6 done in 0 seconds");
    const size_t sevenAgain = text.find("(3,1,3) 7 done in 0 seconds", seven + 1);
    ASSERT_NE(tested, std::string::npos) << text;
    ASSERT_NE(seven, std::string::npos) << text;
    ASSERT_NE(six, std::string::npos) << text;
    ASSERT_NE(sevenAgain, std::string::npos) << text;
    EXPECT_TRUE(tested < seven && seven < six && six < sevenAgain) << text;
    // 6 was resumed from its checkpoint and found its solution once, after the wrap.
    EXPECT_EQ(pane.Count("New result: (3,1,3) 6=5+4+3"), 1);
    EXPECT_FALSE(folder.Exists("S1-6.3"));
    EXPECT_FALSE(folder.Exists("S3-1.BAK"));
    EXPECT_EQ(GetQueueCount(), 0);
}

TEST(GeneralSearch, NoSaveWritesNoFileAndStartFollowsCurrent) {
    TempWorkFolder folder;
    PaneCapture pane;
    SetSettingInt("NoSave", 1);
    RaiseControlBits(DurationElapsed);
    EXPECT_EQ(RunLine("SUM=3,6,8,1,3,2,6,10"), 0);
    EXPECT_TRUE(pane.Contains("(3,1,3) 6 tested 10 seconds"));
    EXPECT_EQ(pane.Count("(3,1,3) 6 done"), 0);  // one visit only
    EXPECT_TRUE(pane.Contains("(3,1,3) 7 done"));
    EXPECT_FALSE(folder.Exists("S1-6.3"));
    EXPECT_EQ(GetQueueCount(), 0);
    SetSettingInt("NoSave", 0);
}

namespace {

// Runs the item once uninterrupted, then once for every check point it passes, stopped there and
// resumed from its checkpoint file: every run must report the same solutions in the same order.
void ExpectSameSolutionsAfterAStopAtEveryCheckPoint(const char* line) {
    std::vector<std::string> baseline;
    {
        PaneCapture pane;
        ASSERT_EQ(RunLine(line), 0);
        baseline = ResultLines(pane);
    }
    ASSERT_FALSE(baseline.empty()) << line;
    // Count the check points of the whole item.
    checkPointsSeen = 0;
    stopAt = 0;
    AfterProgressHook = RaiseAtEveryCheckPoint;
    RaiseControlBits(DisplayRequested);
    ASSERT_EQ(RunLine(line), 0);
    const int total = checkPointsSeen;
    ClearControlBits(~0u);
    ASSERT_GT(total, 3) << line;
    for (stopAt = 1; stopAt <= total; ++stopAt) {
        PaneCapture pane;
        checkPointsSeen = 0;
        RaiseControlBits(stopAt == 1 ? StopRequested | DisplayRequested : DisplayRequested);
        ASSERT_EQ(RunLine(line), 1) << line << " stop " << stopAt;
        AfterProgressHook = nullptr;
        // The queue line keeps the item at the stopped value, with n as it was at the stop.
        WorkItem queued;
        ASSERT_EQ(ParseWorkItem(0, &queued), line[0] == 'F' ? Fast : Sum);
        EXPECT_EQ(queued.rightTerms, SearchRightTerms);
        EXPECT_EQ(queued.current, SearchCurrent);
        ClearControlBits(~0u);
        ASSERT_EQ(RunLine(nullptr), 0);
        EXPECT_EQ(ResultLines(pane), baseline) << line << " stopped at check point " << stopAt;
        EXPECT_EQ(GetQueueCount(), 0);
        AfterProgressHook = RaiseAtEveryCheckPoint;
    }
    AfterProgressHook = nullptr;
}

}  // namespace

TEST(GeneralSearch, StopAndResumeAtEveryCheckPointGivesTheSameSolutions) {
    TempWorkFolder folder;
    SetDurableWritesForTesting(false);  // hundreds of checkpoint files; their sync is not under test
    // Several values, several check points each; Exact keeps n, Best lowers it as solutions appear.
    const char* lines[] = {"SUM=3,10,13,2,3,2,10,0", "SUM=2,9,12,1,4,2,9,0", "SUM=3,9,13,1,5,1,9,0",
                           "FAST=3,10,14,2,3,2,10,3"};
    for (const char* line : lines) ExpectSameSolutionsAfterAStopAtEveryCheckPoint(line);
}

// Sieved values: the checkpoints hold right terms divided by the primes already split off.
TEST(GeneralSearch, SievedStopAndResumeAtEveryCheckPointGivesTheSameSolutions) {
    TempWorkFolder folder;
    SetDurableWritesForTesting(false);
    // The last two: one right term more than left ones, and as many.
    const char* lines[] = {"SUM=4,5,10,1,5,2,5,0", "SUM=4,5,8,2,5,2,5,0",    "SUM=2,7,9,2,3,2,7,0",
                           "SUM=4,5,16,1,5,1,5,0", "SUM=4,10,16,2,3,2,10,0", "SUM=4,2,10,3,3,2,2,0"};
    for (const char* line : lines) ExpectSameSolutionsAfterAStopAtEveryCheckPoint(line);
}

TEST(GeneralFast, ItemFinishesWithItsDoneLineInThePaneOnly) {
    TempWorkFolder folder;
    SetSettingInt("DIALUP", 1);
    PaneCapture pane;
    EXPECT_EQ(RunLine("FAST=3,12,13,2,2,0,12,1000"), 0);
    EXPECT_TRUE(pane.Contains("Searching (3,2,2) at 12 (11.754888 bits, 17 max)")) << pane.Text();
    EXPECT_TRUE(pane.Contains("New result: (3,2,2) 12+1=10+9"));
    EXPECT_TRUE(pane.Contains("(3,2,1) 12 done in 0 seconds"));
    const std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("(3,2,2) 12+1=10+9"), std::string::npos);
    EXPECT_EQ(results.find("done"), std::string::npos);
    EXPECT_FALSE(folder.Exists("LOG.TXT"));
    EXPECT_EQ(GetQueueCount(), 0);
    SetSettingInt("DIALUP", 0);
}

TEST(GeneralFast, StopLeavesFFilesAndKeepsTheDepth) {
    TempWorkFolder folder;
    PaneCapture first;
    RaiseControlBits(StopRequested);
    // k 4, m 2, n 2 would be sieved in the general search; FAST runs it plain.
    EXPECT_EQ(RunLine("FAST=4,150,160,2,3,0,158,7"), 1);
    EXPECT_TRUE(folder.Exists("F2-158.4")) << first.Text();
    EXPECT_FALSE(folder.Exists("S2-158.4"));
    EXPECT_EQ(QueueLine0(), "FAST=4,150,160,2,3,0,158,7");
    ClearControlBits(~0u);
    PaneCapture pane;
    EXPECT_EQ(RunLine(nullptr), 0);
    EXPECT_TRUE(pane.Contains("New result: (4,2,2) 158+59=134+133"));
}

TEST(GeneralCheckpoint, BadFilesAreIgnoredAndGoodOnesResume) {
    TempWorkFolder folder;
    // The search state of SUM k 3, m 1, n 3, mode 2 at value 9.
    auto prepare = [] {
        SearchPower = 3;
        SearchLeftTerms = 1;
        SetSearchRightTerms(3);
        SearchMode = 2;
        SearchCurrent = 9;
    };
    const struct {
        const char* what;
        std::vector<int32_t> fields;
        bool resumes;
        int seconds;
    } cases[] = {
        {"version 3", {3, 3, 9, 1, 3, 2, 17, 1, 9, 8}, true, 17},
        {"version 1, no seconds", {1, 3, 9, 1, 3, 2, 1, 9, 8}, true, 0},
        {"another mode", {3, 3, 9, 1, 3, 1, 17, 1, 9, 8}, false, 0},
        {"another value", {3, 3, 10, 1, 3, 2, 17, 1, 9, 8}, false, 0},
        {"another power", {3, 4, 9, 1, 3, 2, 17, 1, 9, 8}, false, 0},
        {"truncated terms", {3, 3, 9, 1, 3, 2, 17, 2, 9, 8}, false, 0},
        {"truncated header", {3, 3, 9, 1, 3}, false, 0},
        {"counts beyond the arrays", {3, 3, 9, 1, 3, 2, 17, 7000, 9, 8}, false, 0},
        {"negative count", {3, 3, 9, 1, 3, 2, 17, -1, 9, 8}, false, 0},
    };
    for (const auto& c : cases) {
        prepare();
        folder.Write("S1-9.3", CheckpointBytes(c.fields));
        PaneCapture pane;
        LoadSearchCheckpoint('S', 100, false);
        EXPECT_EQ(resumeFromCheckpoint, c.resumes) << c.what;
        EXPECT_EQ(elapsedSeconds.load(), c.seconds) << c.what;
        EXPECT_TRUE(pane.Lines().empty()) << c.what;
        if (c.resumes) {
            EXPECT_EQ(termCount, 1);
            EXPECT_EQ(checkpointTerms[0], 9u);
            EXPECT_EQ(checkpointTerms[1], 8u);
        }
    }
    prepare();
    PaneCapture pane;
    folder.Write("S1-9.3", CheckpointBytes({4, 3, 9, 1, 3, 2, 17, 1, 9, 8}));
    LoadSearchCheckpoint('S', 100, false);
    EXPECT_FALSE(resumeFromCheckpoint);
    EXPECT_TRUE(pane.Contains("Bad file version"));
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Bad file version"), std::string::npos);
    // The round trip of the writer.
    prepare();
    SetSearchRightTerms(4);
    termCount = 2;
    checkpointTerms[0] = 9;
    checkpointTerms[1] = 8;
    checkpointTerms[2] = 6;
    elapsedSeconds.store(5);
    WriteSearchCheckpoint('S');
    EXPECT_EQ(folder.Read("S1-9.3"), CheckpointBytes({3, 3, 9, 1, 4, 2, 5, 2, 9, 8, 6}));
    std::memset(checkpointTerms, 0, sizeof checkpointTerms);
    LoadSearchCheckpoint('S', 100, false);
    EXPECT_TRUE(resumeFromCheckpoint);
    EXPECT_EQ(checkpointTerms[2], 6u);
    elapsedSeconds.store(0);
}

TEST(GeneralCheckpoint, FewerRightTermsInTheFileLowerN) {
    TempWorkFolder folder;
    PaneCapture pane;
    folder.Write("S1-9.2", CheckpointBytes({3, 2, 9, 1, 4, 2, 0, 0, 9}));
    RaiseControlBits(StopRequested);
    EXPECT_EQ(RunLine("SUM=2,9,12,1,6,2,9,0"), 1);
    EXPECT_TRUE(pane.Contains("Adjusting number of right terms"));
    EXPECT_TRUE(pane.Contains("Searching (2,1,4) at 9"));
    EXPECT_EQ(QueueLine0(), "SUM=2,9,12,1,4,2,9,0");
    ClearControlBits(~0u);
}

// A checkpoint whose header fits the item but whose fields are not a position the value's search
// can be at: the value is searched afresh, with exactly the findings and done lines of a search
// without the file, and the item goes on. Such files once made a value "done" with part of it never
// searched (a changed left or right term, n of 0 or lowered), or removed the item with an internal
// error.
TEST(GeneralCheckpoint, DamagedPositionsStartTheValueAfresh) {
    struct Case {
        const char* line;
        const char* file;
        std::vector<int32_t> fields;
        const char* message;
    };
    const Case cases[] = {
        // 144^5 = 133^5 + 110^5 + 84^5 + 27^5, one left term.
        {"SUM=5,144,145,1,4,0,144,0",
         "S1-144.5",
         {3, 5, 144, 1, 4, 0, 0, 1, 145, 100},
         "holds another value"},
        {"SUM=5,144,145,1,4,0,144,0", "S1-144.5", {3, 5, 144, 1, 0, 0, 0, 0, 144}, "holds no right terms"},
        {"SUM=5,144,145,1,4,0,144,0",
         "S1-144.5",
         {3, 5, 144, 1, 4, 0, 0, 1, 144, 0x7FFFFFFF},
         "outside the table"},
        {"SUM=5,144,145,1,4,0,144,0", "S1-144.5", {3, 5, 144, 1, 4, 0, 0, 1, 144, 144}, "out of order"},
        {"SUM=5,144,145,1,4,0,144,0", "S1-144.5", {3, 5, 144, 1, 4, 0, 0, 2, 144, 100, 120}, "out of order"},
        {"SUM=5,144,145,1,4,0,144,0",
         "S1-144.5",
         {3, 5, 144, 1, 5, 0, 0, 3, 144, 130, 120, 110},
         "more right terms"},
        {"SUM=5,144,145,1,4,0,144,0", "S1-144.5", {3, 5, 144, 1, 4, 0, -3, 1, 144, 133}, "is damaged"},
        {"SUM=5,144,145,1,4,0,144,0", "S1-144.5", {-1, 5, 144, 1, 4, 0, 1, 144, 133}, "unknown version"},
        // 5^4 = 4^4 + 4^4 + 3^4 + 2^4 + 2^4 in the sieved search of one left term, which holds its right
        // terms divided: the kernel refuses a position it cannot rebuild.
        {"SUM=4,5,6,1,5,2,5,0",
         "S1-5.4",
         {3, 4, 5, 1, 5, 2, 0, 3, 5, 4, 4, 4},
         "does not fit the search (error 801)"},
        // 158^4 + 59^4 = 134^4 + 133^4: the sieved search of two left terms, and FAST.
        {"SUM=4,158,159,2,2,0,158,0", "S2-158.4", {3, 4, 158, 2, 2, 0, 0, 0, 157, 59}, "holds another value"},
        {"SUM=4,158,159,2,2,0,158,0",
         "S2-158.4",
         {3, 4, 158, 2, 2, 0, 0, 0, 158, 159},
         "left terms out of order"},
        {"FAST=4,158,159,2,3,0,158,7",
         "F2-158.4",
         {3, 4, 158, 2, 3, 0, 0, 1, 158, 59, 180},
         "larger than the left"},
        {"FAST=4,158,159,2,3,0,158,7",
         "F2-158.4",
         {3, 4, 158, 2, 3, 0, 0, 1, 158, 0, 100},
         "outside the table"},
        {"FAST=4,158,159,2,3,0,158,7",
         "F2-158.4",
         {3, 4, 158, 2, 0, 0, 0, 0, 158, 59},
         "holds no right terms"},
    };
    // The findings, the done lines and the queue of a run; "Internal error" would end the item.
    auto run = [](const Case& c, bool withFile, PaneCapture* pane) {
        TempWorkFolder folder;
        while (GetQueueCount() > 0) RemoveWorkItem(0);
        ClearControlBits(~0u);
        if (withFile) folder.Write(c.file, CheckpointBytes(c.fields));
        RunLine(c.line);
        std::vector<std::string> lines;
        for (const std::string& line : pane->Lines())
            if (line.rfind("New result: ", 0) == 0 || line.find(" done in ") != std::string::npos)
                lines.push_back(line.substr(0, line.find(" done in ")));
        EXPECT_EQ(GetQueueCount(), 0) << c.line;
        EXPECT_FALSE(folder.Exists(c.file)) << c.line;
        return lines;
    };
    for (const Case& c : cases) {
        PaneCapture fresh;
        const std::vector<std::string> expected = run(c, false, &fresh);
        PaneCapture pane;
        EXPECT_EQ(run(c, true, &pane), expected) << c.line << " " << c.message << "\n" << pane.Text();
        EXPECT_TRUE(pane.Contains(std::string("Checkpoint file ") + c.file)) << c.message << "\n"
                                                                             << pane.Text();
        EXPECT_TRUE(pane.Contains(c.message)) << c.message << "\n" << pane.Text();
        EXPECT_FALSE(pane.Contains("Internal error")) << c.message;
        EXPECT_FALSE(pane.Contains("Adjusting number of right terms")) << c.message;
    }
}

TEST(GeneralSearch, SievedItemRunsEndToEnd) {
    TempWorkFolder folder;
    PaneCapture pane;
    EXPECT_EQ(RunLine("SUM=4,157,160,2,2,0,157,0"), 0);
    EXPECT_TRUE(pane.Contains("New result: (4,2,2) 158+59=134+133")) << pane.Text();
    EXPECT_TRUE(pane.Contains("(4,2,1) 158 done in 0 seconds"));
    EXPECT_TRUE(pane.Contains("(4,2,1) 159 done in 0 seconds"));
    EXPECT_EQ(pane.Count("Internal error"), 0);
    EXPECT_EQ(GetQueueCount(), 0);
}

// Items with fewer right terms than left ones, or whose n mode Best lowered to 1, wrote false lines
// ((2,3,2) 1+2*2=4+1), overran the sieved kernel's frames and went on reporting two-term solutions;
// now they report only what a search of that n finds.
TEST(GeneralSearch, FewerRightTermsThanLeftReportOnlyTrueSolutions) {
    TempWorkFolder folder;
    PaneCapture pane;
    EXPECT_EQ(RunLine("SUM=2,2,30,3,1,2,2,0"), 0);
    EXPECT_EQ(RunLine("SUM=2,2,20,2,1,2,2,0"), 0);
    EXPECT_EQ(RunLine("SUM=4,559,600,2,1,0,559,0"), 0);
    EXPECT_TRUE(ResultLines(pane).empty()) << pane.Text();
    EXPECT_FALSE(pane.Contains("Internal error")) << pane.Text();
    EXPECT_EQ(RunLine("SUM=4,150,300,2,2,0,150,0"), 0);
    EXPECT_EQ(ResultLines(pane), std::vector<std::string>{"New result: (4,2,2) 158+59=134+133"});
    EXPECT_TRUE(pane.Contains("Searching (4,2,1) at 299")) << pane.Text();
}

// The table of a value reaches as far as its left sum allows, so a right term above the bound of
// the left terms near the top of a width is found ("max 1128" lost 1141 here).
TEST(GeneralSearch, RightTermsReachWhatTheLeftSumAllows) {
    TempWorkFolder folder;
    PaneCapture pane;
    EXPECT_EQ(RunLine("SUM=3,894,895,3,2,2,894,0"), 0);
    EXPECT_TRUE(pane.Contains("Searching (3,3,2) at 894 (30.997356 bits, max 1291)")) << pane.Text();
    const auto lines = ResultLines(pane);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "New result: (3,3,2) 894+893+442=1141+302"), lines.end());
}

// A kernel that hands over a false solution (here through the seam before the line is built) has
// its line checked exactly: nothing reaches the results file, the run ends with an internal error
// and the item stays queued at its value.
TEST(GeneralSearch, FalseSolutionIsCaughtAndTheItemKept) {
    TempWorkFolder folder;
    for (const char* line :
         {"SUM=3,12,13,2,2,0,12,0", "FAST=3,12,13,2,2,0,12,1000", "SUM=4,158,159,2,2,2,158,0"}) {
        PaneCapture pane;
        BeforeResultLineHook = [] { solutionTerms[SearchLeftTerms] += 1; };
        EXPECT_EQ(RunLine(line), 1) << line;
        BeforeResultLineHook = nullptr;
        EXPECT_TRUE(ResultLines(pane).empty()) << pane.Text();
        EXPECT_TRUE(pane.Contains("Internal error 7777: a result line failed its exact check"))
            << pane.Text();
        EXPECT_EQ(QueueLine0(), line);
        EXPECT_EQ(folder.Read("SOLUTION.TXT").find("=10+9"), std::string::npos);
        EXPECT_EQ(folder.Read("SOLUTION.TXT").find("=134+133"), std::string::npos);
        RemoveWorkItem(0);
    }
}
