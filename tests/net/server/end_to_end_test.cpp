// Two copies of the program on the loopback address: one serves two work files, the other (network
// mode on) registers, fetches Velto work, computes it and uploads the signed "done" lines. The server's
// records must then show every unit done by the new user with the seconds of the done lines, and the
// client's outbox must be empty.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/net/server/server_fixture.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

int UnusedLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// Starts the program on `folder`, with a runtime folder of its own so the two copies never meet.
pid_t StartCopy(const std::string& folder) {
    std::string program = BuildFolder() + "/tests/net/server/powerhunt-server-e2e";
    std::string runtime = "XDG_RUNTIME_DIR=" + folder + "/.run",
                config = "XDG_CONFIG_HOME=" + folder + "/.config";
    mkdir((folder + "/.run").c_str(), 0700);
    mkdir((folder + "/.config").c_str(), 0700);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.push_back(*e);
    env.push_back(runtime);
    env.push_back(config);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string output = folder + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string w = "-W";
    char* argv[] = {program.data(), w.data(), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool StopCopy(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        SleepMilliseconds(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

std::string ReadFile(const std::string& path) {
    std::string content;
    ReadWholeFile(path.c_str(), &content);
    return content;
}

void WriteFile(const std::string& path, const std::string& content) {
    ReplaceFileAtomically(path.c_str(), content.data(), content.size());
}

// A work file whose first ten units are done already, so the client gets the units 10 and 11.
std::string WorkFile() {
    std::string image(64, '\0');
    image[4] = 12;
    for (int i = 0; i < 12; ++i) {
        ReservationRecord r{0, i < 10 ? kReservationDone : 0};
        image.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return image;
}

ReservationRecord RecordOf(const std::string& image, int index) {
    ReservationRecord r{};
    if (image.size() >= 64 + 8u * (index + 1)) std::memcpy(&r, image.data() + 64 + 8 * index, 8);
    return r;
}

// The sum of the seconds of the Velto done lines the server logged.
uint32_t LoggedSeconds(const std::string& log, int* lines) {
    uint32_t sum = 0;
    *lines = 0;
    for (size_t p = log.find(" done in "); p != std::string::npos; p = log.find(" done in ", p + 1)) {
        sum += static_cast<uint32_t>(std::strtoul(log.c_str() + p + 9, nullptr, 10));
        ++*lines;
    }
    return sum;
}

TEST(ServerEndToEnd, ClientRegistersComputesAndUploadsItsVeltoWork) {
    TempWorkFolder base;
    std::string server = base.path() + "/server", client = base.path() + "/client";
    mkdir(server.c_str(), 0700);
    mkdir(client.c_str(), 0700);
    int port = UnusedLoopbackPort();
    std::string common =
        "CpuType=6\r\nCpuSpeed=1000\r\nCpus=1\r\nCpuNumber=1\r\nPriority=9\r\nProbeAddress=127.0.0.1\r\n"
        "ServerPort=" +
        std::to_string(port) + "\r\n";
    WriteFile(server + "/POWERHUNT.INI", common + "Server=1\r\nWorkPower=-1\r\nDIALUP=0\r\n");
    WriteFile(client + "/POWERHUNT.INI",
              common + "ServerName=127.0.0.1\r\nWorkPower=0\r\nDIALUP=2\r\nUserName=tester\r\n");
    WriteFile(server + "/VELTO2", WorkFile());
    WriteFile(server + "/VELTO20", WorkFile());

    pid_t serverPid = StartCopy(server);
    for (int i = 0; i < 200 && ReadFile(server + "/output.txt").find("Waiting for data") == std::string::npos;
         ++i)
        SleepMilliseconds(20);
    pid_t clientPid = StartCopy(client);

    auto finished = [&] {
        std::string users = ReadFile(server + "/USERS.DAT");
        if (users.size() < 1024) return false;
        for (const char* name : {"/VELTO2", "/VELTO20"}) {
            std::string work = ReadFile(server + name);
            for (int i = 10; i < 12; ++i)
                if (RecordOf(work, i).state != (1u | kReservationDone)) return false;
        }
        return ReadFile(client + "/LOG.TXT").find("Velto") == std::string::npos;
    };
    bool done = false;
    for (int i = 0; i < 600 && !(done = finished()); ++i) SleepMilliseconds(100);
    SleepMilliseconds(200);  // the user's seconds are saved right after the mark
    bool clientEnded = StopCopy(clientPid);
    bool serverEnded = StopCopy(serverPid);

    EXPECT_TRUE(done) << "server:\n"
                      << ReadFile(server + "/output.txt") << "\nclient:\n"
                      << ReadFile(client + "/output.txt");
    EXPECT_TRUE(clientEnded);
    EXPECT_TRUE(serverEnded);
    UserRecord user{};
    std::string users = ReadFile(server + "/USERS.DAT");
    ASSERT_GE(users.size(), 1024u);
    EXPECT_EQ(users.size(), 1024u);
    std::memcpy(&user, users.data() + 512, sizeof user);
    EXPECT_STREQ(user.name, "tester");
    EXPECT_EQ(user.cpuType, 6);
    int lines = 0;
    uint32_t seconds = LoggedSeconds(ReadFile(server + "/WORKDONE.TXT"), &lines);
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(user.totalSeconds, seconds);
    EXPECT_EQ(ReadFile(client + "/LOG.TXT"), "");
    EXPECT_NE(ReadFile(client + "/POWERHUNT.INI").find("UserID=1"), std::string::npos);
}

}  // namespace
