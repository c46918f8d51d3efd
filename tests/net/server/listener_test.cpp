// The listener on the loopback address: serving clients one after another, errors sent back and
// logged, the expiry at start and every hour, and the wait behind a silent client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

#include "core/run_state.h"
#include "net/server/server_records.h"
#include "net/server/work_server.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/net/server/server_fixture.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

int ConnectLoopback(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// One answer line, waiting up to `ms`; "" when none came (or the server closed).
std::string ReadAnswer(int s, int ms = 3000) {
    std::string line;
    int64_t until = SteadyMilliseconds() + ms;
    while (SteadyMilliseconds() < until) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char c;
        if (recv(s, &c, 1, 0) != 1) return line;
        line += c;
        if (c == '\n') return line;
    }
    return line;
}

void Say(int s, const std::string& text) { send(s, text.data(), text.size(), MSG_NOSIGNAL); }

bool WaitFor(bool (*condition)(), int ms = 3000) {
    for (int64_t until = SteadyMilliseconds() + ms; SteadyMilliseconds() < until;) {
        if (condition()) return true;
        SleepMilliseconds(10);
    }
    return condition();
}

class ServerListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Write("POWERHUNT.INI", "ProbeAddress=127.0.0.1\r\n");
        WriteUsers({UserWithPassword(0x55)});
        WriteWorkFile(2, FreeRecords(4));
        WriteWorkFile(9, FreeRecords(4));
        SetServerListenForTesting("127.0.0.1", 0);
    }
    void StartAndWait() {
        StartServer();
        ASSERT_TRUE(WaitFor([] { return ServerListeningPort() != 0; }));
        port = ServerListeningPort();
    }
    void TearDown() override {
        StopServer();
        EXPECT_EQ(ListenerRunning.load(), 0);
        EXPECT_EQ(ServerClockRunning.load(), 0);
    }
    TempWorkFolder folder;
    PaneCapture pane;
    int port = 0;
};

TEST_F(ServerListenerTest, ServesClientsOneAfterAnotherAndSendsTheirErrors) {
    StartAndWait();
    int a = ConnectLoopback(port);
    ASSERT_GE(a, 0);
    Say(a, "ID=0\n");
    EXPECT_EQ(ReadAnswer(a), "ID=2\n");
    Say(a, "ID=2\n");
    EXPECT_EQ(ReadAnswer(a), "OK\n");
    Say(a, "HELLO\n");
    EXPECT_EQ(ReadAnswer(a), "Err=-974\n");
    EXPECT_EQ(ReadAnswer(a), "");  // closed by the server
    close(a);

    int b = ConnectLoopback(port);
    Say(b, "ID=1\nPASS=00000054\n");
    EXPECT_EQ(ReadAnswer(b), "OK\n");
    EXPECT_EQ(ReadAnswer(b), "Err=-994\n");
    close(b);

    int c = ConnectLoopback(port);
    Say(c, "ID=1\nPASS=00000055\nGETWORK=10\nEND\n");
    EXPECT_EQ(ReadAnswer(c), "OK\n");
    EXPECT_EQ(ReadAnswer(c), "OK\n");
    EXPECT_EQ(ReadAnswer(c).substr(0, 14), "VELTO=9,0,1,0 ");
    EXPECT_EQ(ReadAnswer(c), "");
    close(c);

    ASSERT_TRUE(WaitFor([] { return FileExists(kErrorsFileName); }));
    SleepMilliseconds(100);
    EXPECT_EQ(folder.Read(kErrorsFileName), "Err=-974\r\nErr=-994\r\n");
    EXPECT_TRUE(pane.Contains("Waiting for data..."));
    EXPECT_TRUE(pane.Contains("Server: local IP address is") ||
                pane.Contains("Server: unable to get local IP"));
    EXPECT_EQ(pane.Count("Server: Receiving data from 127.0.0.1 port "), 3);
    EXPECT_EQ(WorkFileRecord(9, 0).state, 1u);
}

TEST_F(ServerListenerTest, ExpiresStaleReservationsAtStartAndEveryHour) {
    int64_t now = SecondsOf(2026, 8, 20);
    SetTestClock(now);
    WriteWorkFile(2, {{PackedDate(2026, 6, 1), 1}, {PackedDate(2026, 8, 19), 1}});
    StartAndWait();
    EXPECT_TRUE(WaitFor([] { return WorkFileRecord(2, 0).state == 0; }));
    EXPECT_EQ(WorkFileRecord(2, 1).state, 1u);
    EXPECT_EQ(pane.Count("Computing statistics"), 1);
    SetTestClock(now + 3600);
    for (int i = 0; i < 300 && pane.Count("Computing statistics") < 2; ++i) SleepMilliseconds(10);
    EXPECT_EQ(pane.Count("Computing statistics"), 2);
}

// One client at a time: the one behind a silent client is served once the silent one's 15 seconds
// (counted on the settable clock here) are over.
TEST_F(ServerListenerTest, ClientBehindASilentOneWaitsForItsTimeLimit) {
    int64_t now = SecondsOf(2026, 9, 1);
    SetTestClock(now);
    StartAndWait();
    int silent = ConnectLoopback(port);
    for (int i = 0; i < 100 && pane.Count("Receiving data") < 1; ++i) SleepMilliseconds(10);
    int next = ConnectLoopback(port);
    Say(next, "ID=1\n");
    EXPECT_EQ(ReadAnswer(next, 300), "");
    SetTestClock(now + 15);
    EXPECT_EQ(ReadAnswer(silent), "Err=-986\n");
    EXPECT_EQ(ReadAnswer(next), "OK\n");
    close(silent);
    close(next);
}

TEST_F(ServerListenerTest, StopEndsAConversationInProgress) {
    StartAndWait();
    int s = ConnectLoopback(port);
    Say(s, "ID=1\n");
    EXPECT_EQ(ReadAnswer(s), "OK\n");
    int64_t begin = SteadyMilliseconds();
    StopServer();
    EXPECT_LT(SteadyMilliseconds() - begin, 2000);
    close(s);
}

TEST_F(ServerListenerTest, PortInUseEndsTheListenerWithItsMessage) {
    int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    SetServerListenForTesting("127.0.0.1", ntohs(address.sin_port));
    // The statistics clock used to run on for ever after a failed bind: a program that serves nothing
    // and never ends. Both threads end now and the failure is kept for the program's exit status.
    StartServer();
    ASSERT_TRUE(WaitFor([] { return ListenerRunning.load() == 0 && ServerClockRunning.load() == 0; }));
    EXPECT_TRUE(ServerFailed());
    EXPECT_TRUE(pane.Contains("Server: bind failed"));
    EXPECT_TRUE(pane.Contains("cannot listen on port"));
    EXPECT_TRUE(ServerTables.empty());
    StopServer();
    close(taken);
}

// server-init while the server ran wrote the file, but the running copy never served it.
TEST_F(ServerListenerTest, WorkFileWrittenWhileServingIsServedAfterAReload) {
    StartAndWait();
    EXPECT_FALSE(ServerFailed());
    std::string message;
    ASSERT_TRUE(ServerInitWorkFile(1, 3, &message));  // type 1: power 8, which no other file holds
    RequestWorkFileReload();
    for (int i = 0; i < 300 && !pane.Contains("1 new work file served"); ++i) SleepMilliseconds(10);
    ASSERT_TRUE(pane.Contains("1 new work file served"));
    int c = ConnectLoopback(port);
    Say(c, "ID=1\nPASS=00000055\nGETWORK=8\nEND\n");
    EXPECT_EQ(ReadAnswer(c), "OK\n");
    EXPECT_EQ(ReadAnswer(c), "OK\n");
    EXPECT_EQ(ReadAnswer(c).substr(0, 14), "VELTO=1,0,1,0 ");
    close(c);
}

// Not run by default: measures on the real clock how long a client waits behind a silent one.
TEST_F(ServerListenerTest, DISABLED_MeasureWaitBehindASilentClient) {
    StartAndWait();
    int silent = ConnectLoopback(port);
    SleepMilliseconds(50);
    int next = ConnectLoopback(port);
    int64_t begin = SteadyMilliseconds();
    Say(next, "ID=1\n");
    std::string answer = ReadAnswer(next, 20000);
    int64_t waited = SteadyMilliseconds() - begin;
    std::printf("answer \"%.*s\" after %lld ms behind a silent client\n", static_cast<int>(answer.size()) - 1,
                answer.c_str(), static_cast<long long>(waited));
    close(silent);
    close(next);
}

}  // namespace
