// powerhunt-cli --workers: the supervisor and its workers run as child processes on a slow stand-in
// search (ten values a second), so that stops, kills and subcommands meet a computation in progress.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "core/work_queue.h"
#include "platform/clock.h"
#include "tests/support/temp_folder.h"

namespace {

// A processor description already detected, so that no start spends two seconds measuring the clock
// (and the workers take it over rather than detecting, which would choose their processors anew).
constexpr const char* kDetected = "CpuType=8\r\nCpuSpeed=1000\r\nCpus=15\r\n";

std::string TestCli() { return BuildFolder() + "/tests/ui/console/powerhunt-cli-test"; }

pid_t Start(const std::vector<std::string>& args, const std::string& outputFile) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::string program = TestCli();
        std::vector<char*> argv{program.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        SleepMilliseconds(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

int Count(const std::string& text, const std::string& fragment) {
    int count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
    return count;
}

bool WaitForCount(const std::string& path, const std::string& text, int count, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (Count(ReadFile(path), text) >= count) return true;
        SleepMilliseconds(20);
    }
    return false;
}

// Runs a subcommand to its end: exit status, with standard output and error in `output`.
int RunCli(const std::vector<std::string>& args, std::string* output) {
    std::string file = BuildFolder() + "/workers-command-" + std::to_string(getpid()) + ".txt";
    int status = Wait(Start(args, file));
    *output = ReadFile(file);
    unlink(file.c_str());
    return status;
}

// The process of worker `index` among the supervisor's children.
pid_t WorkerProcess(pid_t supervisor, int index) {
    std::string suffix = "/worker-" + std::to_string(index);
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || std::atoi(stat.c_str() + close + 4) != supervisor) continue;
        std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (cmdline.size() > suffix.size() &&
            cmdline.compare(cmdline.size() - suffix.size() - 1, suffix.size(), suffix) == 0)
            found = pid;
    }
    closedir(proc);
    return found;
}

// The queue lines of worker-1 … worker-`count`, parsed.
std::vector<WorkItem> QueuedItems(const TempWorkFolder& folder, int count) {
    std::vector<WorkItem> items;
    for (int i = 1; i <= count; ++i) {
        std::string text = folder.Read("worker-" + std::to_string(i) + "/WORKSUM.INI");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            WorkItem item;
            std::string message;
            if (ParseWorkLine(line, &item, &message) != NoWork) items.push_back(item);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return items;
}

// The ranges of the items follow each other from `start` to `end`, without gap or overlap.
void ExpectCovered(std::vector<WorkItem> items, uint32_t start, uint32_t end) {
    std::sort(items.begin(), items.end(),
              [](const WorkItem& a, const WorkItem& b) { return a.start < b.start; });
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().start, start);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].start, items[i - 1].end);
    EXPECT_EQ(items.back().end, end);
}

}  // namespace

TEST(Workers, StartStatusStopAndNothingLost) {
    TempWorkFolder folder;
    const std::string dir = folder.path(), log = folder.File("supervisor.txt");
    std::string output;
    folder.Write("POWERHUNT.INI", kDetected);
    // Without a supervisor the parts go straight into the workers' files, which are made for it.
    ASSERT_EQ(RunCli({"-W", dir, "--workers", "3", "split", "SUM=5,2,300000,1,4,0,2,0"}, &output), 0)
        << output;
    EXPECT_EQ(Count(output, "Queued SUM=5,"), 3) << output;
    ExpectCovered(QueuedItems(folder, 3), 2, 300000);

    pid_t supervisor = Start({"-W", dir, "--workers", "3"}, log);
    ASSERT_TRUE(WaitForCount(log, "Slow search from", 3)) << ReadFile(log);
    ASSERT_EQ(RunCli({"-W", dir, "status"}, &output), 0) << output;
    for (const char* line : {"worker-1 (processor ", "worker-2 (processor ", "worker-3 (processor "})
        EXPECT_EQ(Count(output, line), 1) << output;
    EXPECT_EQ(Count(output, ", running)"), 3) << output;
    EXPECT_EQ(Count(output, "k=5, from "), 3) << output;
    std::vector<std::string> processors;
    for (int i = 1; i <= 3; ++i) {
        std::string text = folder.Read("worker-" + std::to_string(i) + "/POWERHUNT.INI");
        size_t at = text.find("CpuNumber=");
        ASSERT_NE(at, std::string::npos);
        processors.push_back(text.substr(at, text.find('\r', at) - at));
    }
    EXPECT_NE(processors[0], processors[1]);
    EXPECT_NE(processors[1], processors[2]);
    EXPECT_NE(processors[0], processors[2]);

    // A new line goes to the worker with the least queued work; the next one to another worker.
    ASSERT_EQ(RunCli({"-W", dir, "add", "SUM=5,2,40,1,4,0,2,0"}, &output), 0) << output;
    std::string first = output.substr(0, output.find(':'));
    ASSERT_EQ(RunCli({"-W", dir, "add", "SUM=5,2,41,1,4,0,2,0"}, &output), 0) << output;
    EXPECT_NE(output.substr(0, output.find(':')), first) << output;

    SleepMilliseconds(500);
    kill(supervisor, SIGTERM);
    EXPECT_EQ(Wait(supervisor), 0) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "Every worker ended cleanly."), 1) << ReadFile(log);
    // Each worker saved its progress; the whole range is still queued, in the same three parts.
    std::vector<WorkItem> items = QueuedItems(folder, 3);
    std::vector<WorkItem> parts;
    for (const WorkItem& item : items)
        if (item.end != 40 && item.end != 41) parts.push_back(item);
    ASSERT_EQ(parts.size(), 3u);
    int advanced = 0;
    for (const WorkItem& part : parts) advanced += part.current > part.start;
    EXPECT_GE(advanced, 2);
    for (WorkItem& part : parts) part.start = std::min(part.start, part.current);
    ExpectCovered(parts, 2, 300000);
}

TEST(Workers, KilledWorkerIsRestartedAndResumes) {
    TempWorkFolder folder;
    const std::string dir = folder.path(), log = folder.File("supervisor.txt");
    std::string output;
    folder.Write("POWERHUNT.INI", kDetected);
    ASSERT_EQ(RunCli({"-W", dir, "--workers", "2", "split", "SUM=5,2,300000,1,4,0,2,0"}, &output), 0)
        << output;
    pid_t supervisor = Start({"-W", dir, "--workers", "2"}, log);
    ASSERT_TRUE(WaitForCount(log, "Slow search from", 2)) << ReadFile(log);
    // Saved progress: a stop and a continue write the queue line of worker-2.
    ASSERT_EQ(RunCli({"-W", dir, "stop"}, &output), 0) << output;
    ASSERT_TRUE(WaitForCount(log, "Execution halted", 2)) << ReadFile(log);
    SleepMilliseconds(300);
    ASSERT_EQ(RunCli({"-W", dir, "continue"}, &output), 0) << output;
    ASSERT_TRUE(WaitForCount(log, "Slow search from", 4)) << ReadFile(log);
    WorkItem saved = QueuedItems(folder, 2).back();
    ASSERT_GT(saved.current, saved.start);

    pid_t worker = WorkerProcess(supervisor, 2);
    ASSERT_GT(worker, 0);
    kill(worker, SIGKILL);
    ASSERT_TRUE(WaitForCount(log, "worker-2 ended by signal 9", 1)) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "restarting it in 1 s."), 1) << ReadFile(log);
    ASSERT_TRUE(WaitForCount(log, "worker-2: Slow search from " + std::to_string(saved.current), 2))
        << ReadFile(log);
    pid_t again = WorkerProcess(supervisor, 2);
    EXPECT_GT(again, 0);
    EXPECT_NE(again, worker);

    // A worker that cannot end cleanly (frozen, then killed during the stop) makes the exit status 1.
    pid_t frozen = WorkerProcess(supervisor, 1);
    ASSERT_GT(frozen, 0);
    kill(frozen, SIGSTOP);
    kill(supervisor, SIGTERM);
    SleepMilliseconds(300);
    kill(frozen, SIGKILL);
    EXPECT_EQ(Wait(supervisor), 1) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "worker-1 did not end cleanly (signal 9"), 1) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "worker-2 did not end cleanly"), 0) << ReadFile(log);
}

TEST(Workers, ProcessorsChosenInsideARestrictedSet) {
    TempWorkFolder folder;
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &all)) allowed.push_back(i);
    if (allowed.size() < 3) GTEST_SKIP() << "needs three processors";
    int low = allowed[1], high = allowed.back();
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(low, &two);
    CPU_SET(high, &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);  // inherited by the programs started below
    std::string output;
    // --workers 0: one per allowed processor.
    ASSERT_EQ(RunCli({"-W", folder.path(), "--workers", "0", "status"}, &output), 0) << output;
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(Count(output, "worker-1 (processor " + std::to_string(low + 1) + ")"), 1) << output;
    EXPECT_EQ(Count(output, "worker-2 (processor " + std::to_string(high + 1) + ")"), 1) << output;
    EXPECT_FALSE(folder.Exists("worker-3"));
}

TEST(Workers, SplitOnAPlainFolderQueuesEveryPartOrNone) {
    TempWorkFolder folder;
    std::string output;
    ASSERT_EQ(RunCli({"-W", folder.path(), "split", "QUARN=5,100,103,1", "5"}, &output), 0) << output;
    EXPECT_EQ(output, "Queued QUARN=5,100,101,1\nQueued QUARN=5,101,102,1\nQueued QUARN=5,102,103,1\n");
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "QUARN=5,100,101,1\r\nQUARN=5,101,102,1\r\nQUARN=5,102,103,1\r\n");
    // Twenty lines at most: seventeen more parts would not fit, so none is queued.
    EXPECT_EQ(RunCli({"-W", folder.path(), "split", "VELTO=3,10,100,64", "18"}, &output), 2);
    EXPECT_NE(output.find("nothing was queued"), std::string::npos) << output;
    EXPECT_EQ(RunCli({"-W", folder.path(), "split", "ADD=4,100,50,3,0"}, &output), 2);
    EXPECT_EQ(output, "No range to split in ADD=4,100,50,3,0\n");
    EXPECT_EQ(Count(folder.Read("WORKSUM.INI"), "\n"), 3);
}

TEST(Workers, FoldersTakeTheIdentityButNotTheServerRole) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI",
                 std::string(kDetected) +
                     "UserName=Ann\r\nUserID=77\r\nDIALUP=2\r\nServerName=127.0.0.1\r\nServer=1\r\n"
                     "Left=10\r\nCpuNumber=9\r\n");
    std::string output;
    ASSERT_EQ(RunCli({"-W", folder.path(), "user-info", "--random-password"}, &output), 0) << output;
    ASSERT_EQ(RunCli({"-W", folder.path(), "--workers", "2", "status"}, &output), 0) << output;
    std::string own = folder.Read("POWERHUNT.INI");
    std::string password =
        own.substr(own.find("Password="), own.find('\r', own.find("Password=")) - own.find("Password="));
    ASSERT_NE(password.find("Password=PH"), std::string::npos) << own;  // sealed, never in clear
    for (const char* name : {"worker-1/POWERHUNT.INI", "worker-2/POWERHUNT.INI"}) {
        std::string text = folder.Read(name);
        for (const std::string& line :
             {std::string("UserName=Ann\r\n"), std::string("UserID=77\r\n"), std::string("DIALUP=2\r\n"),
              std::string("ServerName=127.0.0.1\r\n"), std::string("CpuType=8\r\n"), password + "\r\n"})
            EXPECT_NE(text.find(line), std::string::npos) << name << " lacks " << line << text;
        for (const char* key : {"Server=", "Left=", "CpuNumber=9", "Workers="})
            EXPECT_EQ(text.find(std::string("\n") + key), std::string::npos) << name << " has " << key;
    }
    EXPECT_NE(own.find("Workers=2\r\n"), std::string::npos);  // kept: later subcommands reach the workers
}

// In network mode without a user number, worker-1 asks the work server for one and the other workers
// wait for it, so that the server sees one user rather than one per worker. The server here is a
// stand-in on 127.0.0.1 that hands out a number and hangs up.
TEST(Workers, WorkersShareTheUserNumberTheFirstOneGets) {
    TempWorkFolder folder;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    folder.Write("POWERHUNT.INI", std::string(kDetected) +
                                      "DIALUP=2\r\nWorkPower=0\r\nServerName=127.0.0.1\r\nServerPort=" +
                                      std::to_string(ntohs(address.sin_port)) + "\r\n");
    const std::string log = folder.File("supervisor.txt");
    pid_t supervisor = Start({"-W", folder.path(), "--workers", "2"}, log);

    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 15000), 1) << ReadFile(log);
    int client = accept(listener, nullptr, nullptr);
    char line[64] = {};
    ASSERT_GT(recv(client, line, sizeof line - 1, 0), 0);
    EXPECT_EQ(std::string(line).rfind("ID=0", 0), 0u) << line;
    EXPECT_FALSE(folder.Exists("worker-2/SOLUTION.TXT"));  // worker-2 has not started yet
    const char answer[] = "ID=4242\n";
    send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
    SleepMilliseconds(200);
    close(client);

    EXPECT_TRUE(WaitForCount(log, "worker-2: ", 1)) << ReadFile(log);
    EXPECT_NE(folder.Read("POWERHUNT.INI").find("UserID=4242\r\n"), std::string::npos);
    EXPECT_NE(folder.Read("worker-2/POWERHUNT.INI").find("UserID=4242\r\n"), std::string::npos);
    close(listener);  // the workers' next connections are refused at once
    kill(supervisor, SIGTERM);
    EXPECT_EQ(Wait(supervisor), 0) << ReadFile(log);
}

// Work queued in the folder itself before it ran workers is not left where nothing computes: each item
// moves to a worker with the checkpoint of the value it is on.
TEST(Workers, TheFoldersOwnQueueMovesToTheWorkers) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", kDetected);
    folder.Write("WORKSUM.INI", "SUM=5,2,6,1,4,0,3,0\r\nQUARN=5,100,101,1\r\n");
    folder.Write("S1-3.5", "checkpoint");
    const std::string log = folder.File("supervisor.txt");
    EXPECT_EQ(Wait(Start({"-W", folder.path(), "--workers", "2"}, log)), 0) << ReadFile(log);
    std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Moved SUM=5,2,6,1,4,0,3,0 to worker-1."), 1) << text;
    EXPECT_EQ(Count(text, "Moved QUARN=5,100,101,1 to worker-2."), 1) << text;
    EXPECT_EQ(Count(text, "worker-1: Slow search from 3"), 1) << text;
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "");
    EXPECT_FALSE(folder.Exists("S1-3.5"));
    EXPECT_EQ(folder.Read("worker-1/S1-3.5"), "checkpoint");
}

TEST(Workers, BadCountsAndPartsAreRefusedAndQueueNothing) {
    TempWorkFolder folder;
    std::string output;
    for (const char* count : {"257", "-1", "two", ""}) {
        EXPECT_EQ(RunCli({"-W", folder.path(), "--workers", count}, &output), 2) << count;
        EXPECT_NE(output.find("--workers takes a number from 0"), std::string::npos) << output;
    }
    EXPECT_EQ(RunCli({"-W", folder.path(), "--workers", "2", "split", "SUM=5,2,100,1,4,0,2,0", "0"}, &output),
              2);
    EXPECT_EQ(output, "The number of parts must be at least 1.\n");
    EXPECT_EQ(folder.Read("worker-1/WORKSUM.INI") + folder.Read("worker-2/WORKSUM.INI"), "");
    EXPECT_FALSE(folder.Exists("worker-3"));
}
