#include "core/compute_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

std::mutex menuLock;
std::vector<int> menuStates;
void RecordMenuState(int state) {
    std::lock_guard<std::mutex> guard(menuLock);
    menuStates.push_back(state);
}

bool WaitUntilIdle(int milliseconds = 10000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (!ComputeRunning.load() && !TimerRunning.load()) return true;
        SleepMilliseconds(10);
    }
    return false;
}

std::atomic<int> displayRequests{0}, durationRequests{0};

// A search that polls like a real one: acts on display and duration requests, ends on a stop.
int PollingDriver(WorkItem*) {
    durationLimit.store(1);
    while (true) {
        uint32_t flags = PollControlFlags();
        if (flags & StopRequested) return 1;
        if (flags & DisplayRequested) {
            ++displayRequests;
            ClearControlBits(DisplayRequested);
        }
        if (flags & DurationElapsed) {
            ++durationRequests;
            ClearAllButStop();
        }
        SleepMilliseconds(5);
    }
}

int FailingAvlDriver(WorkItem*) {
    ComputeError = 77;
    return 0;
}

std::vector<std::string> ran;
int RecordingDriver(WorkItem* item) {
    ComputeError = 0;
    ran.push_back(FormatWorkItem(*item));
    item->start = item->end;
    UpdateWorkItem(*item);
    return 0;
}

}  // namespace

TEST(ComputeThread, EmptyQueueFinishesWithTheContactLines) {
    TempWorkFolder folder;
    PaneCapture capture;
    SetSetting("ContactAddress", "team@example.org");
    MenuStateHook = RecordMenuState;
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"There are no more work to do.",
                                                        "Please send the SOLUTION.TXT file to team@example.org",
                                                        "Computation finished.", "Ask for a new range."}));
    // The menu must end idle even though the run ended before StartComputation returned.
    ASSERT_FALSE(menuStates.empty());
    EXPECT_EQ(menuStates.front(), 1);
    EXPECT_EQ(menuStates.back(), 0);
    EXPECT_EQ(capture.Title(), "Powerhunt - IDLE");
    MenuStateHook = nullptr;
}

TEST(ComputeThread, TakingWorkFromTheServerDropsTheContactLines) {
    TempWorkFolder folder;
    PaneCapture capture;
    SetSettingInt("WorkPower", 0);
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"There are no more work to do."}));
}

TEST(ComputeThread, TimerRaisesRequestsAndStopHalts) {
    TempWorkFolder folder;
    PaneCapture capture;
    SetSettingInt("DisplayFrequency", 1);
    folder.Write("WORKSUM.INI", "SUM=5,2,100,2,3\r\n");
    SearchDrivers[Sum] = PollingDriver;
    MenuStateHook = RecordMenuState;
    StartComputation();
    StartComputation();  // a second start while running does nothing
    for (int waited = 0; waited < 10000 && (displayRequests < 2 || durationRequests < 2); waited += 10)
        SleepMilliseconds(10);
    EXPECT_GE(displayRequests.load(), 2);
    EXPECT_GE(durationRequests.load(), 2);
    EXPECT_GE(elapsedSeconds.load(), 2);
    StopComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(capture.Contains("Execution halted."));
    EXPECT_TRUE(capture.Contains("Choose Test/Continue to restart."));
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "SUM=5,2,100,2,3\r\n");
    EXPECT_NE(std::find(menuStates.begin(), menuStates.end(), 2), menuStates.end());
    EXPECT_EQ(menuStates.back(), 0);
    MenuStateHook = nullptr;
}

TEST(ComputeThread, AvlInternalErrorIsReportedAndTheNextItemRuns) {
    TempWorkFolder folder;
    SetSetting("ContactAddress", "team@example.org");
    folder.Write("WORKSUM.INI", "ADD=4,10,20,3,16\r\nVELTO=3,10,20,64\r\n");
    SearchDrivers[Add] = FailingAvlDriver;
    SearchDrivers[Velto] = RecordingDriver;
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("Internal error 77 on 4,10,20,3\r\n"), std::string::npos) << results;
    // No checkpoint A4-3 was written, so the message asks for the line instead of a missing file.
    EXPECT_NE(results.find("Please send the line above, from SOLUTION.TXT, to team@example.org\r\n"),
              std::string::npos)
        << results;
    EXPECT_EQ(ran, (std::vector<std::string>{"VELTO=3,10,20,64"}));
    EXPECT_EQ(GetQueueCount(), 0);

    folder.Write("A4-3", "checkpoint");
    ASSERT_TRUE(QueueWorkLine("ADD=4,10,20,3,16"));
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Please send file A4-3 to team@example.org\r\n"), std::string::npos);
}

TEST(ComputeThread, KindWithoutASearchIsReportedAndRemoved) {
    TempWorkFolder folder;
    PaneCapture capture;
    folder.Write("WORKSUM.INI", "QUARN=5,10,20,3\r\nVELTO=3,10,20,64\r\n");
    SearchDrivers[Velto] = RecordingDriver;
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(capture.Contains("The QUARN search is not available"));
    EXPECT_EQ(ran, (std::vector<std::string>{"VELTO=3,10,20,64"}));
    EXPECT_EQ(GetQueueCount(), 0);
}

TEST(ComputeThread, UnimplementedKernelAndAllocation) {
    TempWorkFolder folder;
    PaneCapture capture;
    UnimplementedKernelPower = 7;
    UnimplementedKernelLeftTerms = 3;
    UnimplementedKernel();
    EXPECT_EQ(ComputeError, 231);
    EXPECT_TRUE(capture.Contains("UnImplemented 7 3"));
    EXPECT_EQ(AllocOrDie(0), nullptr);
    void* block = AllocOrDie(100);
    ASSERT_NE(block, nullptr);
    std::free(block);
}

TEST(ComputeThread, WaitForThreadsEndsARunningComputation) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "SUM=5,2,100,2,3\r\n");
    SearchDrivers[Sum] = PollingDriver;
    StartComputation();
    SleepMilliseconds(50);
    WaitForThreads();
    EXPECT_EQ(AnyThreadRunning(), 2);
    EXPECT_EQ(ShuttingDown.load(), 1);
}

namespace {
int machineChecks = 0;
bool FailingMachineCheck(std::string* summary) {
    ++machineChecks;
    *summary = "Self-test: 1 of 30 cases FAILED";
    return false;
}
bool PassingMachineCheck(std::string* summary) {
    ++machineChecks;
    *summary = "Self-test: 30 cases OK";
    return true;
}
}  // namespace

// A machine that computes wrong results must not search or upload: the check runs once per start,
// before the first search, and a failure keeps the queue and says so in the pane and the results.
TEST(ComputeThread, MachineCheckRunsOnceBeforeTheFirstSearch) {
    TempWorkFolder folder;
    SearchDrivers[Velto] = RecordingDriver;
    ran.clear();

    ResetComputeCheck();
    ComputeCheckHook = FailingMachineCheck;
    machineChecks = 0;
    {
        PaneCapture emptyQueue;
        StartComputation();  // an empty queue needs no check
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_EQ(machineChecks, 0);
    }
    PaneCapture capture;
    ASSERT_TRUE(QueueWorkLine("VELTO=3,10,20,64"));
    for (int start = 0; start < 2; ++start) {
        StartComputation();
        ASSERT_TRUE(WaitUntilIdle());
    }
    EXPECT_EQ(machineChecks, 1);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\n");
    std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("Self-test: 1 of 30 cases FAILED\r\n"), std::string::npos) << results;
    EXPECT_NE(results.find("nothing is computed until it passes"), std::string::npos) << results;
    EXPECT_FALSE(capture.Contains("Computation finished."));

    ResetComputeCheck();
    ComputeCheckHook = PassingMachineCheck;
    StartComputation();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(machineChecks, 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"VELTO=3,10,20,64"}));
    EXPECT_TRUE(capture.Contains("Self-test: 30 cases OK"));
    ComputeCheckHook = nullptr;
    ResetComputeCheck();
}
