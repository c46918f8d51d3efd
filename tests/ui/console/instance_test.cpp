// The single-instance lock and the control socket in one process: names made from the folder itself,
// the private runtime folder, the peer's user on both sides, and clients that say nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "ui/console/instance.h"

namespace {

CommandResult Echo(const CommandRequest& request) {
    CommandResult result;
    for (const std::string& arg : request.args) result.out += arg + ";";
    result.out += request.input;
    return result;
}

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The names came from a 17-multiplier hash of the path plus "CpuNumber": "ar" and "ba" shared one
// copy, and the name changed when processor detection wrote "CpuNumber".
TEST(Instance, LockAndSocketAreNamedFromTheFolderItself) {
    TempWorkFolder base;
    ASSERT_EQ(ComputeInstanceId("ar", 0), ComputeInstanceId("ba", 0));  // the collision of the old names
    mkdir(base.File("ar").c_str(), 0700);
    mkdir(base.File("ba").c_str(), 0700);
    ASSERT_EQ(symlink(base.File("ar").c_str(), base.File("link").c_str()), 0);
    InstancePlace ar = FindInstancePlace(base.File("ar"));
    InstancePlace ba = FindInstancePlace(base.File("ba"));
    InstancePlace link = FindInstancePlace(base.File("link"));
    ASSERT_FALSE(ar.socketPath.empty()) << ar.error;
    EXPECT_EQ(ar.lockPath, base.File("ar") + "/POWERHUNT.LCK");
    EXPECT_NE(ar.socketPath, ba.socketPath);
    EXPECT_EQ(ar.socketPath, link.socketPath);

    std::string error;
    EXPECT_EQ(AcquireInstanceLock(base.File("ar"), &error), LockResult::Taken);
    // Another process (here a child) sees the folder's lock held, through any spelling of the folder.
    pid_t child = fork();
    if (child == 0) {
        std::string childError;
        bool held = AcquireInstanceLock(base.File("link"), &childError) == LockResult::HeldByAnother;
        bool free = AcquireInstanceLock(base.File("ba"), &childError) == LockResult::Taken;
        _exit(held && free ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A subcommand whose environment names another runtime folder (cron, su, ssh) still finds the copy:
// the running copy's lock file holds its socket's path.
TEST(Instance, SubcommandFromAnotherEnvironmentReachesTheCopy) {
    TempWorkFolder folder;
    std::string error;
    ASSERT_EQ(AcquireInstanceLock(folder.path(), &error), LockResult::Taken);
    ASSERT_TRUE(StartControlSocket(folder.path(), Echo, &error)) << error;
    std::string other = folder.File("other-run");
    mkdir(other.c_str(), 0700);
    std::string saved = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    CommandResult result;
    bool reached = SendToRunningCopy(folder.path(), CommandRequest{{"status"}, "in"}, &result);
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    StopControlSocket();
    EXPECT_TRUE(reached);
    EXPECT_EQ(result.out, "status;in");
}

// A silent same-user client held the socket's only reader for 30 s: every other client and the
// shutdown waited behind it.
TEST(Instance, SilentClientDelaysNeitherOtherClientsNorTheStop) {
    TempWorkFolder folder;
    std::string error;
    ASSERT_TRUE(StartControlSocket(folder.path(), Echo, &error)) << error;
    std::string path = FindInstancePlace(folder.path()).socketPath;
    int silent = ConnectTo(path);
    ASSERT_GE(silent, 0);
    int partial = ConnectTo(path);
    ASSERT_GE(partial, 0);
    ASSERT_EQ(send(partial, "\x02\x00", 2, 0), 2);  // half a word, then nothing
    SleepMilliseconds(50);
    int64_t begin = SteadyMilliseconds();
    CommandResult result;
    EXPECT_TRUE(SendToRunningCopy(folder.path(), CommandRequest{{"add", "X"}, ""}, &result));
    EXPECT_EQ(result.out, "add;X;");
    EXPECT_LT(SteadyMilliseconds() - begin, 500);
    // The silent ones are dropped after their second.
    char byte;
    begin = SteadyMilliseconds();
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
    EXPECT_LT(SteadyMilliseconds() - begin, kControlClientSilenceMs + 500);
    int another = ConnectTo(path);
    begin = SteadyMilliseconds();
    StopControlSocket();
    EXPECT_LT(SteadyMilliseconds() - begin, 1000);
    close(silent);
    close(partial);
    close(another);
}

// Under a shared temporary folder another user could make "powerhunt-<uid>" first, listen on the
// socket's name and receive the password of user-info --password-stdin.
TEST(Instance, RuntimeFolderThatIsNotPrivateIsRefused) {
    TempWorkFolder folder;
    std::string run = folder.File("shared-run");
    mkdir(run.c_str(), 0777);
    std::string saved = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    std::string mine = run + "/powerhunt-" + std::to_string(getuid());
    struct Case {
        const char* what;
        void (*plant)(const std::string& path);
    } cases[] = {
        {"mode 0755", [](const std::string& p) { mkdir(p.c_str(), 0755), chmod(p.c_str(), 0755); }},
        {"a link", [](const std::string& p) { symlink("/tmp", p.c_str()); }},
        {"a file", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0700)); }},
    };
    for (const Case& c : cases) {
        std::string command = "rm -rf '" + mine + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        c.plant(mine);
        std::string path, error;
        EXPECT_FALSE(PrivateRuntimeFolder(&path, &error)) << c.what;
        EXPECT_NE(error.find("is not private to this user"), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(StartControlSocket(folder.path(), Echo, &error)) << c.what;
        CommandResult result;
        EXPECT_FALSE(SendToRunningCopy(folder.path(), CommandRequest{{"status"}, ""}, &result)) << c.what;
    }
    std::string command = "rm -rf '" + mine + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string path, error;
    EXPECT_TRUE(PrivateRuntimeFolder(&path, &error)) << error;
    struct stat status;
    ASSERT_EQ(lstat(mine.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// The caller checks who listens too: a socket of another user named in the lock file gets no
// request (and so no password).
TEST(Instance, CopyOfAnotherUserIsNotTalkedTo) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    TempWorkFolder folder;
    std::string shared = folder.File("shared");
    mkdir(shared.c_str(), 0777);
    chmod(folder.path().c_str(), 0755);
    chmod(shared.c_str(), 0777);
    std::string path = shared + "/fake.sock";
    folder.Write("POWERHUNT.LCK", path + "\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setuid(65534) != 0) _exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
            _exit(3);
        chmod(path.c_str(), 0777);
        (void)write(ready[1], "r", 1);
        // Answers any request with status 0 and "stolen", for at most five seconds.
        alarm(5);
        for (;;) {
            int client = accept(listener, nullptr, nullptr);
            char buffer[4096];
            (void)recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            const char reply[] = "\0\0\0\0\x06\0\0\0stolen\0\0\0\0";
            (void)send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
            close(client);
        }
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    CommandResult result;
    EXPECT_FALSE(SendToRunningCopy(folder.path(), CommandRequest{{"user-info"}, "secret"}, &result));
    EXPECT_NE(result.out, "stolen");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}
