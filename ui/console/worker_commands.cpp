// Subcommands across the workers of a folder.
#include "ui/console/worker_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "core/password.h"
#include "core/work_split.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "ui/console/subcommands.h"
#include "ui/console/worker_folders.h"

namespace {

// Subcommands that set the folder's settings: applied to the folder, then to every worker, so that
// all of them keep one identity and one set of preferences.
bool SetsSettings(const std::string& name) {
    return name == "user-info" || name == "preferences" || name == "priority" || name == "huntlink";
}
// Subcommands that queue one item: it goes to the worker with the least queued work.
bool QueuesOneItem(const std::string& name) {
    return name == "add" || name == "new" || name == "fast" || name == "avl" || name == "quarn" ||
           name == "velto" || name == "compute-sum";
}

std::string Label(uint32_t index) { return "worker-" + std::to_string(index); }

// Each line of `text` after "worker-i: ".
std::string Prefixed(uint32_t index, const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out += Label(index) + ": " + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

uint32_t LeastLoadedWorker(uint32_t workers) {
    std::string folder = CurrentFolder();
    uint32_t best = 1;
    QueuedWork least = QueuedWorkOf(WorkerFolder(folder, 1));
    for (uint32_t i = 2; i <= workers; ++i) {
        QueuedWork work = QueuedWorkOf(WorkerFolder(folder, i));
        if (work < least) {
            least = work;
            best = i;
        }
    }
    return best;
}

void Merge(uint32_t index, const CommandResult& part, CommandResult* result) {
    result->out += Prefixed(index, part.out);
    result->err += Prefixed(index, part.err);
    if (result->status == 0) result->status = part.status;
}

CommandResult Refuse(const std::string& message) {
    CommandResult result;
    result.err = message;
    result.status = 2;
    return result;
}

CommandResult Split(const CommandRequest& request, uint32_t workers, std::vector<uint32_t>* woken) {
    const auto& args = request.args;
    if (args.size() < 2 || args.size() > 3) return Refuse("split: give LINE and, optionally, PARTS\n");
    uint32_t parts = workers;
    if (args.size() == 3) {
        const std::string& text = args[2];
        if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
            return Refuse("split: PARTS must be a number from 1 to 9999\n");
        parts = static_cast<uint32_t>(std::stoul(text));
    }
    std::vector<std::string> lines;
    std::string message;
    if (!SplitWorkLine(args[1], parts, &lines, &message)) return Refuse(message);
    CommandResult result;
    std::string folder = CurrentFolder();
    for (size_t i = 0; i < lines.size(); ++i) {
        uint32_t target = LeastLoadedWorker(workers);
        CommandResult part = RunProgramOn(WorkerFolder(folder, target), {"add", lines[i]}, "");
        Merge(target, part, &result);
        if (part.status != 0) {
            // Parts already queued stay where they are; the rest is named so that nothing is lost.
            result.err += "Not queued:";
            for (size_t j = i; j < lines.size(); ++j) result.err += " " + lines[j];
            result.err += "\n";
            return result;
        }
        woken->push_back(target);
    }
    return result;
}

}  // namespace

CommandResult RunProgramOn(const std::string& folder, const std::vector<std::string>& args,
                           const std::string& input, int timeoutMs) {
    CommandResult result;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return {"", "Can't run a worker's command.\n", 1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return {"", "Can't run a worker's command.\n", 1};
    }
    std::string program = WorkerProgram();
    std::vector<std::string> words{program, "-W", folder};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return {"", "Can't run a worker's command.\n", 1};
    }
    // The input is short (a password line): it fits the pipe at once.
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    if (!input.empty()) (void)!write(in[1], "\n", 1);
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int64_t deadline = SteadyMilliseconds() + timeoutMs;
    int open = 2;
    while (open > 0) {
        int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0 || poll(fds, 2, static_cast<int>(left)) == 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    if (open > 0) {
        kill(child, SIGKILL);
        result.err += "The worker's command did not end in time.\n";
    }
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (open > 0)
        result.status = 1;
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 127)
        result.status = WEXITSTATUS(status);
    else {
        result.err += "Can't run " + program + "\n";
        result.status = 1;
    }
    return result;
}

CommandResult RunAcrossWorkers(const CommandRequest& request, uint32_t workers, const WorkerView& view,
                               std::vector<uint32_t>* woken) {
    CommandResult result;
    const std::string& name = request.args.at(0);
    const std::string folder = CurrentFolder();
    auto isRunning = [&](uint32_t i) { return !view.running || view.running(i); };
    if (name == "split") return Split(request, workers, woken);
    if (QueuesOneItem(name)) {
        uint32_t target = LeastLoadedWorker(workers);
        std::vector<std::string> args = request.args;
        CommandResult part = RunProgramOn(WorkerFolder(folder, target), args, request.input);
        Merge(target, part, &result);
        if (part.status == 0 && name != "compute-sum") woken->push_back(target);
        return result;
    }
    if (name == "status") {
        for (uint32_t i = 1; i <= workers; ++i) {
            std::string worker = WorkerFolder(folder, i), cpu = "?";
            ReadFolderSetting(worker, "CpuNumber", &cpu);
            std::string state = view.state ? view.state(i) : "";
            result.out += Label(i) + " (processor " + cpu + (state.empty() ? "" : ", " + state) + ")\n";
            CommandResult part = RunProgramOn(worker, {"status"}, "");
            result.out += part.out;
            result.err += Prefixed(i, part.err);
        }
        return result;
    }
    if (name == "stop" || name == "continue") {
        if (!view.running && name == "continue") {
            result.err =
                "No supervisor runs for this folder; start it with: powerhunt-cli -W " + folder + "\n";
            result.status = 1;
            return result;
        }
        for (uint32_t i = 1; i <= workers; ++i) {
            if (!isRunning(i)) {
                if (name == "continue") woken->push_back(i);
                continue;
            }
            Merge(i, RunProgramOn(WorkerFolder(folder, i), {name}, ""), &result);
        }
        if (result.out.empty() && result.err.empty())
            result.out = name == "stop" ? "Stopping.\n" : "Continuing.\n";
        return result;
    }
    if (SetsSettings(name)) {
        result = RunSubcommand(request, false);
        if (result.status != 0 || request.args.size() == 1) return result;  // refused, or only shown
        std::vector<std::string> args = request.args;
        std::string input;
        bool password = false;
        for (const std::string& arg : args)
            password =
                password || arg == "--password" || arg == "--password-stdin" || arg == "--random-password";
        if (password) {
            // The workers get the folder's password as it is now, a random one included, so that all of
            // them speak for the same user.
            args.erase(std::remove_if(args.begin(), args.end(),
                                      [](const std::string& a) {
                                          return a == "--password" || a == "--password-stdin" ||
                                                 a == "--random-password";
                                      }),
                       args.end());
            args.push_back("--password-stdin");
            input = LoadPassword();
        }
        for (uint32_t i = 1; i <= workers; ++i) {
            CommandResult part = RunProgramOn(WorkerFolder(folder, i), args, input);
            if (part.status != 0) Merge(i, part, &result);
        }
        return result;
    }
    // The rest belongs to the folder itself (the work server's files, help).
    return RunSubcommand(request, false);
}
