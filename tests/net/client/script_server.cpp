// The scripted line server of the client tests.
#include "tests/net/client/script_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "core/signature.h"
#include "platform/clock.h"

namespace {

int BindLoopback(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

ScriptServer::ScriptServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = BindLoopback(&port_);
    if (listener_ >= 0) listen(listener_, 4);
    thread_ = std::thread([this] { Run(); });
}

ScriptServer::ScriptServer(std::vector<std::string> answers)
    : ScriptServer([answers](const std::string&, int index) {
          ServerReply reply;
          if (index < static_cast<int>(answers.size())) reply.text = answers[static_cast<size_t>(index)];
          reply.close = index + 1 >= static_cast<int>(answers.size());
          return reply;
      }) {}

ScriptServer::~ScriptServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void ScriptServer::ActAsProxy(const std::string& answer, bool closeAfter) {
    std::lock_guard<std::mutex> guard(lock_);
    proxy_ = true;
    proxyAnswer_ = answer;
    proxyCloses_ = closeAfter;
}

std::vector<std::string> ScriptServer::Received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::string ScriptServer::ProxyRequest() const {
    std::lock_guard<std::mutex> guard(lock_);
    return proxyRequest_;
}

bool ScriptServer::WaitForLines(size_t count, int milliseconds) const {
    int64_t deadline = SteadyMilliseconds() + milliseconds;
    while (Received().size() < count) {
        if (SteadyMilliseconds() >= deadline) return false;
        SleepMilliseconds(5);
    }
    return true;
}

bool ScriptServer::WaitUntilIdle(int milliseconds) const {
    int64_t deadline = SteadyMilliseconds() + milliseconds;
    while (served_.load() < connections_.load()) {
        if (SteadyMilliseconds() >= deadline) return false;
        SleepMilliseconds(2);
    }
    return true;
}

void ScriptServer::Run() {
    while (!stop_ && listener_ >= 0) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        Serve(client);
        close(client);
        ++served_;
    }
}

bool ScriptServer::SendAll(int client, const std::string& text, bool byteByByte) {
    size_t sent = 0;
    while (sent < text.size() && !stop_) {
        size_t chunk = byteByByte ? 1 : text.size() - sent;
        ssize_t n = send(client, text.data() + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            if (byteByByte) SleepMilliseconds(1);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd entry{client, POLLOUT, 0};
            poll(&entry, 1, 20);
        } else {
            return false;  // the client has gone
        }
    }
    return sent == text.size();
}

void ScriptServer::Serve(int client) {
    bool proxy, proxyCloses;
    std::string proxyAnswer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        proxy = proxy_;
        proxyCloses = proxyCloses_;
        proxyAnswer = proxyAnswer_;
    }
    std::string pending;
    int index = 0;
    bool proxyDone = !proxy;
    while (!stop_) {
        pollfd entry{client, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) continue;
        char chunk[4096];
        ssize_t n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        pending.append(chunk, static_cast<size_t>(n));
        if (!proxyDone) {
            size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            {
                std::lock_guard<std::mutex> guard(lock_);
                proxyRequest_ = pending.substr(0, end + 4);
            }
            pending.erase(0, end + 4);
            proxyDone = true;
            if (!SendAll(client, proxyAnswer, false) || proxyCloses) return;
        }
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            {
                std::lock_guard<std::mutex> guard(lock_);
                received_.push_back(line);
            }
            ServerReply reply = responder_(line, index++);
            if (!SendAll(client, reply.text, reply.byteByByte) || reply.close) return;
        }
    }
}

std::string Signed(const std::string& text) {
    std::string line = text;
    AppendSignature(&line);
    return line;
}

int ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}

uint16_t UnusedLoopbackPort() {
    uint16_t port = 0;
    int fd = BindLoopback(&port);
    if (fd >= 0) close(fd);
    return port;
}
