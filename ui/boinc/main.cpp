// powerhunt-boinc: the searches as a BOINC application. Runs the work-queue lines of the task's
// input file with the engine of the other two programs, in a private folder inside the slot folder,
// and writes every result and done line, signed, to the task's output file.
//
// The client's requests are handled here rather than by the API (direct_process_action off): a
// suspend, quit or abort stops the compute thread the way a user's stop does, which saves the queue
// line and the search's checkpoint, so that the task resumes where it was with the same output.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boinc_api.h"
#include "core/compute_thread.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_folder.h"
#include "core/work_queue.h"
#include "core/write_failure.h"
#include "search/avl/avl_search.h"
#include "search/general/general_search.h"
#include "search/quarn/quarn_search.h"
#include "search/selftest/self_test.h"
#include "search/velto/velto_search.h"
#include "platform/files.h"
#include "ui/boinc/task_files.h"
#include "ui/pane/output_pane.h"

namespace {

constexpr const char* kInputName = "in";
constexpr const char* kOutputName = "out";
constexpr int kPollMilliseconds = 100;
// Exit statuses the client records for a failed task.
constexpr int kExitSelfTestFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitNoOutput = 3;

// The pane goes to stderr.txt, which the client returns with the task; done and progress lines are
// left out, since they would push the messages out of the client's size limit.
void LinesAdded(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i) {
        if (std::strstr(lines[i], " done in ") || std::strncmp(lines[i], "Searching ", 10) == 0) continue;
        std::fprintf(stderr, "%s\n", lines[i]);
    }
    std::fflush(stderr);
}
const PaneListener kStderrPane{LinesAdded, nullptr, nullptr};

// The slot folder: the API writes its finish and temporary-exit files in the current folder, where the
// client looks for them.
std::string slotFolder = ".";

[[noreturn]] void Finish(int status, const std::string& message = {}) {
    if (chdir(slotFolder.c_str()) != 0) std::fprintf(stderr, "Cannot return to the slot folder.\n");
    if (!message.empty()) std::fprintf(stderr, "%s", message.c_str());
    std::fflush(stderr);
    if (message.empty())
        boinc_finish(status);
    else
        boinc_finish_message(status, message.c_str(), false);
    _exit(status);  // not reached
}

[[noreturn]] void TryLater(const std::string& message) {
    if (chdir(slotFolder.c_str()) != 0) std::fprintf(stderr, "Cannot return to the slot folder.\n");
    std::fprintf(stderr, "%s", message.c_str());
    std::fflush(stderr);
    boinc_temporary_exit(600, message.c_str());
    _exit(1);  // not reached
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

void SleepMilliseconds(int ms) {
    timespec wait{0, ms * 1000L * 1000L};
    nanosleep(&wait, nullptr);
}

bool Computing() { return ComputeRunning.load() || TimerRunning.load(); }

void StopAndWait() {
    StopComputation();
    while (Computing()) SleepMilliseconds(10);
}

std::vector<std::string> QueueLines() {
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; GetQueueLine(i, &line); ++i) lines.push_back(line);
    return lines;
}

// Makes the engine's folder the current folder and, on the task's first start, its queue from the
// input lines. A restarted task keeps what its folder holds.
bool PrepareTaskFolder(const std::vector<std::string>& inputLines, const std::string& userName,
                       std::string* error) {
    if (mkdir(kTaskFolderName, 0755) != 0 && errno != EEXIST) {
        *error =
            std::string("Cannot make the folder ") + kTaskFolderName + ": " + std::strerror(errno) + "\n";
        return false;
    }
    if (chdir(kTaskFolderName) != 0) {
        *error =
            std::string("Cannot enter the folder ") + kTaskFolderName + ": " + std::strerror(errno) + "\n";
        return false;
    }
    if (std::string problem = UnreadableWorkFileMessage(); !problem.empty()) {
        *error = problem;
        return false;
    }
    RemoveStaleTemporaryWorkFiles();
    for (const auto& [key, value] : TaskSettings(userName)) SetSetting(key.c_str(), value.c_str());
    if (access(kTaskStartedMarker, F_OK) == 0) return !WriteFailed();
    while (GetQueueCount() > 0) RemoveWorkItem(0);  // a start cut short before its marker
    for (const std::string& line : inputLines) {
        if (!QueueWorkLine(line.c_str())) {
            *error = "Cannot write the queue line " + line + "\n";
            return false;
        }
    }
    if (WriteFailed() || !ReplaceFileAtomically(kTaskStartedMarker, "", 0)) {
        *error = "Cannot write the task's files: " + WriteFailureMessage();
        return false;
    }
    return true;
}

}  // namespace

int main() {
    // The self-test forks, which is sound only while the process has a single thread; the API starts
    // its timer thread in boinc_init, so the test comes first and its verdict is given after.
    std::string selfTestSummary;
    const bool machineSound = RunStartupSelfTest(&selfTestSummary);

    BOINC_OPTIONS options;
    boinc_options_defaults(options);
    options.direct_process_action = 0;
    options.multi_thread = 0;
    if (int status = boinc_init_options(&options); status != 0) {
        std::fprintf(stderr, "boinc_init failed: %d\n", status);
        return status;
    }
    std::fprintf(stderr, "%s\n", selfTestSummary.c_str());
    if (!machineSound)
        Finish(kExitSelfTestFailed, "The self-test failed: this machine computes wrong results.\n");

    slotFolder = Absolute(".");
    std::string inputPath, outputPath;
    boinc_resolve_filename_s(kInputName, inputPath);
    boinc_resolve_filename_s(kOutputName, outputPath);
    inputPath = Absolute(inputPath);
    outputPath = Absolute(outputPath);
    std::string inputText;
    if (!ReadWholeFile(inputPath.c_str(), &inputText))
        Finish(kExitBadInput, "Cannot read the input file " + inputPath + "\n");
    std::vector<std::string> inputLines = InputQueueLines(inputText);
    if (std::string problem = CheckInputLines(inputLines, 20); !problem.empty())
        Finish(kExitBadInput, problem);

    APP_INIT_DATA initData;
    boinc_get_init_data(initData);
    std::string userName = initData.user_name;
    std::string error;
    if (!PrepareTaskFolder(inputLines, userName, &error)) TryLater(error);
    userName = GetSettingText("UserName");

    SetPaneListener(&kStderrPane);
    BuildCrcTable();
    SearchDrivers[Sum] = SumSearch;
    SearchDrivers[Fast] = FastSearch;
    SearchDrivers[Add] = AvlSearch;
    SearchDrivers[Quarn] = QuarnSearch;
    SearchDrivers[Velto] = VeltoSearch;

    // The API's timer signal is for this thread; the compute and timer threads inherit the mask.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    StartComputation();
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

    bool suspended = false;
    bool checkpointAsked = false;
    while (true) {
        SleepMilliseconds(kPollMilliseconds);
        BOINC_STATUS status;
        boinc_get_status(&status);
        if (status.quit_request || status.abort_request || status.no_heartbeat) {
            // Saved as for a user's stop; the client starts the task again later (or drops it).
            StopAndWait();
            std::fprintf(stderr, "Stopped at the client's request; the task resumes from here.\n");
            std::fflush(stderr);
            _exit(0);
        }
        if (status.suspended && !suspended) {
            StopAndWait();
            suspended = true;
            checkpointAsked = false;
            boinc_checkpoint_completed();
            continue;
        }
        if (suspended) {
            if (status.suspended) continue;
            suspended = false;
            pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            StartComputation();
            pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
        }
        if (!Computing()) break;
        // The engine's files are sound at every moment (replaced whole, checkpoints with a backup);
        // the request makes the search write its progress now, and the client is told once the
        // search has taken the request.
        if (!checkpointAsked && boinc_time_to_checkpoint()) {
            RaiseControlBits(SaveRequested);
            checkpointAsked = true;
        } else if (checkpointAsked && !(PollControlFlags() & SaveRequested)) {
            boinc_checkpoint_completed();
            checkpointAsked = false;
        }
        boinc_fraction_done(TaskFraction(inputLines, QueueLines()));
    }
    if (checkpointAsked) boinc_checkpoint_completed();

    if (WriteFailed()) TryLater(WriteFailureMessage());
    if (GetQueueCount() != 0) Finish(kExitNoOutput, "The queue was not finished.\n");
    std::string resultsText;
    ReadWholeFile(kResultsFileName, &resultsText);  // no file: no line was written
    const std::string output = TaskOutputText(resultsText, userName);
    if (!ReplaceFileAtomically(outputPath.c_str(), output.data(), output.size()))
        TryLater("Cannot write the output file " + outputPath + "\n");
    FreeTextFiles();
    boinc_fraction_done(1.0);
    Finish(0);
}
