// Opening the connection: direct and through a CONNECT proxy on 127.0.0.1, the refusals that leave
// the request pending, failed connects, and the helpers (ports, names, proxy lines, online test).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/settings.h"
#include "net/client/client_protocol.h"
#include "net/client/connection.h"
#include "net/client/socket_io.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "tests/net/client/client_fixture.h"

namespace {

std::string ServerSettings(uint16_t port) {
    return "ServerName=127.0.0.1\r\nServerPort=" + std::to_string(port) + "\r\n";
}

}  // namespace

TEST_F(ClientTest, DirectConnectionRunsTheConversationAndReportsItsError) {
    ScriptServer server(std::vector<std::string>{"Err=-1000\n"});
    WriteSettings(ServerSettings(server.Port()));

    EXPECT_EQ(ConnectAndUpload(), 0);  // a connection that ran, even one refused inside the protocol

    EXPECT_EQ(server.Received(), std::vector<std::string>{"ID=12"});
    EXPECT_TRUE(pane.Contains("Client: connecting to server"));
    EXPECT_TRUE(pane.Contains("Client error: -992"));
    EXPECT_TRUE(pane.Contains("Client: Closing connection..."));
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Client error: -992"), std::string::npos);
}

TEST_F(ClientTest, ProxyTunnelAcceptsTwoHundredAndRefusesOthers) {
    struct Case {
        std::string serverPort;
        std::string proxyAnswer;
        bool proxyCloses;
        int result;
        bool conversation;
    };
    const Case cases[] = {
        {"4000", "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\nVia: x\r\n\r\n", false, 0,
         true},
        {"", "HTTP/1.1 204 OK\r\n\r\n", false, 0, true},  // empty port: an empty field after the colon
        {"4000", "HTTP/1.0 403 Forbidden\r\n\r\n", true, kProxyRefused, false},
        {"4000", "HTTP/1.0 OK\r\n\r\n", true, kProxyRefused, false},               // no number
        {"4000", "", true, kProxyRefused, false},                                  // closed without a status
        {"4000", std::string(300, 'H') + " 200\r\n", true, kProxyRefused, false},  // status line too long
    };
    WriteSettings("ServerName=127.0.0.1\r\n");
    for (const Case& c : cases) {
        ScriptServer proxy(std::vector<std::string>{"Err=-1000\n"});
        proxy.ActAsProxy(c.proxyAnswer, c.proxyCloses);
        SetSetting("ServerPort", c.serverPort.c_str());
        SetSetting("ProxyName", "127.0.0.1");
        SetSetting("ProxyPort", std::to_string(proxy.Port()).c_str());
        pane.Clear();

        EXPECT_EQ(ConnectAndUpload(), c.result) << c.proxyAnswer;

        EXPECT_EQ(proxy.ProxyRequest(), "CONNECT 127.0.0.1:" + c.serverPort + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(pane.Contains("Proxy server does not support HTTP tunnelling"), !c.conversation);
        EXPECT_EQ(pane.Contains("Client error: -992"), c.conversation) << pane.Text();
        if (c.conversation) {
            EXPECT_EQ(proxy.Received(), std::vector<std::string>{"ID=12"});
        }
    }
}

TEST_F(ClientTest, ShutdownWhileTheProxyIsSilentEndsTheAttempt) {
    ScriptServer proxy([](const std::string&, int) { return ServerReply{}; });
    proxy.ActAsProxy("", false);  // takes the request, never answers it
    WriteSettings("ServerName=127.0.0.1\r\nProxyName=127.0.0.1\r\nProxyPort=" + std::to_string(proxy.Port()) +
                  "\r\n");
    std::atomic<int> result{1};
    std::thread client([&] { result = ConnectAndUpload(); });
    for (int i = 0; i < 500 && proxy.ProxyRequest().empty(); ++i) SleepMilliseconds(10);
    ASSERT_FALSE(proxy.ProxyRequest().empty());
    int64_t stopped = SteadyMilliseconds();
    ShuttingDown.store(1);
    client.join();
    EXPECT_EQ(result.load(), kProxyRefused);
    EXPECT_LT(SteadyMilliseconds() - stopped, 5000);  // well inside the 30-second wait limit
}

TEST_F(ClientTest, FailedConnectCountsAsAConnectionThatRan) {
    for (const std::string& settings : {ServerSettings(UnusedLoopbackPort()),              // nobody listens
                                        std::string("ServerName=\r\nServerPort=\r\n")}) {  // no name
        folder.Write("POWERHUNT.INI", "");
        WriteSettings(settings);
        pane.Clear();
        EXPECT_EQ(ConnectAndUpload(), 0);
        EXPECT_TRUE(pane.Contains("Client: connect failed")) << pane.Text();
    }
}

TEST_F(ClientTest, DialUpWithoutDefaultRouteIsNotConnected) {
    std::string root = folder.path() + "/state";
    mkdir(root.c_str(), 0700);
    mkdir((root + "/proc").c_str(), 0700);
    mkdir((root + "/proc/net").c_str(), 0700);
    for (const char* path : {"/sys", "/sys/class", "/sys/class/net", "/sys/class/net/eth0"})
        mkdir((root + path).c_str(), 0700);
    folder.Write("state/sys/class/net/eth0/flags", "0x1003\n");
    SetNetworkStateRootForTesting(root.c_str());
    const char* header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    struct Case {
        std::string routes;
        bool connected;
    };
    const Case cases[] = {
        {"", false},
        {"eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},  // no default route
        {"lo\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", false},    // loopback only
        {"eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},  // route not up
        {"eth1\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", false},  // interface unknown
        {"eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
    };
    WriteSettings("DIALUP=1\r\n");
    for (const Case& c : cases) {
        folder.Write("state/proc/net/route", header + c.routes);
        EXPECT_EQ(IsConnected(), c.connected) << c.routes;
    }
    folder.Write("state/proc/net/route", header);
    pane.Clear();
    EXPECT_EQ(ConnectAndUpload(), kNotConnected);
    EXPECT_TRUE(pane.Contains("Error: this computer is not connected to the Internet"));
    // Manual reservation and network connection count as online without looking.
    for (int dialup : {0, 2}) {
        SetSettingInt("DIALUP", dialup);
        EXPECT_TRUE(IsConnected());
    }
}

TEST(ClientSockets, ParsePortAndResolveHost) {
    struct PortCase {
        const char* text;
        uint16_t port;
    };
    const PortCase ports[] = {{"8080", 8080}, {"", 21}, {"0", 21}, {"-5", 21}, {"abc", 21}, {" 25x", 25}};
    for (const PortCase& c : ports) EXPECT_EQ(ParsePort(c.text), htons(c.port)) << c.text;
    EXPECT_EQ(ResolveHost(""), 0u);
    EXPECT_EQ(ResolveHost("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ResolveHost("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(ResolveHost("no such host.invalid"), 0u);  // a space makes it no valid name: no lookup leaves
}

TEST(ClientSockets, ReadProxyLineKeepsCarriageReturnAndRespectsTheLimit) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const char text[] = "HTTP/1.0 200 OK\r\n\nabcdefghi\n";
    ASSERT_EQ(write(pair[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    char line[256];
    EXPECT_EQ(ReadProxyLine(pair[0], line, 256), 16);
    EXPECT_STREQ(line, "HTTP/1.0 200 OK\r");
    EXPECT_EQ(ReadProxyLine(pair[0], line, 9), 0);
    EXPECT_EQ(ReadProxyLine(pair[0], line, 9), kProxyRefused);  // a 9th character leaves no room for the end
    EXPECT_EQ(ReadProxyLine(pair[0], line, 9), 0);              // the rest of that line
    close(pair[1]);
    EXPECT_EQ(ReadProxyLine(pair[0], line, 9), kProxyRefused);  // closed
    close(pair[0]);
}

TEST(ClientSockets, SendTextSendsTextsLargerThanTheSocketBuffer) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string text(1 << 20, 'x');
    std::string received;
    std::thread reader([&] {
        char chunk[8192];
        ssize_t n;
        while ((n = read(pair[1], chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<size_t>(n));
    });
    EXPECT_TRUE(SendText(pair[0], text.c_str()));
    close(pair[0]);
    reader.join();
    close(pair[1]);
    EXPECT_EQ(received.size(), text.size());
}
