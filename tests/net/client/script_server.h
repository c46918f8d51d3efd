// A scripted line server for the client tests: listens on 127.0.0.1 (port 0, so the system picks a
// free one), answers every received line through a responder and records what it received. It can
// first act as an HTTP CONNECT proxy, answering the tunnel request with a fixed text.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server does after receiving one line.
struct ServerReply {
    std::string text;         // bytes to send: one answer, several, or none (stay silent)
    bool close = false;       // close the connection after sending
    bool byteByByte = false;  // one byte per send, with a short pause between them
};

// `line` is the received line without its "\n"; `index` counts lines from 0 in this connection.
using Responder = std::function<ServerReply(const std::string& line, int index)>;

class ScriptServer {
public:
    explicit ScriptServer(Responder responder);
    // Answers line i with answers[i] (texts as sent, "\n" included); closes after the last one.
    explicit ScriptServer(std::vector<std::string> answers);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Act as a proxy first: read the request up to the empty line, then send `answer`; close after
    // it when `closeAfter` is set.
    void ActAsProxy(const std::string& answer, bool closeAfter);

    uint16_t Port() const { return port_; }  // host byte order
    std::vector<std::string> Received() const;
    std::string ProxyRequest() const;
    int Connections() const { return connections_.load(); }
    // Waits until at least `count` lines arrived (true) or `milliseconds` passed (false).
    bool WaitForLines(size_t count, int milliseconds) const;
    // Waits until every accepted connection has been served to its end (true), at most `milliseconds`.
    bool WaitUntilIdle(int milliseconds) const;

private:
    void Run();
    void Serve(int client);
    bool SendAll(int client, const std::string& text, bool byteByByte);

    Responder responder_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> served_{0};
    mutable std::mutex lock_;  // guards received_, proxyRequest_, proxyAnswer_
    std::vector<std::string> received_;
    std::string proxyRequest_;
    std::string proxyAnswer_;
    bool proxy_ = false;
    bool proxyCloses_ = false;
    std::thread thread_;
};

// The text followed by its signature " S3:XXXXXXXX\n".
std::string Signed(const std::string& text);

// Opens a non-blocking client socket connected to 127.0.0.1:port (-1 on failure).
int ConnectLoopback(uint16_t port);

// A port on 127.0.0.1 where nothing listens (bound, then closed again).
uint16_t UnusedLoopbackPort();
