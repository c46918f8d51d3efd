// ConnectAndUpload: the online check, the bounded connect, the proxy tunnel and the conversation.
#include "net/client/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/results.h"
#include "core/settings.h"
#include "net/client/client_protocol.h"
#include "net/client/socket_io.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "ui/pane/output_pane.h"

namespace {

constexpr int kProxyLineLimit = 256;

// Connects within kSocketWaitLimitMilliseconds (the platform's own limit can be minutes), watching
// ShuttingDown meanwhile. The socket is left in blocking mode. Address 0 (a name that did not resolve)
// fails at once: on Linux it would otherwise reach this very computer.
bool ConnectBounded(int socket, uint32_t address, uint16_t port) {
    if (address == 0) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = port;
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    bool connected = connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    if (!connected && errno == EINPROGRESS) {
        int64_t deadline = SteadyMilliseconds() + kSocketWaitLimitMilliseconds;
        while (ShuttingDown.load() == 0) {
            int64_t left = deadline - SteadyMilliseconds();
            if (left <= 0) break;
            pollfd entry{socket, POLLOUT, 0};
            int ready = poll(
                &entry, 1,
                static_cast<int>(left < kSocketWaitSliceMilliseconds ? left : kSocketWaitSliceMilliseconds));
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                connected = getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                break;
            }
        }
    }
    fcntl(socket, F_SETFL, flags);
    return connected;
}

// Asks the proxy for a tunnel to the server; true when it answered with a 2xx status. The header
// lines after the status are read and dropped up to the empty line.
bool OpenTunnel(int socket, const std::string& server, const std::string& serverPort) {
    std::string request = "CONNECT " + server + ":" + serverPort + " HTTP/1.0\r\n\r\n";
    (void)SendText(socket, request.c_str());
    char line[kProxyLineLimit];
    if (ReadProxyLine(socket, line, kProxyLineLimit) < 0) return false;
    int status = 0;
    if (std::sscanf(line, "%*s %d", &status) != 1 || status < 200 || status > 299) return false;
    for (;;) {
        int length = ReadProxyLine(socket, line, kProxyLineLimit);
        if (length <= 0 || line[0] == '\r') break;
    }
    return true;
}

void PrintProgress(const char* text, bool verbose) {
    PrintOutput(text);
    if (!verbose) OverwriteLastLine.store(1);
}

}  // namespace

int ConnectAndUpload(bool* completed) {
    if (completed) *completed = false;
    if (!IsConnected()) {
        PrintOutput("Error: this computer is not connected to the Internet\n");
        return kNotConnected;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PrintOutput("Client: cannot open socket\n");
        return kNoSocket;
    }
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        PrintOutput("Client: error setting reuse flag.\n");
    bool verbose = GetSettingInt("Verbose") != 0;
    PrintProgress("Client: connecting to server\n", verbose);

    std::string proxy = GetSettingText("ProxyName");
    std::string server = GetSettingText("ServerName");
    std::string serverPort = GetSettingText("ServerPort");
    bool viaProxy = !proxy.empty();
    uint32_t address = ResolveHost(viaProxy ? proxy.c_str() : server.c_str());
    uint16_t port = ParsePort(viaProxy ? GetSettingText("ProxyPort").c_str() : serverPort.c_str());

    if (!ConnectBounded(fd, address, port)) {
        PrintOutput("Client: connect failed\n");
    } else if (viaProxy && !OpenTunnel(fd, server, serverPort)) {
        close(fd);
        PrintOutput("Proxy server does not support HTTP tunnelling\n");
        return kProxyRefused;
    } else if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
        PrintOutput("Client: setsockopt(SO_KEEPALIVE) failed");
    } else if (ioctl(fd, FIONBIO, &one) != 0) {
        PrintOutput("Client: Couldn't set non-blocking mode");
    } else {
        int code = ClientConversation(fd);
        if (code != 0) ReportLineF("Client error: %d\n", code);
        if (completed) *completed = code == 0;
    }
    PrintProgress("Client: Closing connection...\n", verbose);
    close(fd);
    return 0;
}
