// Start-up of powerhunt-cli in the order of the desktop program's start-up, without the window.
#include "ui/console/startup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/password.h"
#include "core/processor.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_folder.h"
#include "core/write_failure.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "core/work_queue.h"
#include "ui/console/instance.h"
#include "ui/console/run_summary.h"
#include "ui/console/subcommands.h"
#include "ui/console/supervisor.h"
#include "ui/console/terminal_pane.h"
#include "ui/console/worker_commands.h"
#include "ui/console/worker_folders.h"
#include "ui/pane/output_pane.h"

#if defined(HAVE_PH_SEARCH_GENERAL) && __has_include("search/general/general_search.h")
#define WITH_SEARCH_GENERAL 1
#include "search/general/general_search.h"
#endif
#if defined(HAVE_PH_SEARCH_AVL) && __has_include("search/avl/avl_search.h")
#define WITH_SEARCH_AVL 1
#include "search/avl/avl_search.h"
#endif
#if defined(HAVE_PH_SEARCH_QUARN) && __has_include("search/quarn/quarn_search.h")
#define WITH_SEARCH_QUARN 1
#include "search/quarn/quarn_search.h"
#endif
#if defined(HAVE_PH_SEARCH_VELTO) && __has_include("search/velto/velto_search.h")
#define WITH_SEARCH_VELTO 1
#include "search/velto/velto_search.h"
#endif
#if defined(HAVE_PH_SELF_TEST) && __has_include("search/selftest/self_test.h")
#define WITH_SELF_TEST 1
#include "search/selftest/self_test.h"
#endif

#if defined(HAVE_PH_NET_CLIENT) && __has_include("net/client/upload_schedule.h")
#define WITH_NET_CLIENT 1
#include "net/client/upload_schedule.h"
#endif
#if defined(HAVE_PH_NET_SERVER) && __has_include("net/server/work_server.h")
#define WITH_NET_SERVER 1
#include "net/server/work_server.h"
#endif

int TakeInstanceLock(const std::string& folder) {
    std::string lockError;
    LockResult lock = AcquireInstanceLock(folder, &lockError);
    if (lock == LockResult::Failed) {
        // No lock file can be made: usually the folder cannot be written, so no copy could keep its
        // work; say it in those words when that is the reason.
        std::string unwritable = UnwritableWorkFolderMessage();
        std::fputs((unwritable.empty() ? lockError : unwritable).c_str(), stderr);
        return kExitWriteFailure;
    }
    if (lock == LockResult::HeldByAnother) {
        std::fprintf(stderr, "Powerhunt is already running for this folder.\n");
        return kExitAlreadyRunning;
    }
    return 0;
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

std::string RegisteredOwner() {
    const passwd* pw = getpwuid(getuid());
    if (!pw) return {};
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    std::string name = gecos.substr(0, gecos.find(','));
    if (name.empty() && pw->pw_name) name = pw->pw_name;
    return name.substr(0, 255);
}

namespace {

CommandResult HandleInRunningCopy(const CommandRequest& request) { return RunSubcommand(request, true); }

void PrintResult(const CommandResult& result) {
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    std::fflush(stdout);
}


// A subcommand: carried out by the running copy when there is one, else on the folder's files, or on
// the workers' files when the folder has `workers` of them (-1: none). `workersText`: the count as
// given with --workers, kept as the folder's setting when no copy runs.
int RunCommand(const std::vector<std::string>& args, int32_t workers, const std::string& workersText) {
    CommandRequest request{args, {}};
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    std::string error;
    if (!PrepareRequest(&request, &error)) {
        std::fputs(error.c_str(), stderr);
        return 2;
    }
    CommandResult result;
    if (RunsOutsideRunningCopy(args[0])) {
        result = RunSubcommand(request, false);
        PrintResult(result);
        return result.status;
    }
    std::string folder = CurrentFolder();
    // A copy holds the lock from start-up; its socket may take a moment to open.
    for (int attempt = 0;; ++attempt) {
        if (SendToRunningCopy(folder, request, &result)) {
            PrintResult(result);
            return result.status;
        }
        std::string lockError;
        LockResult lock = AcquireInstanceLock(folder, &lockError);
        if (lock == LockResult::Taken) break;  // no copy runs: act on the files, holding the lock
        if (lock == LockResult::Failed) {
            // Without a lock file no copy can run here either; the subcommand reports what it cannot
            // write itself.
            std::fputs(lockError.c_str(), stderr);
            break;
        }
        if (attempt == 50) {
            // The running copy would rewrite the files over any change made here: change nothing.
            std::string why = FindInstancePlace(folder).error;
            std::fprintf(stderr,
                         "A copy of Powerhunt is running for %s but cannot be reached; nothing was done.\n%s",
                         folder.c_str(), why.c_str());
            return 1;
        }
        SleepMilliseconds(100);
    }
    // Acting on the files: one that cannot be read is neither taken as empty nor rewritten.
    std::string unreadable = UnreadableWorkFileMessage();
    if (!unreadable.empty()) {
        std::fputs(unreadable.c_str(), stderr);
        return kExitUnreadableFile;
    }
    if (!workersText.empty()) SetSetting("Workers", workersText.c_str());
    if (workers > 0) {
        // No supervisor runs: the workers' own program acts on each worker's files (or on a worker
        // started by hand).
        std::vector<uint32_t> woken;
        std::string message;
        if (!PrepareWorkerFolders(static_cast<uint32_t>(workers), &message)) {
            std::fputs(message.c_str(), stderr);
            return 1;
        }
        result = RunAcrossWorkers(request, static_cast<uint32_t>(workers), WorkerView{}, &woken);
        PrintResult(result);
        return result.status;
    }
    result = RunSubcommand(request, false);
    PrintResult(result);
    return result.status;
}


// What a user of this program types to go on after "Execution halted.": a copy that keeps serving
// takes "continue", a copy that has ended is started again.
const char* RestartHint() {
    static std::string hint;
    std::string folder = CurrentFolder();
    if (folder.find_first_of(" '\"") != std::string::npos) folder = "'" + folder + "'";
    hint = "To restart: powerhunt-cli -W " + folder + (GetSettingInt("Server") != 0 ? " continue\n" : "\n");
    return hint.c_str();
}

// The signal that wakes the main loop when the computation and its timer have ended, so that the
// program leaves at once instead of at its next look.
constexpr int kWakeSignal = SIGUSR1;
pthread_t mainThread;

void WakeMainLoop(int menuState) {
    if (menuState == 0) pthread_kill(mainThread, kWakeSignal);
}

int RunProgram() {
    // Signals are taken by the main thread alone, so every thread started below inherits the mask.
    sigset_t signals = StopSignals();
    sigaddset(&signals, kWakeSignal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    mainThread = pthread_self();
    InstallTerminalPane();

    std::string folder = CurrentFolder();
    if (int refused = TakeInstanceLock(folder); refused != 0) return refused;
    // Before anything reads a setting that a rewrite could then lose, or a search starts.
    if (std::string problem = UnreadableWorkFileMessage(); !problem.empty()) {
        std::fputs(problem.c_str(), stderr);
        return kExitUnreadableFile;
    }
    if (std::string problem = UnwritableWorkFolderMessage(); !problem.empty()) {
        std::fputs(problem.c_str(), stderr);
        return kExitWriteFailure;
    }
    RemoveStaleTemporaryWorkFiles();
    RunMachineCheckAtStartUp();  // before any other thread exists
    std::string socketError;
    if (!StartControlSocket(folder, HandleInRunningCopy, &socketError))
        PrintOutputF("%sSubcommands cannot reach this copy.\n", socketError.c_str());

    // Settings, in start-up order; a clear password is sealed at once.
    LoadPassword();
    if (GetSettingInt("CpuType") == 0 || GetSettingInt("CpuSpeed") == 0) DetectAndStoreProcessor();
    ClaimProcessor(GetSettingInt("CpuNumber"));  // copies started on fresh folders now choose others
    if (GetSettingText("UserName").empty()) {
        std::string owner = RegisteredOwner();
        if (!owner.empty()) SetSetting("UserName", owner.c_str());
    }
    BuildCrcTable();
    RegisterSearchDrivers();
    BeginRunSummary();
    HaltedRestartHint = RestartHint();
#ifdef WITH_NET_SERVER
    if (GetSettingInt("Server") != 0) StartServer();
#endif
#ifdef WITH_NET_CLIENT
    StartNetworkClient();  // the upload hook, and the poller when network mode is on
#endif

    MenuStateHook = WakeMainLoop;
    StartComputation();
    bool stopping = false;
    while (true) {
        timespec wait{0, 200 * 1000 * 1000};
        int signal = sigtimedwait(&signals, nullptr, &wait);
        FlushTerminalPane();
        if (signal > 0 && signal != kWakeSignal && !stopping) {
            stopping = true;
            StopComputation();
        }
        bool computing = ComputeRunning.load() || TimerRunning.load() || SumVerifyRunning.load();
        bool serving = PollRunning.load() || ListenerRunning.load() || ServerClockRunning.load();
        if (!computing && (stopping || (!serving && !StoppedByCommand()))) break;
    }

    // MenuStateHook stays: threads in their last steps may still call it, and a wake-up signal that
    // comes now stays pending, blocked, until the process ends.
    ShuttingDown.store(1);
    StopComputation();
#ifdef WITH_NET_SERVER
    StopServer();
#endif
    WaitForThreads();
    StopControlSocket();
    RemoveTerminalPane();
    if (!stopping && GetQueueCount() == 0) {
        std::fputs(RunSummaryText().c_str(), stdout);
        std::fflush(stdout);
    }
    FreeTextFiles();
#ifdef WITH_NET_SERVER
    // A work server that could not listen is a failure a service manager or a script must see.
    if (ServerFailed()) return 1;
#endif
    if (WriteFailed()) {
        std::fputs(WriteFailureMessage().c_str(), stderr);
        return kExitWriteFailure;
    }
    return 0;
}

#ifdef WITH_SELF_TEST
bool machineCheckPassed = true;
std::string machineCheckSummary;

bool KeptMachineCheck(std::string* summary) {
    *summary = machineCheckSummary;
    return machineCheckPassed;
}

std::atomic<bool> stressStop{false};
void StopStress(int) { stressStop.store(true); }

// --self-test: every known answer once; --stress-test: again and again until a difference or an
// interrupt. Exit status 1 on a difference.
int RunSelfTestCommand(bool stress) {
    auto print = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    if (!stress) return RunSelfTest(print) ? 0 : 1;
    struct sigaction action {};
    action.sa_handler = StopStress;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return RunStressTest(print, stressStop);
}
#endif

}  // namespace

void (*ExtraDriverRegistration)() = nullptr;

void RunMachineCheckAtStartUp() {
#ifdef WITH_SELF_TEST
    machineCheckPassed = RunStartupSelfTest(&machineCheckSummary);
    ComputeCheckHook = KeptMachineCheck;
#endif
}

void RegisterSearchDrivers() {
#ifdef WITH_SEARCH_GENERAL
    SearchDrivers[Sum] = SumSearch;
    SearchDrivers[Fast] = FastSearch;
#endif
#ifdef WITH_SEARCH_AVL
    SearchDrivers[Add] = AvlSearch;
#endif
#ifdef WITH_SEARCH_QUARN
    SearchDrivers[Quarn] = QuarnSearch;
#endif
#ifdef WITH_SEARCH_VELTO
    SearchDrivers[Velto] = VeltoSearch;
#endif
    if (ExtraDriverRegistration) ExtraDriverRegistration();
}

bool TakeWorkersOption(std::vector<std::string>* args, std::string* count) {
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string& arg = (*args)[i];
        auto at = args->begin() + static_cast<long>(i);
        if (arg.rfind("--workers=", 0) == 0) {
            *count = arg.substr(10);
            args->erase(at);
            return true;
        }
        if (arg == "--workers") {
            *count = i + 1 < args->size() ? (*args)[i + 1] : "";
            args->erase(at, i + 1 < args->size() ? at + 2 : at + 1);
            return true;
        }
        if (!arg.empty() && arg[0] != '-') break;  // a subcommand's own arguments follow
    }
    return false;
}

std::string TakeWorkingFolder(std::vector<std::string>* args, bool* given) {
    std::string folder;
    if (given) *given = false;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string& arg = (*args)[i];
        if (arg.size() < 2 || arg[0] != '-' || (arg[1] != 'W' && arg[1] != 'w')) continue;
        if (given) *given = true;
        if (arg.size() > 2 && arg[2] != ' ') {
            folder = arg.substr(2);
            args->erase(args->begin() + static_cast<long>(i));
        } else if (i + 1 < args->size()) {
            folder = (*args)[i + 1];
            args->erase(args->begin() + static_cast<long>(i), args->begin() + static_cast<long>(i) + 2);
        } else {
            args->erase(args->begin() + static_cast<long>(i));
        }
        size_t first = folder.find_first_not_of(' ');
        folder = first == std::string::npos ? "" : folder.substr(first);
        if (!folder.empty() && folder.front() == '"') {
            size_t close = folder.find('"', 1);
            folder = folder.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        break;
    }
    // A relative folder is meant from where the program was started, not from its own folder.
    if (!folder.empty() && folder.front() != '/') folder = CurrentFolder() + "/" + folder;
    return folder;
}

int ConsoleMain(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    bool folderGiven = false;
    std::string folder = TakeWorkingFolder(&args, &folderGiven);
    if (folderGiven && folder.empty()) {
        // An unset variable in `-W "$DIR"`: running in the program's own folder instead would put
        // settings and results where nobody looks for them.
        std::fprintf(stderr, "The option -W needs a folder.\n");
        return kExitBadCommandLine;
    }
    std::string workersText;
    bool workersGiven = TakeWorkersOption(&args, &workersText);
    uint32_t workerCount = 0;
    if (workersGiven && !ResolveWorkerCount(workersText, &workerCount)) {
        std::fprintf(stderr, "--workers takes a number from 0 (one per processor) to %u.\n", kMaxWorkers);
        return kExitBadCommandLine;
    }
    if (chdir((folder.empty() ? DefaultWorkFolder() : ProgramFolder()).c_str()) != 0) {
        // The program's own folder is gone: stay where we are.
    }
    if (!folder.empty()) {
        if (!FolderExists(folder.c_str()) || chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "The folder %s does not exist.\n", folder.c_str());
            return kExitBadCommandLine;
        }
    }
    // A folder asks for workers with --workers, which is kept as its "Workers" setting for the next
    // start, the unit of `install` and later subcommands, or with that setting alone. A running copy
    // keeps the count it was started with.
    if (workersGiven && (args.empty() || RunsOutsideRunningCopy(args[0]))) SetSetting("Workers", workersText.c_str());
    int32_t workers = workersGiven ? static_cast<int32_t>(workerCount) : WorkersOfThisFolder();
    if (args.empty()) return workers > 0 ? RunSupervisor(static_cast<uint32_t>(workers)) : RunProgram();
#ifdef WITH_SELF_TEST
    if (args[0] == "--self-test") return RunSelfTestCommand(false);
    if (args[0] == "--stress-test") return RunSelfTestCommand(true);
#endif
    if (!IsSubcommand(args[0])) {
        std::fprintf(stderr, "Unknown subcommand: %s (see powerhunt-cli --help)\n", args[0].c_str());
        return 2;
    }
    return RunCommand(args, workers, workersGiven ? workersText : "");
}
