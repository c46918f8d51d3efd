// The supervisor of a folder's workers.
#include "ui/console/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/password.h"
#include "core/processor.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/console/instance.h"
#include "ui/console/startup.h"
#include "ui/console/worker_commands.h"
#include "ui/console/worker_folders.h"

#if defined(HAVE_PH_NET_SERVER) && __has_include("net/server/work_server.h")
#define WITH_NET_SERVER 1
#include "core/run_state.h"
#include "net/server/work_server.h"
#endif

const char* const kSupervisorRefusal =
    "Powerhunt runs workers in this folder (powerhunt-cli --workers); their work is in the folders "
    "worker-1 and on. Use powerhunt-cli -W with this folder to see or change it.\n";

int RestartDelaySeconds(int crashes) {
    int delay = 1;
    for (int i = 1; i < crashes && delay < 300; ++i) delay *= 2;
    return delay < 300 ? delay : 300;
}

namespace {

// A crash after this long a run counts as the first of a new series: the delay starts again at 1 s.
constexpr int64_t kStableRunMs = 5 * 60 * 1000;
// How long the other workers wait for the first one to get the user's number from the work server.
constexpr int64_t kIdentityWaitMs = 5 * 60 * 1000;

struct Worker {
    pid_t pid = -1;
    int output = -1;      // read end of the worker's standard output and error
    std::string partial;  // output after its last line break
    bool wanted = false;  // start at the next turn of the loop
    bool clean = true;    // how its last run ended
    std::string ending;   // what ended its last run, for the messages
    int crashes = 0;      // crashes in a row
    int64_t startedAt = 0;
    int64_t restartAt = 0;  // 0: no restart due
    bool ran = false;
};

// The workers, shared by the main loop (which alone starts and reaps them) and the control socket's
// thread (which reads their state and marks them wanted); guarded by workersLock.
std::mutex workersLock;
std::vector<Worker> workers;  // index 0 is worker-1
std::atomic<bool> stopping{false};
std::atomic<bool> commandRunning{false};  // no worker starts while a subcommand acts on the files
// After `stop` the supervisor stays, its workers stopped, until `continue` or a signal; crashed
// workers are not restarted meanwhile.
std::atomic<bool> userStopped{false};
pthread_t mainThread;
constexpr int kWakeSignal = SIGUSR1;

std::string Describe(uint32_t index) {
    std::lock_guard<std::mutex> guard(workersLock);
    const Worker& w = workers[index - 1];
    if (w.pid > 0) return "running";
    if (w.restartAt > 0) {
        int64_t left = (w.restartAt - SteadyMilliseconds() + 999) / 1000;
        return "restarting in " + std::to_string(left < 0 ? 0 : left) + " s after " + w.ending;
    }
    if (!w.ran) return "not started";
    return w.clean ? "ended" : w.ending;
}

bool IsRunning(uint32_t index) {
    std::lock_guard<std::mutex> guard(workersLock);
    return workers[index - 1].pid > 0;
}

CommandResult HandleRequest(const CommandRequest& request) {
    if (request.args.empty()) return {"", "No subcommand.\n", 2};
    if (request.args.size() == 1 && request.args[0] == "raise-window")
        return {"", kSupervisorRefusal, kSupervisorStatus};
    if (stopping.load()) return {"", "Powerhunt is stopping its workers.\n", 1};
    commandRunning.store(true);
    if (request.args[0] == "stop") userStopped.store(true);
    if (request.args[0] == "continue") userStopped.store(false);
    std::vector<uint32_t> woken;
    WorkerView view{Describe, IsRunning};
    CommandResult result = RunAcrossWorkers(request, static_cast<uint32_t>(workers.size()), view, &woken);
    {
        std::lock_guard<std::mutex> guard(workersLock);
        for (uint32_t index : woken) workers[index - 1].wanted = true;
    }
    commandRunning.store(false);
    pthread_kill(mainThread, kWakeSignal);
    return result;
}

void PrintLine(uint32_t index, const std::string& line) {
    std::printf("worker-%u: %s\n", index, line.c_str());
}

// Takes what a worker printed and passes its complete lines on, each after the worker's name.
void DrainOutput(uint32_t index, Worker* w) {
    char buffer[4096];
    while (true) {
        ssize_t n = read(w->output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // nothing more for now
        if (n == 0) {
            if (!w->partial.empty()) PrintLine(index, w->partial);
            w->partial.clear();
            close(w->output);
            w->output = -1;
            break;
        }
        w->partial.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = w->partial.find('\n')) != std::string::npos) {
            PrintLine(index, w->partial.substr(0, end));
            w->partial.erase(0, end + 1);
        }
    }
    std::fflush(stdout);
}

bool StartWorker(uint32_t index, Worker* w) {
    std::string program = WorkerProgram();
    std::string folder = WorkerFolder(CurrentFolder(), index);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> words{program, "-W", folder};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        // A supervisor that dies, even by SIGKILL, takes its workers down cleanly: each gets SIGTERM,
        // writes its checkpoint and ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return false;
    }
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    w->pid = child;
    w->output = pipeFds[0];
    w->wanted = false;
    w->restartAt = 0;
    w->startedAt = SteadyMilliseconds();
    w->ran = true;
    return true;
}

// A worker has ended: how, and whether it is started again.
void WorkerEnded(uint32_t index, Worker* w, int status) {
    w->pid = -1;
    char text[64];
    if (WIFEXITED(status)) {
        w->clean = WEXITSTATUS(status) == 0;
        std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    } else {
        w->clean = false;
        int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        std::snprintf(text, sizeof text, "signal %d (%s)", signal, strsignal(signal));
    }
    w->ending = text;
    if (w->clean) {
        w->crashes = 0;
        return;
    }
    if (stopping.load()) {
        std::printf("worker-%u ended by %s.\n", index, text);
        return;
    }
    if (SteadyMilliseconds() - w->startedAt >= kStableRunMs) w->crashes = 0;
    int delay = RestartDelaySeconds(++w->crashes);
    w->restartAt = SteadyMilliseconds() + delay * 1000;
    std::printf("worker-%u ended by %s; restarting it in %d s.\n", index, text, delay);
    std::fflush(stdout);
}

// Queue lines of the folder itself, from before it ran workers, go to the workers, each with the
// checkpoint of the value it was on, so that none is left behind where nothing computes.
void HandOverOwnQueue(uint32_t count) {
    std::string folder = CurrentFolder();
    std::string line;
    while (GetQueueLine(0, &line)) {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) == NoWork) {
            std::fputs(message.c_str(), stdout);
            RemoveWorkItemIfUnchanged(0, line);
            continue;
        }
        uint32_t target = 1;
        QueuedWork least = QueuedWorkOf(WorkerFolder(folder, 1));
        for (uint32_t i = 2; i <= count; ++i) {
            QueuedWork work = QueuedWorkOf(WorkerFolder(folder, i));
            if (work < least) least = work, target = i;
        }
        std::string worker = WorkerFolder(folder, target);
        std::string queue = worker + "/" + kQueueFileName, text;
        ReadWholeFile(queue.c_str(), &text);
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += FormatWorkItem(item) + "\r\n";
        if (!ReplaceFileAtomically(queue.c_str(), text.data(), text.size())) {
            std::printf("Can't write %s; %s stays queued here.\n", queue.c_str(), line.c_str());
            return;
        }
        std::vector<std::string> checkpoints;
        char name[64];
        if (item.kind == Sum || item.kind == Fast) {
            char letter = item.kind == Sum ? 'S' : 'F';
            std::snprintf(name, sizeof name, "%c%u-%u.%u", letter, item.leftTerms, item.current, item.power);
            checkpoints.push_back(name);
            std::snprintf(name, sizeof name, "%c%u-%u.BAK", letter, item.power, item.leftTerms);
            checkpoints.push_back(name);
        } else if (item.kind == Velto) {
            std::snprintf(name, sizeof name, "R%u-%u", item.variant, item.start);
            checkpoints.push_back(name);
        }
        for (const std::string& file : checkpoints)
            if (FileExists(file.c_str())) rename(file.c_str(), (worker + "/" + file).c_str());
        RemoveWorkItemIfUnchanged(0, line);
        std::printf("Moved %s to worker-%u.\n", line.c_str(), target);
    }
}

}  // namespace

int RunSupervisor(uint32_t count) {
    sigset_t signals = StopSignals();
    sigaddset(&signals, SIGCHLD);
    sigaddset(&signals, kWakeSignal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    mainThread = pthread_self();
    int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    std::string folder = CurrentFolder(), message;
    if (int refused = TakeInstanceLock(folder); refused != 0) return refused;
    LoadPassword();  // a clear password is sealed before the workers copy it
    if (GetSettingInt("CpuType") == 0 || GetSettingInt("CpuSpeed") == 0) {
        // The description the workers send; not "CpuNumber", which names this folder's copy.
        ProcessorInfo info = DetectProcessor();
        SetSettingInt("CpuType", info.cpuType);
        SetSettingInt("CpuSpeed", info.cpuSpeed);
        SetSettingInt("Cpus", info.cpus);
    }
    if (GetSettingText("UserName").empty()) {
        std::string owner = RegisteredOwner();
        if (!owner.empty()) SetSetting("UserName", owner.c_str());
    }

    if (!PrepareWorkerFolders(count, &message)) {
        std::fputs(message.c_str(), stderr);
        return 1;
    }
    HandOverOwnQueue(count);
    // Folders of workers beyond the count, from a start with more of them, keep their queues.
    for (uint32_t i = count + 1; FolderExists(WorkerFolder(folder, i).c_str()); ++i) {
        QueuedWork left = QueuedWorkOf(WorkerFolder(folder, i));
        if (left.lines > 0)
            std::printf("worker-%u holds %u queued items that no worker runs now; start %u workers to run them.\n", i,
                        left.lines, i);
    }
    workers.assign(count, Worker{});

    // In network mode without a user number yet, the first worker gets one from the work server and
    // the others take it over, rather than each becoming a user of its own.
    bool waitForIdentity = GetSettingInt("DIALUP") != 0 && GetSettingInt("UserID") == 0 && count > 1;
    int64_t identityDeadline = SteadyMilliseconds() + kIdentityWaitMs;
    for (uint32_t i = 1; i <= count; ++i) workers[i - 1].wanted = i == 1 || !waitForIdentity;

#ifdef WITH_NET_SERVER
    if (GetSettingInt("Server") != 0) StartServer();  // once, here, not in each worker
#endif
    std::string socketError;
    if (!StartControlSocket(folder, HandleRequest, &socketError))
        std::fprintf(stderr, "%sSubcommands cannot reach the workers' supervisor.\n", socketError.c_str());
    std::printf("Running %u workers in %s/worker-1 … worker-%u.\n", count, folder.c_str(), count);
    std::fflush(stdout);

    while (true) {
        int64_t now = SteadyMilliseconds();
        if (waitForIdentity) {
            std::string id;
            bool known =
                ReadFolderSetting(WorkerFolder(folder, 1), "UserID", &id) && std::atol(id.c_str()) != 0;
            if (known || now >= identityDeadline || stopping.load()) {
                waitForIdentity = false;
                if (known) {
                    SetSetting("UserID", id.c_str());
                    for (uint32_t i = 2; i <= count; ++i)
                        WriteFolderSettings(WorkerFolder(folder, i), {{"UserID", id}});
                }
                std::lock_guard<std::mutex> guard(workersLock);
                for (Worker& w : workers) w.wanted = w.wanted || w.ran == false;
            }
        }
        bool busy = false, due = false;
        int64_t next = -1;
        {
            std::lock_guard<std::mutex> guard(workersLock);
            for (uint32_t i = 1; i <= count; ++i) {
                Worker& w = workers[i - 1];
                bool restart = w.restartAt > 0 && now >= w.restartAt && !userStopped.load();
                bool start = w.pid < 0 && (w.wanted || restart);
                if (start && !stopping.load() && !commandRunning.load() && !StartWorker(i, &w)) {
                    w.clean = false;
                    w.ending = "a refused start";
                    w.restartAt = now + RestartDelaySeconds(++w.crashes) * 1000;
                }
                if (w.pid > 0 || w.output >= 0) busy = true;
                if (!stopping.load() && (w.wanted || (w.restartAt > 0 && !userStopped.load()))) {
                    due = true;
                    int64_t at = w.restartAt > 0 ? w.restartAt : now + 200;
                    if (next < 0 || at < next) next = at;
                }
            }
        }
        bool serving = false;
#ifdef WITH_NET_SERVER
        serving = ListenerRunning.load() || ServerClockRunning.load();
#endif
        bool staying = serving || userStopped.load();
        if (!busy && !due && (stopping.load() || !staying) && !waitForIdentity) break;

        std::vector<pollfd> fds{{signalFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> guard(workersLock);
            for (const Worker& w : workers) fds.push_back({w.output, POLLIN, 0});
        }
        int timeout = next < 0 ? -1 : static_cast<int>(std::max<int64_t>(next - now, 0));
        if (waitForIdentity) timeout = 1000;
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        signalfd_siginfo info;
        bool reap = false;
        while (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            int signal = static_cast<int>(info.ssi_signo);
            if (signal == SIGCHLD) {
                reap = true;
            } else if (signal != kWakeSignal && !stopping.exchange(true)) {
                std::printf("Stopping the workers.\n");
                std::fflush(stdout);
                std::lock_guard<std::mutex> guard(workersLock);
                for (Worker& w : workers) {
                    if (w.pid > 0) kill(w.pid, SIGTERM);
                    w.wanted = false;
                    w.restartAt = 0;
                }
            }
        }
        std::lock_guard<std::mutex> guard(workersLock);
        for (uint32_t i = 1; i <= count; ++i) {
            Worker& w = workers[i - 1];
            if (w.output >= 0) DrainOutput(i, &w);
            int status = 0;
            if (reap && w.pid > 0 && waitpid(w.pid, &status, WNOHANG) == w.pid) {
                if (w.output >= 0) DrainOutput(i, &w);
                WorkerEnded(i, &w, status);
            }
        }
    }

    StopControlSocket();
#ifdef WITH_NET_SERVER
    ShuttingDown.store(1);
    StopServer();
#endif
    int status = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        const Worker& w = workers[i - 1];
        if (w.ran && !w.clean) {
            std::printf("worker-%u did not end cleanly (%s).\n", i, w.ending.c_str());
            status = 1;
        }
    }
    if (status == 0) std::printf("Every worker ended cleanly.\n");
    std::fflush(stdout);
    FreeTextFiles();
    return status;
}
