// The compute thread, its timer, and starting and stopping the pair.
#include "core/compute_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/exact_identity.h"
#include "core/hooks.h"
#include "core/processor.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/write_failure.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "ui/pane/output_pane.h"

uint32_t UnimplementedKernelPower = 0;
uint32_t UnimplementedKernelLeftTerms = 0;

namespace {

// The timer sleeps in tenths of a second; a stop wakes it at once, so that the end of a computation is
// not held up by the timer's last tenth.
std::mutex timerWakeLock;
std::condition_variable timerWake;

void TimerPause() {
    std::unique_lock<std::mutex> guard(timerWakeLock);
    timerWake.wait_for(guard, std::chrono::milliseconds(100),
                       [] { return (PollControlFlags() & StopRequested) != 0; });
}

void WakeTimer() {
    { std::lock_guard<std::mutex> guard(timerWakeLock); }
    timerWake.notify_all();
}

constexpr const char* kIdleTip = "Powerhunt 4.0";

// Kernel thread ids of the running pair, so that a stop can raise their priority; 0 when not running.
std::atomic<pid_t> computeThreadId{0};
std::atomic<pid_t> timerThreadId{0};

const char* KindName(uint32_t kind) {
    switch (kind) {
        case Sum: return "SUM";
        case Add: return "ADD";
        case Quarn: return "QUARN";
        case Velto: return "VELTO";
        case Fast: return "FAST";
        default: return "unknown";
    }
}

// Default driver: this build has no search of that kind. The item is reported and taken off the
// queue, so that the rest of the queue still runs.
int SearchNotAvailable(WorkItem* item) {
    ReportLineF("The %s search is not available in this program; item removed: %s\n", KindName(item->kind),
                FormatWorkItem(*item).c_str());
    RemoveRunningItem(*item);
    return 0;
}

int PositiveSetting(const char* key) {
    int value = GetSettingInt(key);
    return value <= 0 ? 1 : value;
}

constexpr const char* kRefusal =
    "The self-test found wrong results on this machine: nothing is computed until it passes "
    "(run powerhunt-cli --self-test to see the cases).\n";

// 0 not run yet in this start, 1 passed, 2 failed.
std::atomic<int> computeCheck{0};

// True when this start's check of the machine passed; runs it the first time.
bool MachineCheckPassed() {
    auto check = ComputeCheckHook;
    if (!check) return true;
    int state = computeCheck.load();
    if (state == 0) {
        std::string summary;
        state = check(&summary) ? 1 : 2;
        computeCheck.store(state);
        if (state == 1) {
            if (!summary.empty()) PrintOutputF("%s\n", summary.c_str());
        } else {
            ReportLine(summary.empty() ? "Self-test failed\n" : (summary + "\n").c_str());
            ReportLine(kRefusal);
        }
        return state == 1;
    }
    if (state == 2) PrintOutput(kRefusal);
    return state == 1;
}

void ComputeThreadMain() {
    computeThreadId.store(CurrentThreadId());
    ApplyPriority(CurrentThreadId());
    ComputeRunning.store(1);
    if (GetSettingInt("NoSave") != 0) PrintOutput("No saving, all computations will be lost\n");

    bool halted = (PollControlFlags() & StopRequested) != 0;
    bool refused = false;
    while (!halted) {
        if (ShuttingDown.load()) break;
        if (GetQueueCount() == 0) {
            PrintOutput("There are no more work to do.\n");
            if (GetSettingInt("WorkPower") < 0)
                PrintOutputF("Please send the SOLUTION.TXT file to %s\n", ContactAddress().c_str());
            UploadCheck();
            break;
        }
        WorkItem item;
        uint32_t kind = ParseWorkItem(0, &item);
        if (kind != NoWork && !MachineCheckPassed()) {
            refused = true;
            break;
        }
        if (kind != NoWork) {
            int result = SearchDrivers[kind](&item);
            // A result line failed its exact check and was not written: the item stays queued, and the
            // run ends instead of searching it again at once.
            if (ComputeError == kFalseResultError) break;
            if ((kind == Sum || kind == Fast) && result != 0) break;
            if (kind == Add && ComputeError != 0) {
                ReportLineF("Internal error %d on %d,%d,%d,%d\n", ComputeError, static_cast<int>(item.power),
                            static_cast<int>(item.start), static_cast<int>(item.end), static_cast<int>(item.terms));
                // Ask for the checkpoint only when there is one: an item refused before its first
                // save leaves nothing but the line above to send.
                char checkpoint[32];
                std::snprintf(checkpoint, sizeof checkpoint, "A%d-%d", static_cast<int>(item.power),
                              static_cast<int>(item.terms));
                if (FileExists(checkpoint))
                    ReportLineF("Please send file %s to %s\n", checkpoint, ContactAddress().c_str());
                else
                    ReportLineF("Please send the line above, from SOLUTION.TXT, to %s\n", ContactAddress().c_str());
                RemoveRunningItem(item);
            }
        }
        if (PollControlFlags() & StopRequested) halted = true;
    }
    if (!halted) halted = (PollControlFlags() & StopRequested) != 0;
    if (refused) {
        // The queue stays as it is for a start on a sound machine.
    } else if (WriteFailed()) {
        PrintOutput("Execution halted.\n");
        PrintOutput(WriteFailureMessage().c_str());
    } else if (halted) {
        PrintOutput("Execution halted.\n");
        PrintOutput(HaltedRestartHint);
    } else if (GetSettingInt("WorkPower") < 0) {
        PrintOutput("Computation finished.\n");
        PrintOutput("Ask for a new range.\n");
    }

    ControlFlags.store(StopRequested);
    WakeTimer();
    computeThreadId.store(0);
    ComputeRunning.store(0);
    SetMenuState(TimerRunning.load() ? 1 : 0);
}

void TimerThreadMain() {
    timerThreadId.store(CurrentThreadId());
    ApplyPriority(CurrentThreadId());
    TimerThread();
    timerThreadId.store(0);
}

}  // namespace

const char* HaltedRestartHint = "Choose Test/Continue to restart.\n";

SearchDriver SearchDrivers[kWorkKindCount] = {SearchNotAvailable, SearchNotAvailable, SearchNotAvailable,
                                              SearchNotAvailable, SearchNotAvailable, SearchNotAvailable};

void ResetComputeCheck() { computeCheck.store(0); }

void ResetSearchDrivers() {
    for (SearchDriver& driver : SearchDrivers) driver = SearchNotAvailable;
}

void TimerThread() {
    durationCounter.store(0, std::memory_order_relaxed);
    TimerRunning.store(1);
    UpdateTrayIcon(TrayModify, kIdleTip);
    int saveCounter = 0;
    bool stopping = false;
    while (!stopping) {
        for (int j = 0; !stopping && j < PositiveSetting("DisplayFrequency"); ++j) {
            for (int tenth = 0; tenth < 10; ++tenth) {
                TimerPause();
                if (PollControlFlags() & StopRequested) {
                    stopping = true;
                    break;
                }
            }
            if (stopping) break;
            elapsedSeconds.fetch_add(1, std::memory_order_relaxed);
            int32_t limit = durationLimit.load(std::memory_order_relaxed);
            if (limit != 0) {
                int32_t used = durationCounter.load(std::memory_order_relaxed) + 1;
                if (used >= limit) {
                    durationCounter.store(0, std::memory_order_relaxed);
                    uint32_t old = ControlFlags.load(std::memory_order_relaxed);
                    while (!ControlFlags.compare_exchange_weak(
                        old, (old & ~uint32_t{DisplayRequested | SaveRequested}) | DurationElapsed,
                        std::memory_order_relaxed)) {
                    }
                } else {
                    durationCounter.store(used, std::memory_order_relaxed);
                }
            }
            if (++saveCounter >= PositiveSetting("SaveFrequency") * 60) {
                saveCounter = 0;
                RaiseControlBits(SaveRequested);
            }
        }
        if (!stopping) RaiseControlBits(DisplayRequested);
    }
    TimerRunning.store(0);
    UpdateTrayIcon(TrayModify, kIdleTip);
    SetMenuState(ComputeRunning.load() || SumVerifyRunning.load() ? 1 : 0);
}

void StartTimerThread() {
    TimerRunning.store(1);  // set before the thread exists, so a shutdown wait cannot miss it
    std::thread(TimerThreadMain).detach();
}

void StartComputation() {
    if (ComputeRunning.load() || TimerRunning.load() || SumVerifyRunning.load()) return;
    ComputeRunning.store(1);
    ClearWriteFailure();  // the files are tried again: the queue resumes where it kept its place
    ControlFlags.store(0);
    // The menu shows "running" before the threads exist: a run that ends at once (an empty queue) then
    // leaves it idle instead of being overtaken by this call.
    SetMenuState(1);
    // Each thread applies its priority and processor to itself before it does any work.
    std::thread(ComputeThreadMain).detach();
    StartTimerThread();
}

void StopComputation() {
    if (!ComputeRunning.load() && !TimerRunning.load() && !SumVerifyRunning.load()) return;
    SetMenuState(2);
    ControlFlags.store(StopRequested);
    WakeTimer();
    if (pid_t tid = computeThreadId.load()) RaiseThreadForStop(tid);
    if (pid_t tid = timerThreadId.load()) RaiseThreadForStop(tid);
}

void SetMenuState(int state) {
    if (auto hook = MenuStateHook) hook(state);
    if (state == 0) SetStatusTitle("IDLE");
}

int AnyThreadRunning() {
    bool any = ComputeRunning.load() || TimerRunning.load() || SumVerifyRunning.load() || PollRunning.load() ||
               ListenerRunning.load() || ServerClockRunning.load();
    return any ? 1 : 2;
}

void WaitForThreads() {
    while (AnyThreadRunning() == 1 || GamePainting.load()) {
        ShuttingDown.store(1);
        ControlFlags.store(StopRequested);
        SleepMilliseconds(10);
    }
}

void UnimplementedKernel() {
    ComputeError = kErrorUnimplementedKernel;
    ReportLineF("UnImplemented %d %d\n", static_cast<int>(UnimplementedKernelPower),
                static_cast<int>(UnimplementedKernelLeftTerms));
}

void* AllocOrDie(size_t size) {
    if (size == 0) return nullptr;
    // Cache-line aligned: the searches' tables are walked word by word.
    size_t rounded = (size + 63) / 64 * 64;
    void* block = std::aligned_alloc(64, rounded);
    if (!block) {
        PrintOutput("virtual memory exhausted\n");
        std::fflush(stdout);
        std::_Exit(1);
    }
    return block;
}
