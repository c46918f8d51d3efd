#include "ui/pane/output_pane.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shutdown.h"
#include "tests/support/pane_capture.h"

TEST(OutputPane, TextWithoutLineFeedWaitsInLineZero) {
    PrintOutput("abc");
    EXPECT_EQ(GetOutputLine(1), "");
    EXPECT_EQ(GetOutputLine(0), "abc");
    PrintOutput("def\n");
    EXPECT_EQ(GetOutputLine(1), "abcdef");
    EXPECT_EQ(GetOutputLine(0), "");
}

TEST(OutputPane, OverwriteReplacesBottomLineThenAppendStartsBelow) {
    PaneCapture capture;
    PrintOutput("first\n");
    PrintOutput("progress 1\n");
    OverwriteLastLine = 1;
    PrintOutput("progress 2\n");
    EXPECT_EQ(OverwriteLastLine.load(), 0);
    EXPECT_EQ(GetOutputLine(1), "progress 2");
    EXPECT_EQ(GetOutputLine(2), "first");
    PrintOutput("after\n");
    EXPECT_EQ(GetOutputLine(1), "after");
    EXPECT_EQ(GetOutputLine(2), "progress 2");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"first", "progress 1", "progress 2", "after"}));
}

TEST(OutputPane, LongLineIsCutAt127Characters) {
    PrintOutput((std::string(200, 'x') + "\n").c_str());
    EXPECT_EQ(GetOutputLine(1), std::string(127, 'x'));
}

TEST(OutputPane, KeepsOnlyTheLast47CompletedLines) {
    for (int i = 1; i <= 60; ++i) PrintOutputF("line %d\n", i);
    EXPECT_EQ(GetOutputLine(1), "line 60");
    EXPECT_EQ(GetOutputLine(47), "line 14");
}

TEST(OutputPane, OneCallCanCompleteSeveralLines) {
    PaneCapture capture;
    PrintOutput("a\nb\nc\n");
    EXPECT_EQ(GetOutputLine(1), "c");
    EXPECT_EQ(GetOutputLine(3), "a");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(OutputPane, TitleAndShutdown) {
    PaneCapture capture;
    SetStatusTitle("IDLE");
    EXPECT_EQ(capture.Title(), "Powerhunt - IDLE");
    ShuttingDown = 1;
    PrintOutput("ignored\n");
    SetStatusTitle("ignored");
    EXPECT_EQ(GetOutputLine(1), "");
    EXPECT_EQ(capture.Title(), "Powerhunt - IDLE");
}
