// The private child process of the self-test: fork, a temporary folder, a pipe for its lines.
#include "search/selftest/private_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/hooks.h"
#include "core/run_state.h"
#include "core/text_file_cache.h"
#include "platform/shutdown.h"

namespace {

// A child forked while another thread of the program held one of its locks waits for that lock
// forever: asleep on a mutex, or spinning on a busy-wait lock. A healthy child never sleeps (it
// computes and appends to files) and spends well under a second of processor time per case, even
// under the sanitizers. So a child asleep and silent for a while, or one that has used many seconds
// of processor time since its last line, is taken for stuck; a child merely starved of processor time
// by busier programs is waited for.
std::chrono::seconds silentSleepLimit{20};
double busyCpuSecondsLimit = 15;
constexpr int kPollMilliseconds = 100;

constexpr const char* kFolderPrefix = "powerhunt-selftest-";

std::string TemporaryBase() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

bool RemovePrivateFolder(const std::string& folder);

// A copy killed while its child ran (SIGKILL leaves no time to clean up) leaves its folder behind; the
// folder is named after the process that made it, so the next self-test of any copy removes the
// folders of processes that are gone. Only folders of this user are touched.
void RemoveFoldersOfEndedCopies(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return;
    const size_t prefix = std::strlen(kFolderPrefix);
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, kFolderPrefix, prefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(name + prefix, &end, 10);
        if (end == name + prefix || *end != '-' || pid <= 0) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
        RemovePrivateFolder(base + "/" + name);
    }
    closedir(dir);
}

std::string MakePrivateFolder() {
    const std::string base = TemporaryBase();
    RemoveFoldersOfEndedCopies(base);
    std::string pattern = base + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

// Removes what an open folder holds: its files, and with `depth` above 0 its folders the same way.
// No link is followed.
void RemoveContents(int fd, int depth) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(dirfd(dir), name, 0) == 0 || errno != EISDIR || depth == 0) continue;
        int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) RemoveContents(sub, depth - 1);
        unlinkat(dirfd(dir), name, AT_REMOVEDIR);
    }
    closedir(dir);
}

// The folder holds only files the child wrote and the helper's folder of files. True when it is gone.
bool RemovePrivateFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) RemoveContents(fd, 1);
    return rmdir(folder.c_str()) == 0 || errno == ENOENT;
}

int parentPipe = -1;  // in a child: the write end of its pipe to the parent

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            _exit(3);  // the parent is gone
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

LineSender PipeSender(int out) {
    return [out](const std::string& line) {
        std::string text = line + "\n";
        WriteAll(out, text.data(), text.size());
    };
}

[[noreturn]] void RunChild(const std::string& folder, int out, pid_t parent,
                           const std::function<void(const LineSender&)>& body) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(4);
    // The terminal's interrupt reaches the whole process group; the parent decides what it means.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(5);
    parentPipe = out;
    // The child's copies of the pane, the hooks and the cached files belong to the parent's world:
    // silence the pane, cut the hooks, and start from the empty folder's settings, queue and outbox.
    ShuttingDown.store(1);
    UploadCheckHook = nullptr;
    MenuStateHook = nullptr;
    TrayIconHook = nullptr;
    ShowMessageHook = nullptr;
    ResetTextFileCacheForTesting();
    ControlFlags.store(0);
    signal(SIGCHLD, SIG_DFL);  // to learn how a helper ended
    // The cases allocate and free tables of megabytes one after the other. Kept in the heap instead of
    // being handed back to the system, the memory of one case serves the next without being faulted
    // in again, which took a fifth of the self-test's time; it all goes when the child ends.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    body(PipeSender(out));
    close(out);
    _exit(0);
}

// Scheduler state ('R' runnable, 'S' sleeping, 'D' in I/O, …) and processor seconds used, from
// /proc; '?' when they cannot be read.
struct ChildStatus {
    char state = '?';
    double cpuSeconds = 0;
};

ChildStatus ReadChildStatus(pid_t pid) {
    ChildStatus status;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return status;
    char text[1024];
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');  // the command name may hold spaces
    if (close == nullptr) return status;
    char state = '?';
    unsigned long long user = 0, system = 0;
    // After the name: state, then ten fields, then the user and system times in clock ticks.
    if (std::sscanf(close + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &state, &user,
                    &system) != 3)
        return status;
    status.state = state;
    status.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return status;
}

std::string DescribeEnd(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return "the self-test process ended with signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    if (WIFEXITED(status))
        return "the self-test process ended with status " + std::to_string(WEXITSTATUS(status));
    return "the self-test process ended abnormally";
}

}  // namespace

HelperProcess StartHelperProcess(int number, const std::function<void(const LineSender& send)>& body) {
    HelperProcess helper;
    helper.folder = "helper" + std::to_string(number);
    int fds[2];
    const bool ready =
        (mkdir(helper.folder.c_str(), 0700) == 0 || errno == EEXIST) && pipe2(fds, O_CLOEXEC) == 0;
    const pid_t parent = getpid();
    helper.pid = ready ? fork() : -1;
    if (helper.pid == 0) {
        close(fds[0]);
        if (parentPipe >= 0) close(parentPipe);  // the parent sees the end of the child's lines at its end
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(4);
        if (chdir(helper.folder.c_str()) != 0) _exit(5);
        ResetTextFileCacheForTesting();
        body(PipeSender(fds[1]));
        close(fds[1]);
        _exit(0);
    }
    if (helper.pid < 0) {
        if (ready) {
            close(fds[0]);
            close(fds[1]);
        }
        body([&helper](const std::string& line) { helper.ranHere.push_back(line); });
        return helper;
    }
    close(fds[1]);
    helper.lines = fds[0];
    return helper;
}

bool NextHelperLine(HelperProcess* helper, std::string* line) {
    if (helper->pid < 0) {
        if (helper->nextRanHere >= helper->ranHere.size()) return false;
        *line = helper->ranHere[helper->nextRanHere++];
        return true;
    }
    for (;;) {
        const size_t end = helper->pending.find('\n');
        if (end != std::string::npos) {
            *line = helper->pending.substr(0, end);
            helper->pending.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(helper->lines, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        helper->pending.append(buffer, static_cast<size_t>(n));
    }
}

void FinishHelperProcess(HelperProcess* helper) {
    if (helper->pid < 0) return;
    close(helper->lines);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(helper->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    RemovePrivateFolder(helper->folder);
    helper->pid = -1;
    if (waited < 0) return;
    if (WIFSIGNALED(status)) {
        prctl(PR_SET_DUMPABLE, 0);  // the fault was the helper's; no core file of this process
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 6);
}

void SetStuckLimitsForTesting(double busyCpuSeconds, int silentSleepSeconds) {
    busyCpuSecondsLimit = busyCpuSeconds;
    silentSleepLimit = std::chrono::seconds(silentSleepSeconds);
}

PrivateRunResult RunInPrivateProcess(const std::function<void(const LineSender& send)>& body,
                                     const std::function<void(const std::string& line)>& onLine,
                                     const std::atomic<bool>* stop) {
    PrivateRunResult result;
    const std::string folder = MakePrivateFolder();
    if (folder.empty()) {
        result.failure = std::string("no temporary folder for the self-test: ") + std::strerror(errno);
        return result;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.failure = std::string("no pipe for the self-test: ") + std::strerror(errno);
        RemovePrivateFolder(folder);
        return result;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        result.failure = std::string("the self-test process could not be started: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        RemovePrivateFolder(folder);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(folder, fds[1], parent, body);
    }
    close(fds[1]);

    std::string pending;
    bool stuck = false;
    auto lastHeard = std::chrono::steady_clock::now();
    double cpuAtLastLine = 0;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            kill(pid, SIGKILL);
            result.stopped = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buffer[4096];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the child closed its end or ended
            lastHeard = std::chrono::steady_clock::now();
            cpuAtLastLine = ReadChildStatus(pid).cpuSeconds;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                onLine(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            continue;
        }
        const ChildStatus child = ReadChildStatus(pid);
        const bool asleep =
            child.state == 'S' && std::chrono::steady_clock::now() - lastHeard > silentSleepLimit;
        if (asleep || child.cpuSeconds - cpuAtLastLine > busyCpuSecondsLimit) {
            kill(pid, SIGKILL);
            stuck = true;
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // A helper still running when the child ended is killed with it, but may finish the file
    // operation it is in; once it is gone, its last file goes too.
    for (int tries = 0; !RemovePrivateFolder(folder) && tries < 50; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (result.stopped) return result;
    if (stuck) {
        result.stuck = true;
        result.failure = "the self-test process stopped making progress";
    } else if (waited < 0) {
        // Children reaped elsewhere (SIGCHLD ignored): the end of the pipe is all there is to go by,
        // and the caller counts the lines.
        result.completed = true;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.completed = true;
    } else {
        result.failure = DescribeEnd(status);
    }
    return result;
}
