// The Quarn driver: "done" lines per block, the save, stop and ForceDisplay paths, and the items it
// refuses. Kernels are replaced by small routines that raise requests and count candidates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "search/quarn/quarn_kernels.h"
#include "search/quarn/quarn_search.h"
#include "search/quarn/quarn_tables.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// What the replacement kernel does at each value.
int32_t saveAt = -1, stopAt = -1;
// Values in the order of the kernel calls, so front() is the first value searched and back() the
// last.
std::vector<int32_t> searched;

// The requests are raised while the value is still being searched, so the driver meets them when
// this call returns. The candidate is added first, so even a value cut short by a stop has been
// counted.
void FakeKernel(int32_t n) {
    searched.push_back(n);
    candidateCount += 1;  // one candidate per value
    if (n == saveAt) RaiseControlBits(SaveRequested);
    if (n == stopAt) RaiseControlBits(StopRequested);
}

// One test's surroundings. The control bits are process-wide, so they are cleared on the way in
// and on the way out, and the allocator that one test replaces is put back.
struct DriverRun {
    TempWorkFolder folder;
    PaneCapture pane;
    DriverRun() { ControlFlags.store(0); }
    ~DriverRun() {
        ControlFlags.store(0);
        QuarnTableAlloc = std::malloc;
    }

    // Queues the line and runs the driver once on queue line 0.
    void Run(const char* line) {
        // A null line runs whatever the queue still holds; the tests use it to resume an item that
        // an earlier run left behind.
        if (line) {
            // A fatal assertion returns from Run only, not from the test that called it, and it
            // needs a function returning void.
            ASSERT_TRUE(QueueWorkLine(line));
        }
        WorkItem item;
        ASSERT_EQ(ParseWorkItem(0, &item), uint32_t{Quarn});
        QuarnSearch(&item);
    }
    std::vector<std::string> Queue() const {
        std::vector<std::string> lines;
        std::string line;
        for (int i = 0; GetQueueLine(i, &line); ++i) lines.push_back(line);
        return lines;
    }
    int DoneLines() const { return pane.Count(" done in "); }
};

// Swaps one type's entry in the table that the driver calls through.
void UseFakeKernel(uint32_t type) { QuarnKernels[type] = FakeKernel; }

TEST(QuarnSearch, OneValueItemWritesOneDoneLineAndLeavesTheQueue) {
    DriverRun run;
    UseFakeKernel(24);
    // A stale 77 stands in the clock beforehand; the "0 seconds" expected below shows that the
    // driver starts its block from zero.
    elapsedSeconds.store(77);
    // The end of an item is exclusive: 301,302 is the single value 301, which the done line prints
    // as 301-301.
    run.Run("QUARN=5,301,302,24");
    EXPECT_EQ(searched, std::vector<int32_t>{301});
    EXPECT_TRUE(run.pane.Contains("Searching 5 5's on 301 Quarn24"));
    EXPECT_EQ(run.pane.Title(), "Powerhunt - k=5, from 301 to 302");
    EXPECT_TRUE(run.pane.Contains("(5,24) 301-301 done in 0 seconds (1 candidates) S3:"));
    EXPECT_EQ(run.DoneLines(), 1);
    EXPECT_TRUE(run.Queue().empty());
    EXPECT_NE(run.folder.Read("SOLUTION.TXT").find("(5,24) 301-301 done in 0 seconds (1 candidates)"),
              std::string::npos);
    EXPECT_EQ(QuarnN, 0) << "tables released";
}

TEST(QuarnSearch, StopDuringTheFirstValueKeepsStartSoTheValueIsSearchedAgain) {
    DriverRun run;
    UseFakeKernel(7);
    stopAt = 301;
    run.Run("QUARN=5,301,320,7");
    // No value was finished, so there is no range to report and the queued start stays at 301.
    EXPECT_EQ(run.DoneLines(), 0);
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,301,320,7"});
    // The stop bit is still set from the first run and would otherwise be pending when the item is
    // resumed.
    ControlFlags.store(0);
    stopAt = -1;
    searched.clear();
    run.Run(nullptr);
    EXPECT_EQ(searched.front(), 301);
    // 301 to 319 is 19 values with one candidate each; the candidate counted in the interrupted
    // run is not carried over.
    EXPECT_TRUE(run.pane.Contains("(5,7) 301-319 done in 0 seconds (19 candidates)"));
}

TEST(QuarnSearch, StopAfterFinishedValuesWritesThemAndKeepsTheInterruptedOne) {
    DriverRun run;
    UseFakeKernel(7);
    stopAt = 304;
    run.Run("QUARN=5,301,320,7");
    // Four candidates for three finished values: the fourth was counted in 304 before the stop
    // took effect. The range ends at 303 and 304 becomes the new start, so that value will be
    // searched again.
    EXPECT_TRUE(run.pane.Contains("(5,7) 301-303 done in 0 seconds (4 candidates)"));
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,304,320,7"});
}

// A save tick after s … s+3 closes that block; the next block starts at s+4 with both counters at 0 and
// reports only its own candidates.
TEST(QuarnSearch, SaveTickClosesTheBlockAndMovesStart) {
    DriverRun run;
    UseFakeKernel(30);
    saveAt = 403;
    stopAt = 406;
    // Set before the run so that the last check can show the save clearing it.
    ControlFlags.store(DisplayRequested);
    run.Run("QUARN=5,400,410,30");
    EXPECT_TRUE(run.pane.Contains("(5,30) 400-403 done in 0 seconds (4 candidates)"));
    // The block covers 404 and 405, but the interrupted 406 has already added its candidate, which
    // makes 3.
    EXPECT_TRUE(run.pane.Contains("(5,30) 404-405 done in 0 seconds (3 candidates)"));
    EXPECT_EQ(run.DoneLines(), 2);
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,406,410,30"});
    EXPECT_EQ(ControlFlags.load() & DisplayRequested, 0u) << "a save clears every bit but a stop";
}

TEST(QuarnSearch, SaveOnTheLastValueLeavesNoSecondDoneLine) {
    DriverRun run;
    UseFakeKernel(30);
    // 409 is the last value below the end 410, so the save closes the block at the moment the item
    // is finished; a second done line would have an empty range.
    saveAt = 409;
    stopAt = -1;
    run.Run("QUARN=5,400,410,30");
    EXPECT_TRUE(run.pane.Contains("(5,30) 400-409 done in 0 seconds (10 candidates)"));
    EXPECT_EQ(run.DoneLines(), 1);
    EXPECT_TRUE(run.Queue().empty());
}

TEST(QuarnSearch, ForceDisplayDoesOneValuePerCall) {
    DriverRun run;
    UseFakeKernel(2);
    SetSettingInt("ForceDisplay", 1);
    run.Run("QUARN=5,131,134,2");
    // The first call returns after 131 with the start moved on to 132; the two later calls take
    // 132 and 133, and the last one empties the queue.
    EXPECT_EQ(searched, std::vector<int32_t>{131});
    EXPECT_TRUE(run.pane.Contains("(5,2) 131-131 done in 0 seconds (1 candidates)"));
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,132,134,2"});
    run.Run(nullptr);
    run.Run(nullptr);
    EXPECT_TRUE(run.pane.Contains("(5,2) 133-133 done in 0 seconds (1 candidates)"));
    EXPECT_TRUE(run.Queue().empty());
}

TEST(QuarnSearch, TypeWithoutKernelIsReportedAndRemoved) {
    DriverRun run;
    ASSERT_TRUE(QueueWorkLine("QUARN=5,10,20,39"));
    // A second item shows that only the refused one leaves the queue.
    ASSERT_TRUE(QueueWorkLine("QUARN=5,10,20,24"));
    run.Run(nullptr);
    std::vector<std::string> lines = run.pane.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Searching 5 5's on 10 Quarn39");
    EXPECT_EQ(lines[1], "Unimplemented Quarn routine");
    EXPECT_EQ(lines[2], "Internal error 6000 on 5,10,20,39");
    EXPECT_EQ(ComputeError, kErrorUnimplementedQuarn);
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,10,20,24"});
    EXPECT_NE(run.folder.Read("SOLUTION.TXT").find("Internal error 6000 on 5,10,20,39"), std::string::npos);
}

TEST(QuarnSearch, PowerOtherThanFiveSearchesNothing) {
    DriverRun run;
    // The item is filled in by hand and goes straight to the driver, bypassing the queue and its
    // parser.
    WorkItem item;
    item.kind = Quarn, item.power = 7, item.start = 10, item.end = 20, item.variant = 24;
    QuarnSearch(&item);
    EXPECT_EQ(ComputeError, kErrorUnimplementedQuarn);
    // This is the sole line: the power is refused before the "Searching" line that a type without
    // a kernel still gets.
    EXPECT_EQ(run.pane.Lines(), std::vector<std::string>{"Unimplemented Quarn routine"});
}

// The kernels index their tables by n: an item reaching the table size is refused before any value.
TEST(QuarnSearch, RangeBeyondTheTableSizeIsRefusedAndRemoved) {
    DriverRun run;
    UseFakeKernel(24);
    UseFakeKernel(0);
    // With end 200001 the last value would be 200000, one past the last index of a table of 200000
    // entries. Type 0 has tables of 100000, so 100001 is refused there in the same way.
    ASSERT_TRUE(QueueWorkLine("QUARN=5,199990,200001,24"));
    ASSERT_TRUE(QueueWorkLine("QUARN=5,99990,100001,0"));
    ASSERT_TRUE(QueueWorkLine("QUARN=5,199990,200000,24"));
    run.Run(nullptr);
    run.Run(nullptr);
    EXPECT_TRUE(run.pane.Contains(
        "Quarn24 searches values below 200000 only; item removed: QUARN=5,199990,200001,24"));
    EXPECT_TRUE(
        run.pane.Contains("Quarn0 searches values below 100000 only; item removed: QUARN=5,99990,100001,0"));
    EXPECT_TRUE(searched.empty());
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,199990,200000,24"});
    // An end equal to the table size is accepted, since the last value searched is then 199999.
    run.Run(nullptr);
    EXPECT_EQ(searched.back(), 199999);
    EXPECT_TRUE(run.Queue().empty());
}

TEST(QuarnSearch, TablesThatCannotBeAllocatedHaltWithTheItemKept) {
    DriverRun run;
    UseFakeKernel(24);
    // A lambda without captures converts to the plain function pointer that the hook holds.
    QuarnTableAlloc = [](size_t) -> void* { return nullptr; };
    run.Run("QUARN=5,301,302,24");
    EXPECT_TRUE(
        run.pane.Contains("Not enough memory for the tables of Quarn24; the item stays queued: "
                          "QUARN=5,301,302,24"));
    EXPECT_TRUE(searched.empty());
    // The driver raises the stop bit itself, and the item stays in the queue unchanged.
    EXPECT_NE(ControlFlags.load() & StopRequested, 0u);
    EXPECT_EQ(run.Queue(), std::vector<std::string>{"QUARN=5,301,302,24"});
}

// The real kernel through the driver: the known relation appears as a signed candidate line, counted in
// its block's "done" line.
TEST(QuarnSearch, RunsTheRealKernelOnTheKnownRelation) {
    DriverRun run;
    run.Run("QUARN=5,133,134,2");
    // The kernel prints four terms of 27^5 + 84^5 + 110^5 + 133^5 = 144^5; the signed sum shown
    // equals -110^5, which is what makes it a candidate.
    EXPECT_TRUE(run.pane.Contains("Quarn2:      133^5 +       27^5 +       84^5 -      144^5 S3:"));
    // The seconds are left out of the match because a real search takes a varying time.
    EXPECT_TRUE(run.pane.Contains("(5,2) 133-133 done in "));
    EXPECT_TRUE(run.pane.Contains(" seconds (1 candidates) S3:"));
    EXPECT_TRUE(run.Queue().empty());
}

}  // namespace
