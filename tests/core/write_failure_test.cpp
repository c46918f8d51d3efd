// Writes that fail: the results file, the outbox and the queue. The queue line must never move past
// work whose lines are not on disk, a cut append must leave no torn line, and the failure must stop the
// computation with a message that names the file and the reason.
#include "core/write_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/outbox.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kLine = "SUM=5,2,100,2,3,0,2,0";

WorkItem RunningItem() {
    WorkItem item;
    EXPECT_EQ(ParseWorkItem(0, &item), Sum);
    return item;
}

void MoveTo(WorkItem* item, uint32_t value) {
    item->start = item->current = value;
    UpdateWorkItem(*item);
}

}  // namespace

// A full disk in the middle of a finding's append: the part written is cut off again, the failure
// stops the computation, the queue line keeps its place and no checkpoint can record the lost finding;
// the next start writes it whole.
TEST(WriteFailure, FullDiskDuringAResultKeepsTheQueueLineAndLeavesNoTornLine) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", std::string(kLine) + "\r\n");
    PaneCapture capture;
    WorkItem item = RunningItem();
    ReportLine("first\n");
    const std::string before = folder.Read("SOLUTION.TXT");
    ControlFlags.store(0);

    InjectWriteFaultForTesting("SOLUTION.TXT", ENOSPC, 5);
    RecordResult("144^5 = 133^5 + 110^5 + 84^5 + 27^5");
    EXPECT_EQ(folder.Read("SOLUTION.TXT"), before);
    EXPECT_TRUE(WriteFailed());
    EXPECT_TRUE(PollControlFlags() & StopRequested);
    EXPECT_TRUE(
        capture.Contains("Cannot write SOLUTION.TXT: No space left on device; the computation stops and the "
                         "queue keeps its place."));

    // Space is back, but this run has lost a line: nothing may count the work as done.
    InjectWriteFaultForTesting("", 0);
    MoveTo(&item, 50);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), std::string(kLine) + "\r\n");
    EXPECT_FALSE(ReplaceFileAtomically("S2-50.5", "x", 1));
    EXPECT_FALSE(ReplaceFileAtomically("A5-3.BAK", "x", 1));
    EXPECT_FALSE(folder.Exists("S2-50.5"));
    EXPECT_TRUE(ReplaceFileAtomically("USERS.DAT", "x", 1));

    // A new computation tries again.
    ClearWriteFailure();
    RecordResult("144^5 = 133^5 + 110^5 + 84^5 + 27^5");
    MoveTo(&item, 50);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "SUM=5,50,100,2,3,0,50,0\r\n");
    std::string text = folder.Read("SOLUTION.TXT");
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.find("144^5 = 133^5 + 110^5 + 84^5 + 27^5 S3:"), before.size());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Data the system could not make durable (fdatasync fails, EIO) counts as lost.
TEST(WriteFailure, FailedSyncOfTheResultsKeepsTheQueueLine) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", std::string(kLine) + "\r\n");
    WorkItem item = RunningItem();
    InjectWriteFaultForTesting("SOLUTION.TXT", EIO, 1 << 20, /*syncsToo=*/true);
    RecordResult("(5,2,3) 2 done in 0 seconds");
    EXPECT_FALSE(WriteFailed());
    MoveTo(&item, 3);
    EXPECT_TRUE(WriteFailed());
    EXPECT_EQ(WriteFailureMessage(),
              "Cannot write SOLUTION.TXT: Input/output error; the computation stops and the queue keeps its "
              "place.\n");
    EXPECT_EQ(folder.Read("WORKSUM.INI"), std::string(kLine) + "\r\n");
}

// A signed line the outbox could not store is not kept in memory either (it would be lost at exit, or
// written later behind a queue that moved on): the failure stops the computation, and after it the
// outbox takes no lines of the work that will be computed again.
TEST(WriteFailure, OutboxLineThatCannotBeStoredStopsTheComputation) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", std::string(kLine) + "\r\n");
    SetSettingInt("Dialup", 2);
    WorkItem item = RunningItem();
    RecordResult("(5,2,3) 2 done in 0 seconds");
    ASSERT_EQ(OutboxLineCount(), 1);

    InjectWriteFaultForTesting("LOG.TXT", ENOSPC, 0);
    RecordResult("(5,2,3) 3 done in 0 seconds");
    EXPECT_EQ(OutboxLineCount(), 1);
    EXPECT_EQ(WriteFailureMessage(),
              "Cannot write LOG.TXT: No space left on device; the computation stops and the queue keeps its "
              "place.\n");
    MoveTo(&item, 4);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), std::string(kLine) + "\r\n");

    InjectWriteFaultForTesting("", 0);
    RecordResult("(5,2,3) 4 done in 0 seconds");  // the search winding down after the stop
    EXPECT_EQ(OutboxLineCount(), 1);
    ResetTextFileCacheForTesting();
    EXPECT_EQ(OutboxLineCount(), 1);
}

// The queue file itself cannot be replaced (a full disk, a folder that cannot be written): the line in
// memory goes back to what the file holds, and the failure stops the computation.
TEST(WriteFailure, QueueThatCannotBeRewrittenStopsAndKeepsMemoryAndFileAlike) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", std::string(kLine) + "\r\n");
    WorkItem item = RunningItem();
    InjectWriteFaultForTesting("WORKSUM.INI", ENOSPC, 0);
    MoveTo(&item, 10);
    EXPECT_EQ(WriteFailureMessage(),
              "Cannot write WORKSUM.INI: No space left on device; the computation stops and the queue keeps "
              "its place.\n");
    std::string line;
    ASSERT_TRUE(GetQueueLine(0, &line));
    EXPECT_EQ(line, kLine);
    EXPECT_EQ(TryQueueWorkLine("VELTO=3,10,20,64"), QueueAddResult::NotWritten);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(GetQueueCount(), 1);
    EXPECT_EQ(QueueNotWrittenMessage(ENOSPC),
              "Cannot write WORKSUM.INI: No space left on device; the line is not queued.\n");
}

// A line cut by a crash of an earlier run (or a cut that could not be taken back) is ended before the
// next text, so that a finding never glues onto it.
TEST(WriteFailure, CutLastLineIsEndedBeforeTheNextAppend) {
    TempWorkFolder folder;
    folder.Write("SOLUTION.TXT", "done line\r\nhalf a li");
    ReportLine("next\n");
    std::string text = folder.Read("SOLUTION.TXT");
    EXPECT_EQ(text.substr(0, 23), "done line\r\nhalf a li\r\n[");
    EXPECT_EQ(text.substr(text.size() - 6), "next\r\n");
}

TEST(WriteFailure, CheckpointNames) {
    for (const char* name :
         {"S2-50.5", "F1-7.3", "S2-5.BAK", "A5-3", "A5-3.BAK", "R20-7", "R20-7.BAK", "/w/S2-50.5"})
        EXPECT_TRUE(IsCheckpointFileName(name)) << name;
    for (const char* name :
         {"SOLUTION.TXT", "S2-", "A-3", "R20", "USERS.DAT", "VELTO20", "S2-5.6.7", "A5-3.tmp", ""})
        EXPECT_FALSE(IsCheckpointFileName(name)) << name;
}

// Settings that cannot be stored are said in the pane, whoever changed them (a dialog of the desktop
// program, the network client storing the user number); the value holds in memory for this run.
TEST(WriteFailure, SettingThatCannotBeStoredIsSaidInThePane) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "UserID=5\r\n");
    PaneCapture capture;
    InjectWriteFaultForTesting("POWERHUNT.INI", ENOSPC);
    EXPECT_FALSE(SetSettingInt("UserID", 6));
    InjectWriteFaultForTesting("", 0);
    EXPECT_TRUE(capture.Contains("Cannot write POWERHUNT.INI: No space left on device; the change is not saved."));
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "UserID=5\r\n");
    EXPECT_EQ(GetSettingInt("UserID"), 6);
}
