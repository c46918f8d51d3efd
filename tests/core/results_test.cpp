#include "core/results.h"
#include "core/write_failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "core/outbox.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {
int CountStamps(const std::string& text) {
    int n = 0;
    for (size_t p = 0; (p = text.find("\r\n[", p)) != std::string::npos; ++p) ++n;
    return n + (text.rfind("[", 0) == 0 ? 1 : 0);
}
}  // namespace

TEST(Results, StampLineAtFirstWriteAndAfter300Seconds) {
    TempWorkFolder folder;
    setenv("TZ", "UTC", 1);
    SetTestClock(1000000000);  // Sun Sep  9 01:46:40 2001
    ReportLine("one\n");
    SetTestClock(1000000010);
    ReportLine("two\n");
    SetTestClock(1000000300);
    ReportLine("three\n");  // exactly 300 seconds after the stamp: none
    SetTestClock(1000000301);
    ReportLine("four\n");
    std::string text = folder.Read("SOLUTION.TXT");
    EXPECT_EQ(text.rfind("[Sun Sep  9 01:46:40 2001]\r\none\r\ntwo\r\nthree\r\n[", 0), 0u) << text;
    EXPECT_EQ(CountStamps(text), 2);
    EXPECT_EQ(text.substr(text.size() - 6), "four\r\n");
    SetTestClock(0);
}

// A clock that steps back (a machine that booted in 2096, then corrected) or stands before 1970 or
// within 300 seconds after it must not silence the stamps.
TEST(Results, StampAfterTheClockMovedThreeHundredSecondsEitherWay) {
    TempWorkFolder folder;
    setenv("TZ", "UTC", 1);
    struct Step {
        int64_t clock;
        bool stamp;
    } steps[] = {
        {4000000000, true},   // 2096
        {1000000000, true},   // stepped back
        {1000000100, false},  // 100 seconds on
        {999999701, false},   // back by 299 seconds
        {999999699, true},    // back by 301
        {-100000, true},      // 1969
        {-99800, false},      // 200 seconds on
        {100, true},          // just after the epoch
        {200, false},         // 100 seconds on
    };
    int expected = 0;
    for (const Step& step : steps) {
        SetTestClock(step.clock);
        ReportLine("x\n");
        expected += step.stamp;
        EXPECT_EQ(CountStamps(folder.Read("SOLUTION.TXT")), expected) << step.clock;
    }
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("[Tue Dec 30 20:13:20 1969]\r\n"), std::string::npos);
    SetTestClock(0);
}

TEST(Results, RecordResultSignsAndQueuesOnlyWithDialup) {
    TempWorkFolder folder;
    PaneCapture capture;
    SetSetting("UserName", "Ann");
    RecordResult("abc");
    EXPECT_TRUE(capture.Contains("abc S3:CA6598D0 Ann"));
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("abc S3:CA6598D0 Ann\r\n"), std::string::npos);
    EXPECT_FALSE(folder.Exists("LOG.TXT"));

    SetSetting("UserEmailAddr", "ann@example.org");
    SetSettingInt("Dialup", 2);
    RecordResult("abc\n");
    EXPECT_EQ(folder.Read("LOG.TXT"), "abc S3:CA6598D0 Ann, ann@example.org\r\n");
}

TEST(Results, LongResultLinesAreKeptWhole) {
    TempWorkFolder folder;
    SetSettingInt("DIALUP", 1);
    std::string text = "New result: " + std::string(3000, '1');
    RecordResult(text.c_str());
    std::string line;
    ASSERT_TRUE(GetFirstOutboxResult(&line));
    EXPECT_EQ(line.rfind(text, 0), 0u);
    EXPECT_EQ(line.size(), text.size() + 13);  // " S3:XXXXXXXX " and the empty user name
}

TEST(Results, BatchHoldsItsLinesUntilTheOutermostEnds) {
    TempWorkFolder folder;
    PaneCapture capture;
    ReportLine("before\n");
    {
        ResultsBatch outer;
        ReportLine("one\n");
        {
            ResultsBatch inner;
            ReportLineF("%s\n", "two");
            RecordResult("three");
        }
        AppendResultsFile("file only\n");
        EXPECT_EQ(folder.Read("SOLUTION.TXT").find("one"), std::string::npos);
        EXPECT_FALSE(capture.Contains("one"));
        for (int i = 0; i < 40; ++i) ReportLineF("line %d\n", i);
        EXPECT_TRUE(capture.Contains("line 20"));  // the pane gets long batches in parts, none lost
    }
    ReportLine("after\n");
    std::string text = folder.Read("SOLUTION.TXT");
    std::string expected = "before\r\none\r\ntwo\r\nthree S3:";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nfile only\r\nline 0\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 16), "line 39\r\nafter\r\n");
    std::vector<std::string> lines = capture.Lines();
    std::vector<std::string> shown = {"before", "one", "two"};
    ASSERT_GE(lines.size(), 45u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), shown);
    EXPECT_EQ(lines[3].rfind("three S3:", 0), 0u);
    EXPECT_EQ(lines[4], "line 0");
    EXPECT_EQ(lines[43], "line 39");
    EXPECT_EQ(lines[44], "after");
}

TEST(Results, HeldResultsReachTheFileAndOutboxOnRelease) {
    TempWorkFolder folder;
    PaneCapture capture;
    SetSettingInt("DIALUP", 1);
    HoldResults();
    RecordResult("first");
    {
        ResultsBatch batch;  // ends while the hold lasts: its lines stay held, in order
        ReportLine("second\n");
    }
    RecordResult("third");
    EXPECT_TRUE(capture.Contains("second"));  // the pane is not held
    EXPECT_FALSE(folder.Exists("SOLUTION.TXT"));
    EXPECT_FALSE(folder.Exists("LOG.TXT"));
    ReleaseResults();
    EXPECT_FALSE(ResultsHeld());
    std::string text = folder.Read("SOLUTION.TXT"), log = folder.Read("LOG.TXT");
    size_t first = text.find("first S3:"), second = text.find("second\r\n"), third = text.find("third S3:");
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << text;
    EXPECT_EQ(log.find("first S3:"), 0u) << log;
    EXPECT_NE(log.find("\r\nthird S3:"), std::string::npos) << log;
    SetSettingInt("DIALUP", 0);
}

TEST(Results, UnwritableResultsFileIsReported) {
    TempWorkFolder folder;
    PaneCapture capture;
    ASSERT_EQ(mkdir(folder.File("SOLUTION.TXT").c_str(), 0700), 0);
    ReportLine("lost\n");
    EXPECT_TRUE(capture.Contains("lost"));
    EXPECT_TRUE(capture.Contains(
        "Cannot write SOLUTION.TXT: Is a directory; the computation stops and the queue keeps its place."));
    EXPECT_TRUE(WriteFailed());
}

TEST(Results, DebugFileAppends) {
    TempWorkFolder folder;
    AppendDebugFile("a\n");
    AppendDebugFile("b\n");
    EXPECT_EQ(folder.Read("DEBUG.TXT"), "a\r\nb\r\n");
}

// The results file stays open between appends; each append still lands in the file the path names
// at that moment: after the user moved, removed or replaced it, and in the working folder of the time.
TEST(Results, AppendsFollowThePathWhileTheFileStaysOpen) {
    TempWorkFolder folder;
    ReportLine("one\n");
    ASSERT_EQ(std::rename(folder.File("SOLUTION.TXT").c_str(), folder.File("SOLUTION.OLD").c_str()), 0);
    ReportLine("two\n");
    EXPECT_EQ(folder.Read("SOLUTION.TXT"), "two\r\n");
    EXPECT_EQ(folder.Read("SOLUTION.OLD").find("two"), std::string::npos);
    ASSERT_EQ(std::remove(folder.File("SOLUTION.TXT").c_str()), 0);
    ReportLine("three\n");
    EXPECT_EQ(folder.Read("SOLUTION.TXT"), "three\r\n");
    ASSERT_TRUE(ReplaceFileAtomically("SOLUTION.TXT", "kept\r\n", 6));
    ReportLine("four\n");
    EXPECT_EQ(folder.Read("SOLUTION.TXT"), "kept\r\nfour\r\n");
    {
        TempWorkFolder other;
        ReportLine("five\n");
        EXPECT_EQ(other.Read("SOLUTION.TXT"), "five\r\n");
    }
    ReportLine("six\n");
    EXPECT_EQ(folder.Read("SOLUTION.TXT"), "kept\r\nfour\r\nsix\r\n");
    EXPECT_FALSE(WriteFailed());
}
