// The console program run as a child process: start-up, stop by signal, one copy per folder, the
// control socket, and refusal of bad command lines.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "tests/support/temp_folder.h"

namespace {

struct Child {
    pid_t pid = -1;
    std::string outputFile;
};

// Starts a program with the arguments, its standard output and error going to a file (standard error
// to a file of its own when one is named).
Child Start(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile,
            const std::string& errorFile = {}) {
    Child child;
    child.outputFile = outputFile;
    child.pid = fork();
    if (child.pid == 0) {
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(errorFile.empty() ? fd : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

int Wait(const Child& child, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        SleepMilliseconds(20);
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    return -2;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

bool WaitForText(const std::string& path, const std::string& text, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        SleepMilliseconds(20);
    }
    return false;
}

// Runs a program to its end; returns the exit status and fills `output`.
int RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile,
        std::string* output) {
    int status = Wait(Start(program, args, outputFile));
    *output = ReadFile(outputFile);
    return status;
}

// As RunToEnd, with standard output and standard error apart.
int RunApart(const std::string& program, const std::vector<std::string>& args, const std::string& filePrefix,
             std::string* out, std::string* err) {
    int status = Wait(Start(program, args, filePrefix + ".out", filePrefix + ".err"));
    *out = ReadFile(filePrefix + ".out");
    *err = ReadFile(filePrefix + ".err");
    return status;
}

std::string Cli() { return BuildFolder() + "/ui/console/powerhunt-cli"; }
std::string TestCli() { return BuildFolder() + "/tests/ui/console/powerhunt-cli-test"; }

// Settings that skip the two-second processor detection.
const char* kSettings = "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nUserName=Tester\r\n";

}  // namespace

TEST(Console, EmptyQueueFinishesAndExits) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", kSettings);
    std::string output;
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path()}, folder.File("out.txt"), &output), 0);
    EXPECT_NE(output.find("There are no more work to do.\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Please send the SOLUTION.TXT file to "), std::string::npos);
    EXPECT_NE(output.find("Computation finished.\nAsk for a new range.\n"), std::string::npos);

    folder.Write("POWERHUNT.INI", std::string(kSettings) + "WorkPower=0\r\n");
    EXPECT_EQ(RunToEnd(Cli(), {"-W", "\"" + folder.path() + "\""}, folder.File("out.txt"), &output), 0);
    EXPECT_NE(output.find("There are no more work to do.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Computation finished."), std::string::npos);

    // A relative folder is taken from where the program is started (the test runs in `folder`).
    mkdir(folder.File("sub").c_str(), 0700);
    folder.Write("sub/POWERHUNT.INI", kSettings);
    EXPECT_EQ(RunToEnd(Cli(), {"-W", "sub"}, folder.File("out.txt"), &output), 0) << output;
    EXPECT_NE(output.find("There are no more work to do.\n"), std::string::npos) << output;
}

TEST(Console, SigtermHaltsTheSearchAndKeepsTheQueue) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", kSettings);
    folder.Write("WORKSUM.INI", "SUM=5,2,100000,2,3,0,2,0\r\n");
    Child child = Start(TestCli(), {"-W", folder.path()}, folder.File("out.txt"));
    ASSERT_TRUE(WaitForText(child.outputFile, "Slow search from 2"));
    SleepMilliseconds(300);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(Wait(child), 0);
    std::string output = ReadFile(child.outputFile);
    EXPECT_NE(output.find("Execution halted.\nTo restart: powerhunt-cli -W "), std::string::npos) << output;
    std::string queue = folder.Read("WORKSUM.INI");
    EXPECT_EQ(queue.rfind("SUM=5,2,100000,2,3,0,", 0), 0u) << queue;
    EXPECT_EQ(queue.substr(queue.size() - 4), ",0\r\n");
    EXPECT_EQ(queue.find("SUM=5,2,100000,2,3,0,2,0"), std::string::npos);  // progress was saved
}

// A closed standard output (`powerhunt-cli | head -3`) killed the program with SIGPIPE, before it
// could save its progress.
TEST(Console, ClosedStandardOutputStopsTheSearchCleanly) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", std::string(kSettings) + "DisplayFrequency=1\r\n");
    folder.Write("WORKSUM.INI", "SUM=5,2,100000,1,4,0,2,0\r\n");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::string program = Cli(), path = folder.path();
        execl(program.c_str(), program.c_str(), "-W", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string seen;
    char buffer[256];
    ssize_t n;
    while (seen.find("(5,1,4) 20 done") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
        seen.append(buffer, size_t(n));
    close(out[0]);  // the reader goes away, as head does after its lines
    Child child;
    child.pid = pid;
    EXPECT_EQ(Wait(child), 0) << seen;
    std::string queue = folder.Read("WORKSUM.INI");
    EXPECT_EQ(queue.rfind("SUM=5,", 0), 0u) << queue;
    EXPECT_EQ(queue.find("SUM=5,2,100000,1,4,0,2,0"), std::string::npos);  // progress was saved
}

TEST(Console, OneCopyPerFolderAndSubcommandsReachIt) {
    TempWorkFolder folder, other;
    folder.Write("POWERHUNT.INI", kSettings);
    other.Write("POWERHUNT.INI", kSettings);
    folder.Write("WORKSUM.INI", "SUM=5,2,100000,2,3,0,2,0\r\nFOO=1\r\n");
    other.Write("WORKSUM.INI", "SUM=7,2,100000,2,3,0,2,0\r\n");
    Child first = Start(TestCli(), {"-W", folder.path()}, folder.File("out.txt"));
    Child beside = Start(TestCli(), {"-W", other.path()}, other.File("out.txt"));
    ASSERT_TRUE(WaitForText(first.outputFile, "Slow search from 2"));
    ASSERT_TRUE(WaitForText(beside.outputFile, "Slow search from 2"));

    std::string output;
    EXPECT_EQ(RunToEnd(TestCli(), {"-W", folder.path()}, folder.File("second.txt"), &output), 3);
    EXPECT_NE(output.find("already running"), std::string::npos) << output;
    EXPECT_EQ(output.find("Slow search"), std::string::npos);

    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "add", "VELTO=3,10,20,64"}, folder.File("add.txt"), &output), 0);
    EXPECT_NE(output.find("Queued VELTO=3,10,20,64"), std::string::npos) << output;
    // The queue's rules refuse a line in the running copy too, on the caller's standard error.
    std::string err;
    EXPECT_EQ(
        RunApart(Cli(), {"-W", folder.path(), "add", "QUARN=4,1,2,3"}, folder.File("refused"), &output, &err),
        2);
    EXPECT_EQ(err, "Illegal power in INI file: QUARN=4,1,2,3\n");
    // The lines "status" removes were told only to the results file and the running copy's pane.
    EXPECT_EQ(RunApart(Cli(), {"-W", folder.path(), "status"}, folder.File("status"), &output, &err), 0);
    EXPECT_NE(output.find("Velto3, from 10 to 20 using 64 megabytes"), std::string::npos) << output;
    EXPECT_EQ(err, "Illegal line in INI file: FOO=1\n");

    // "stop" used to end the copy, so that "continue" found none.
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "stop"}, folder.File("stop.txt"), &output), 0);
    EXPECT_NE(output.find("stays, stopped"), std::string::npos) << output;
    ASSERT_TRUE(WaitForText(first.outputFile, "Execution halted."));
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "continue"}, folder.File("continue.txt"), &output), 0);
    EXPECT_NE(output.find("Continuing."), std::string::npos) << output;
    EXPECT_TRUE(WaitForText(first.outputFile, "To restart: powerhunt-cli -W " + folder.path() + "\nSlow search from")) << ReadFile(first.outputFile);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_NE(folder.Read("WORKSUM.INI").find("VELTO=3,10,20,64\r\n"), std::string::npos);
    kill(beside.pid, SIGINT);
    EXPECT_EQ(Wait(beside), 0);
    EXPECT_NE(ReadFile(beside.outputFile).find("Execution halted."), std::string::npos);
}

// On a fresh folder the lock was named from "CpuNumber" before detection wrote it, and from
// $XDG_RUNTIME_DIR: `add` missed the running copy and was lost, and a start from cron or su ran a
// second copy on the same folder.
TEST(Console, FreshFolderHasOneCopyInEveryEnvironment) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "SUM=5,2,100000,2,3,0,2,0\r\n");
    Child first = Start(TestCli(), {"-W", folder.path()}, folder.File("out.txt"));
    ASSERT_TRUE(WaitForText(first.outputFile, "Slow search from 2"));
    std::string saved = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    std::string output;
    int second = RunToEnd(TestCli(), {"-W", folder.path()}, folder.File("second.txt"), &output);
    std::string other = folder.File("other-run");
    mkdir(other.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    int added = RunToEnd(Cli(), {"-W", folder.path(), "add", "VELTO=3,10,20,64"}, folder.File("add.txt"), &output);
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(second, 3);  // a refused second start has a status of its own
    EXPECT_NE(ReadFile(folder.File("second.txt")).find("already running"), std::string::npos);
    EXPECT_EQ(added, 0);
    EXPECT_NE(output.find("Queued VELTO=3,10,20,64"), std::string::npos) << output;
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_NE(folder.Read("WORKSUM.INI").find("VELTO=3,10,20,64\r\n"), std::string::npos);
}

TEST(Console, BadCommandLinesAreRefusedAndChangeNothing) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", kSettings);
    folder.Write("WORKSUM.INI", "VELTO=3,10,20,64\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"frobnicate"}, "Unknown subcommand"},
        {{"new", "five", "2", "3", "1", "2"}, "POWER"},
        {{"new", "5", "2", "99999999999", "1", "2"}, "END"},
        {{"new", "257", "1", "2", "1", "2"}, "Please enter a power between 2 and 256"},
        {{"new", "5", "7", "7", "1", "2"}, "Please enter a start lower than an end"},
        {{"new", "5", "1", "7", "3", "2"}, "Number of left terms must be lower than number of right terms"},
        {{"fast", "5", "1", "7", "2", "2", "0"}, "Depth must be greater than 0"},
        {{"priority", "x"}, "LEVEL"},
        {{"user-info", "--cpu-type", "9"}, "cpu-type"},
        // Values that do not fit were stored cut ("123456" as "12345") or as they came.
        {{"user-info", "--server-port", "123456"}, "The server port must be a number from 1 to 65535"},
        {{"user-info", "--proxy-port", "abc"}, "The proxy port must be a number from 1 to 65535"},
        {{"user-info", "--team", std::string(246, 't')}, "The team name holds at most 245 characters"},
        // Lines the queue drops later, where nobody sees it, were queued with "Queued" and status 0;
        // a line break made two lines of one.
        {{"add", "FOO=1"}, "Illegal line in INI file: FOO=1\n"},
        {{"add", "SUM=5,2,100,2,3,0,2,0\nSUM=5,2,100,2,4,0,2,0"}, "without line breaks"},
        {{"add", "ADD=3,20,1,2,1"}, "No range in INI file: ADD=3,20,1,2,1\n"},
        {{"add", "VELTO=3,10,20,64" + std::string(250, ' ')}, "at most 254 characters"},
        {{"quarn", "4", "1", "100", "3"}, "Illegal power in INI file: QUARN=4,1,100,3\n"},
        {{"avl", "0", "0", "0", "0", "0"}, "Illegal power in INI file: ADD=0,0,0,0,0\n"},
        {{"new", "5", "2", "100", "5", "6"},
         "Illegal number of left terms in INI file: SUM=5,2,100,5,6,0,2,0\n"},
        {{"compute-sum", "3", "0", "1729"}, "The number of terms must be a whole number from 1 to 255\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-W", folder.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(RunApart(Cli(), args, BuildFolder() + "/console-refusal", &out, &err), 2) << c.args[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args[0] << ": " << err;
        EXPECT_EQ(out, "") << c.args[0];
    }
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), kSettings);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\n");
    EXPECT_FALSE(folder.Exists("SOLUTION.TXT"));
    std::string output;
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path() + "/missing", "status"}, BuildFolder() + "/console-refusal.txt", &output),
              2);
}

// install and uninstall act on the user's login set-up even while a copy runs; a stand-in systemctl
// on PATH records what would have been asked, so the real one is never called.
TEST(Console, InstallWritesTheLoginUnitAndUninstallRemovesIt) {
    TempWorkFolder folder, config;
    folder.Write("POWERHUNT.INI", kSettings);
    config.Write("systemctl", "#!/bin/sh\necho \"$@\" >> \"" + config.File("calls.txt") + "\"\n");
    chmod(config.File("systemctl").c_str(), 0700);
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("PATH", (config.path() + ":" + path).c_str(), 1);

    std::string output;
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "install"}, config.File("out.txt"), &output), 0) << output;
    // The command it suggests must reach this folder's unit.
    EXPECT_NE(output.find("You can disable this with: powerhunt-cli -W " + folder.path() + " uninstall"),
              std::string::npos)
        << output;
    std::string units = config.path() + "/systemd/user";
    std::string calls = config.Read("calls.txt");
    EXPECT_NE(calls.find("--user"), std::string::npos) << calls;
    EXPECT_NE(calls.find("enable"), std::string::npos) << calls;
    std::string listing;
    RunToEnd("/bin/ls", {units}, config.File("ls.txt"), &listing);
    ASSERT_NE(listing.find(".service"), std::string::npos) << listing;
    std::string unit = ReadFile(units + "/" + listing.substr(0, listing.find('\n')));
    EXPECT_NE(unit.find(Cli()), std::string::npos) << unit;
    EXPECT_NE(unit.find(folder.path()), std::string::npos) << unit;

    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "uninstall"}, config.File("out.txt"), &output), 0) << output;
    RunToEnd("/bin/ls", {units}, config.File("ls.txt"), &listing);
    EXPECT_EQ(listing.find(".service"), std::string::npos) << listing;
    EXPECT_NE(config.Read("calls.txt").find("disable"), std::string::npos);

    // With workers the unit starts the supervisor, and the folder keeps the count for its next start.
    EXPECT_EQ(
        RunToEnd(Cli(), {"-W", folder.path(), "--workers", "4", "install"}, config.File("out.txt"), &output),
        0)
        << output;
    RunToEnd("/bin/ls", {units}, config.File("ls.txt"), &listing);
    unit = ReadFile(units + "/" + listing.substr(0, listing.find('\n')));
    EXPECT_NE(unit.find("\" -W \"" + folder.path() + "\" --workers 4\n"), std::string::npos) << unit;
    EXPECT_NE(folder.Read("POWERHUNT.INI").find("Workers=4\r\n"), std::string::npos);
    // Installed again with another count, the unit is brought up to date.
    EXPECT_EQ(RunToEnd(Cli(), {"-W", folder.path(), "--workers", "2", "install"}, config.File("out.txt"), &output), 0);
    EXPECT_NE(output.find("now runs --workers 2"), std::string::npos) << output;
    unit = ReadFile(units + "/" + listing.substr(0, listing.find('\n')));
    EXPECT_NE(unit.find(" --workers 2\n"), std::string::npos) << unit;
    setenv("PATH", path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// Commands that compute in the calling process when no copy runs: the sum verification and the
// self-test, with their statuses.
TEST(Console, ComputeSumAndSelfTestRunInTheCaller) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", kSettings);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;
    } cases[] = {
        {{"compute-sum", "3", "2", "1729"}, 0, "Found 2 sums of 1729 with 2 terms\n(3,2,2) 12+1=10+9\n"},
        {{"compute-sum", "3", "2", "17x9"}, 2, "below 2^128"},
        // A first power past 128 bits was an "Internal error", with status 0.
        {{"compute-sum", "200", "2", "2"}, 0, "2=1*2\nFound 1 sums of 2 with 2 terms\n"},
        {{"compute-sum", "1", "2", "30"}, 3, "Unable to verify: more than 10 sums found !!!"},
        {{"--self-test"}, 0, " OK"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-W", folder.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(RunToEnd(Cli(), args, BuildFolder() + "/console-compute.txt", &output), c.status) << c.args[0];
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
    }
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("(3,2,2) 12+1=10+9\r\n"), std::string::npos);
}
