#include "core/work_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "platform/files.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// The report ParseWorkLine makes for a line, or "" when it is accepted.
std::string Refusal(const std::string& line) {
    WorkItem item;
    std::string message;
    ParseWorkLine(line, &item, &message);
    return message;
}

std::string Message(const char* rule, const std::string& line) {
    std::string text(rule);
    return text.replace(text.find("%s"), 2, line);
}

}  // namespace

TEST(WorkQueue, RulesAndMessages) {
    struct Case {
        const char* line;
        const char* rule;  // nullptr: accepted
    } cases[] = {
        {"SUM=5,2,100,5,6,0,2,0", "Illegal number of left terms in INI file: %s\n"},
        {"SUM=5,2,100,5,6,2,2,0", nullptr},
        {"SUM=5,2,100,3,0,0,2,0", "Illegal number of right terms in INI file: %s\n"},
        // n lowered below m by the search mode after 12^3+1^3 = 10^3+9^3: the rest of the range stays.
        {"SUM=3,11,150,2,1,0,11,0", nullptr},
        {"SUM=5,2,100,3,2,2,2,0", nullptr},
        {"SUM=1,2,100,1,2,0,2,0", "Illegal power in INI file: %s\n"},
        {"SUM=4096,2,3,1,2,0,2,0", "Illegal power in INI file: %s\n"},
        {"SUM=5,100,100,2,3", "No range in INI file: %s\n"},
        {"SUM=100,2,34,2,3,0,2,0", nullptr},
        {"SUM=100,2,35,2,3,0,2,0", "Overflow on endrange in INI file: %s\n"},
        {"SUM=100,35,40,2,3,0,35,0", "Overflow on startrange in INI file: %s\n"},
        {"SUM=256,2,3,1,2,0,2,0", nullptr},
        {"SUM=256,2,4,1,2,0,2,0", "Overflow on endrange in INI file: %s\n"},
        {"SUM=5,2,4294967295,1,2,0,2,0", nullptr},
        {"FAST=5,2,100,2,3,0,2,0", "Depth cannot be 0 in INI file: %s\n"},
        {"FAST=5,2,100,2,3,0,2,1", nullptr},
        {"QUARN=4,100,200,1", "Illegal power in INI file: %s\n"},
        {"QUARN=5,200,200,1", "No range in INI file: %s\n"},
        {"VELTO=3,20,20,64", "No range in INI file: %s\n"},
        {"ADD=4,100,50,3,0", nullptr},
        {"ADD=4,1,100,1,16", "Illegal number of terms in INI file: %s\n"},
        {"ADD=1,1,100,3,16", "Illegal power in INI file: %s\n"},
        {"FOO=1", "Illegal line in INI file: %s\n"},
        {"", "Illegal line in INI file: %s\n"},
        {"SUM=-1,2,100,2,3", "Illegal power in INI file: %s\n"},  // a negative field is a huge value
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.line), c.rule ? Message(c.rule, c.line) : "") << c.line;
}

TEST(WorkQueue, NormalisationAndFields) {
    WorkItem item;
    std::string message;
    ASSERT_EQ(ParseWorkLine("sum=5,2,100,2,3", &item, &message), Sum);
    EXPECT_EQ(FormatWorkItem(item), "SUM=5,2,100,2,3,0,2,0");
    ASSERT_EQ(ParseWorkLine("SUM=5,0,100,2,3,0,0,0", &item, &message), Sum);
    EXPECT_EQ(item.start, 2u);
    EXPECT_EQ(item.current, 2u);
    ASSERT_EQ(ParseWorkLine("SUM=5,2,100,2,3,0,150,0", &item, &message), Sum);
    EXPECT_EQ(item.current, 2u);
    ASSERT_EQ(ParseWorkLine("SUM=5,2,100,2,7000,0,2,0", &item, &message), Sum);
    EXPECT_EQ(item.rightTerms, 6000u);
    ASSERT_EQ(ParseWorkLine("VELTO=3,10,20,64 trailing text", &item, &message), Velto);
    EXPECT_EQ(item.variant, 3u);
    EXPECT_EQ(item.start, 10u);
    EXPECT_EQ(item.end, 20u);
    EXPECT_EQ(item.memoryMB, 64u);
    EXPECT_EQ(item.power, 0u);
    ASSERT_EQ(ParseWorkLine("ADD=4,100,50,3,0", &item, &message), Add);
    EXPECT_EQ(item.memoryMB, 1u);
    ASSERT_EQ(ParseWorkLine("Fast= 7, 2,9,1,3,1,5,2", &item, &message), Fast);
    EXPECT_EQ(FormatWorkItem(item), "FAST=7,2,9,1,3,1,5,2");
}

TEST(WorkQueue, InvalidLinesAreReportedAndRemoved) {
    TempWorkFolder folder;
    PaneCapture capture;
    folder.Write("WORKSUM.INI", "FOO=1\r\nQUARN=5,9,9,1\r\nVELTO=3,10,20,64\r\n");
    WorkItem item;
    EXPECT_EQ(ParseWorkItem(0, &item), Velto);
    EXPECT_EQ(GetQueueCount(), 1);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\n");
    std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("Illegal line in INI file: FOO=1\r\n"), std::string::npos);
    EXPECT_NE(results.find("No range in INI file: QUARN=5,9,9,1\r\n"), std::string::npos);
    EXPECT_EQ(ParseWorkItem(1, &item), NoWork);
}

TEST(WorkQueue, UpdateRewritesEverySameItemAndRemovesFinished) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI",
                 "sum=5,2,100,2,3\r\nVELTO=3,10,20,64\r\nSUM=5,7,100,2,4,0,7,0\r\nSUM=5,2,100,2,3,0,2,9\r\n");
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), Sum);
    item.start = item.current = 50;
    item.rightTerms = 2;
    UpdateWorkItem(item);
    EXPECT_EQ(folder.Read("WORKSUM.INI"),
              "SUM=5,50,100,2,2,0,50,0\r\nVELTO=3,10,20,64\r\nSUM=5,50,100,2,2,0,50,0\r\nSUM=5,2,100,2,3,0,2,"
              "9\r\n");
    item.start = item.end;
    UpdateWorkItem(item);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\nSUM=5,2,100,2,3,0,2,9\r\n");
}

// The front end writes out the pane lines it holds before the queue line moves past their work: the
// hook sees the queue file as it was.
namespace {
std::string queueAtHook;
void RecordQueueAtHook() { ReadWholeFile("WORKSUM.INI", &queueAtHook); }
}  // namespace

TEST(WorkQueue, ProgressSaveHookRunsBeforeTheQueueLineMoves) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "SUM=5,2,100,2,3,0,2,0\r\n");
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), Sum);
    item.start = item.current = 50;
    ProgressSaveHook = RecordQueueAtHook;
    UpdateWorkItem(item);
    ProgressSaveHook = nullptr;
    EXPECT_EQ(queueAtHook, "SUM=5,2,100,2,3,0,2,0\r\n");
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "SUM=5,50,100,2,3,0,50,0\r\n");
}

// A power cut after the queue line moved must not take the lines of the work it counts as done: what
// was appended since the last save is synced first; a save with nothing new syncs nothing.
TEST(WorkQueue, AppendedResultsAreSyncedBeforeTheQueueLineMoves) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "SUM=5,2,100,2,3,0,2,0\r\n");
    SetSettingInt("Dialup", 2);
    WorkItem item;
    ASSERT_EQ(ParseWorkItem(0, &item), Sum);
    SyncAppendedResults();  // what earlier tests left
    std::vector<std::string> trace;
    SetFileTraceForTesting(&trace);
    RecordResult("(5,2,2) 2 done in 0 seconds");
    item.start = item.current = 3;
    UpdateWorkItem(item);
    item.start = item.current = 4;
    UpdateWorkItem(item);
    SetFileTraceForTesting(nullptr);
    SetSettingInt("Dialup", 0);
    // The outbox is rewritten, and synced, with every line.
    EXPECT_EQ(trace, (std::vector<std::string>{"replace LOG.TXT", "sync SOLUTION.TXT", "replace WORKSUM.INI",
                                               "replace WORKSUM.INI"}));
}

TEST(WorkQueue, RemoveRunningItemOnlyWhenLineZeroStillHoldsIt) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "VELTO=3,10,20,64\r\n");
    WorkItem other;
    std::string message;
    ParseWorkLine("VELTO=4,10,20,64", &other, &message);
    RemoveRunningItem(other);
    EXPECT_EQ(GetQueueCount(), 1);
    WorkItem same;
    ParseWorkLine("VELTO=3,15,20,64", &same, &message);  // progress fields differ, identity is equal
    RemoveRunningItem(same);
    EXPECT_EQ(GetQueueCount(), 0);
}

TEST(WorkQueue, FullQueueRefusesTheLine) {
    TempWorkFolder folder;
    PaneCapture capture;
    folder.Write("POWERHUNT.INI", "MaxExponents=2\r\n");
    folder.Write("WORKSUM.INI", "VELTO=3,10,20,64\r\nVELTO=4,10,20,64\r\n");
    EXPECT_FALSE(QueueWorkLine("VELTO=5,10,20,64"));
    AddWorkItem("VELTO=5,10,20,64");
    EXPECT_TRUE(capture.Contains("Range truncated.  Maximum number of exponents exceeded."));
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\nVELTO=4,10,20,64\r\n");
    SetQueueLine(5, "QUARN", "5,1,2,3");  // past the end: appended
    std::string line;
    ASSERT_TRUE(GetQueueLine(2, &line));
    EXPECT_EQ(line, "QUARN=5,1,2,3");
    EXPECT_FALSE(GetQueueLine(-1, &line));
}

TEST(WorkQueue, StatusText) {
    TempWorkFolder folder;
    EXPECT_EQ(QueueStatusText(), "You have no work queued up.");
    ResetTextFileCacheForTesting();
    folder.Write("WORKSUM.INI",
                 "SUM=5,2,100,2,3,0,7,10\r\nSUM=5,2,100,2,3\r\nADD=4,1,100,3,16\r\nQUARN=5,10,20,3\r\n"
                 "VELTO=3,10,20,64\r\nFAST=3,12,13,2,2,0,12,1000\r\n");
    EXPECT_EQ(QueueStatusText(),
              "Below is a report on the work you have queued.\n"
              "k=5, from 2 to 100, m=2, n=3 (current=7, duration=10)\n"
              "k=5, from 2 to 100, m=2, n=3 (current=2)\n"
              "k=4, from 1 to 100, 3 terms, 16 megabytes\n"
              "Quarn3 on k=5, from 10 to 20\n"
              "Velto3, from 10 to 20 using 64 megabytes\n"
              "Fast k=3, from 12 to 13, m=2, n=2 (current=12, depth=1000)\n");
}

TEST(WorkQueue, StatusTextStopsGrowingPast1800Characters) {
    TempWorkFolder folder;
    std::string queue;
    for (int i = 0; i < 60; ++i) queue += "VELTO=3,10," + std::to_string(1000000 + i) + ",64\r\n";
    folder.Write("WORKSUM.INI", queue);
    std::string text = QueueStatusText();
    EXPECT_GE(text.size(), 1800u);
    EXPECT_LT(text.size(), 1900u);
}
