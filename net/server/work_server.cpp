// The work server's threads, listening socket and conversation.
#include "net/server/work_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/signature.h"
#include "net/server/server_link.h"
#include "net/server/server_records.h"
#include "platform/clock.h"
#include "ui/pane/output_pane.h"

void (*ServerLineHook)(const char* line) = nullptr;

namespace {

// Set at start and every hour by the statistics clock, cleared by the listener after the expiry.
std::atomic<int32_t> statisticsRequest{0};
// StopServer's request; ShuttingDown has the same effect.
std::atomic<int32_t> serverStop{0};
std::atomic<int32_t> serverStarted{0};
std::atomic<int32_t> listeningPort{0};
// Set when the listener could not start; stays set until the next StartServer.
std::atomic<int32_t> listenerFailed{0};
// Set by RequestWorkFileReload, taken by the listener between conversations.
std::atomic<int32_t> reloadRequest{0};
// Written before the listener starts (tests only).
bool testListen = false;
std::string testAddress;
int testPort = -1;

// How long one wait for data or for a connection lasts: the longest delay before a shut-down is seen.
constexpr int kReceiveWaitMs = 100;
constexpr int kAcceptWaitMs = 500;

bool StopWanted() { return ShuttingDown.load(std::memory_order_relaxed) != 0 || serverStop.load() != 0; }

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool AllDigits(const char* p) {
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The digits of an all-digit text, saturating at 2^32 - 1.
uint32_t DigitValue(const char* p) {
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    return static_cast<uint32_t>(value);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool VerboseOn() { return GetSettingInt("Verbose") != 0; }

void ProgressLine(const char* format, const char* address, int port) {
    PrintOutputF(format, address, port);
    if (!VerboseOn()) OverwriteLastLine.store(1);
}

struct Conversation {
    int socket = -1;
    uint32_t peerAddress = 0;  // IPv4 address in network order, 0 for a local socket
    int64_t user = -1;  // bound user number, -1 while none
    bool recordBound = false;
    bool passwordAccepted = false;
    char receive[kServerLineLimit];
    int fill = 0;
    int position = 0;
    std::string line;
    int64_t start = 0;
};

void Send(const Conversation& c, const char* text) { ServerSendText(c.socket, text); }

bool OverTime(const Conversation& c) {
    if (NowSeconds() - c.start < kServerTimeLimitSeconds) return false;
    PrintOutput("Server: Timeout on client\n");
    return true;
}

// True when the peer has already closed its sending side and nothing it sent is left to read: it
// will never read an answer either.
bool PeerHasLeft(const Conversation& c) {
    if (c.position < c.fill) return false;
    pollfd wait{c.socket, POLLIN | POLLRDHUP, 0};
    if (poll(&wait, 1, 0) <= 0) return false;
    char byte;
    return (wait.revents & (POLLRDHUP | POLLHUP)) != 0 && recv(c.socket, &byte, 1, MSG_PEEK) == 0;
}

// 1 with the next line in c->line, 0 when the server is shutting down, or a negative code.
int ReadLine(Conversation* c) {
    c->line.clear();
    while (true) {
        if (c->position >= c->fill) {
            if (StopWanted()) return 0;
            ssize_t n = recv(c->socket, c->receive, sizeof c->receive, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return kServerReceiveError;
                if (OverTime(*c)) return kServerTimeout;
                pollfd wait{c->socket, POLLIN, 0};
                poll(&wait, 1, kReceiveWaitMs);
                continue;
            }
            if (n == 0) {
                // Nothing more can come from a client that has closed its side; waiting out the time
                // limit would only hold up the clients behind it.
                PrintOutput("Server: Connection closed by client\n");
                return kServerTimeout;
            }
            // A peer that keeps sending never lets the receive block, so the limit is looked at here
            // too: no conversation holds the clients behind it for longer than the limit.
            if (OverTime(*c)) return kServerTimeout;
            c->fill = static_cast<int>(n);
            c->position = 0;
        }
        while (c->position < c->fill) {
            if (c->line.size() >= static_cast<size_t>(kServerLineLimit)) {
                ReportLine("Server: Input line too long\n");
                return kServerLineTooLong;
            }
            char b = c->receive[c->position++];
            if (b == '\r') continue;
            if (b == '\n' || b == '\0') return 1;
            c->line += b;
        }
    }
}

int HandleId(Conversation* c, const char* number) {
    if (!AllDigits(number)) return kServerBadId;
    uint32_t n = DigitValue(number);
    if (n != 0) {
        if (c->user != -1 && c->user != n) return kServerOtherUser;
        if (!FindUser(n)) return kServerNoSuchUser;
        c->user = n;
        c->recordBound = true;
        Send(*c, "OK\n");
        return 1;
    }
    if (c->user != -1) return kServerNewUserTwice;
    // A client that gave up while queued behind others has closed its socket: a number made for it
    // would never reach it and would stay as a user without a password for anyone to claim.
    if (PeerHasLeft(*c)) {
        PrintOutput("Server: Connection closed by client\n");
        return kServerTimeout;
    }
    if (!NewUserAllowed(c->peerAddress, NowSeconds())) {
        PrintOutput("Server: too many new users from one address; ID=0 refused\n");
        return kServerBadId;
    }
    c->user = NewUser();
    char answer[32];
    std::snprintf(answer, sizeof answer, "ID=%d\n", static_cast<int>(c->user));
    Send(*c, answer);
    return 1;
}

int HandlePass(Conversation* c, UserRecord* record, const char* hex) {
    uint32_t value = 0;
    for (const char* p = hex; *p; ++p) {
        int digit = HexValue(*p);
        if (digit < 0) return kServerBadPassText;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    if (record->password != 0 && record->password != value && !c->passwordAccepted)
        return kServerWrongPassword;
    c->passwordAccepted = true;
    if (value != record->password) {
        record->password = value;
        SaveUser(static_cast<int>(c->user));
    }
    Send(*c, "OK\n");
    return 1;
}

int HandleInfo(Conversation* c, UserRecord* record, const char* p) {
    uint32_t values[5];
    for (int i = 0; i < 5; ++i) {
        uint32_t value = 0;  // wraps; only the low bits are stored
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
        values[i] = value;
        if (i < 4) {
            if (*p != ',') return kServerBadInfo;
            ++p;
        }
    }
    if (*p != '\0') return kServerBadInfo;
    record->info1 = static_cast<uint8_t>(values[0]);
    record->cpuType = static_cast<uint8_t>(values[1]);
    record->cpuSpeed = static_cast<uint16_t>(values[2]);
    record->cpuNumber = static_cast<uint8_t>(values[3]);
    record->cpus = static_cast<uint8_t>(values[4]);
    SaveUser(static_cast<int>(c->user));
    Send(*c, "OK\n");
    return 1;
}

void StoreText(Conversation* c, char (&field)[128], const char* text) {
    std::string stored(field, strnlen(field, sizeof field));
    if (stored != text) {
        std::memset(field, 0, sizeof field);
        std::memcpy(field, text, strnlen(text, sizeof field - 1));
        SaveUser(static_cast<int>(c->user));
    }
    Send(*c, "OK\n");
}

int HandleGetWork(Conversation* c, const char* number) {
    if (!AllDigits(number)) return kServerBadGetWork;
    std::string work;
    if (!ReserveWork(static_cast<int>(c->user), DigitValue(number), &work)) return kServerNoWork;
    AppendSignature(&work);
    Send(*c, work.c_str());
    return 1;
}

int HandleConfirm(Conversation* c, std::string line) {
    int check = CheckSignature(line.c_str());
    if (check != 0) return check;
    size_t blank = line.find(' ');
    if (blank != std::string::npos) line.resize(blank);
    const char* text = line.c_str() + 8;
    if (ConfirmReservation(static_cast<int>(c->user), text)) {
        Send(*c, "OK\n");
    } else {
        std::string answer = std::string("REMOVE=") + text + "\n";
        Send(*c, answer.c_str());
    }
    return 1;
}

int HandleOther(Conversation* c, UserRecord* record, const char* line) {
    char logName[32];
    std::snprintf(logName, sizeof logName, "USER%d.LOG", static_cast<int>(c->user));
    std::string logLine = std::string(line) + "\n";
    AppendServerLog(logName, logLine.c_str());
    if (!StartsWith(line, "RESULT=")) return kServerUnknownCommand;
    int code = RecordWorkDone(line + 7, static_cast<int>(c->user), record);
    if (code != 0) return code;
    Send(*c, "OK\n");
    return 1;
}

// 1 to go on, 0 after "END", or a negative code that refuses the line.
int HandleLine(Conversation* c) {
    const char* line = c->line.c_str();
    if (StartsWith(line, "ID=")) return HandleId(c, line + 3);
    UserRecord* record = c->recordBound ? FindUser(c->user) : nullptr;
    if (!record) return kServerNotIdentified;
    if (StartsWith(line, "PASS=")) return HandlePass(c, record, line + 5);
    if (!c->passwordAccepted && record->password != 0) return kServerNoPassword;
    if (StartsWith(line, "INFO=")) return HandleInfo(c, record, line + 5);
    if (StartsWith(line, "USER=")) return StoreText(c, record->name, line + 5), 1;
    if (StartsWith(line, "MAIL=")) return StoreText(c, record->email, line + 5), 1;
    if (StartsWith(line, "TEAM=")) return StoreText(c, record->team, line + 5), 1;
    if (StartsWith(line, "END")) return 0;
    if (StartsWith(line, "GETWORK=")) return HandleGetWork(c, line + 8);
    if (StartsWith(line, "CONFIRM=")) return HandleConfirm(c, c->line);
    return HandleOther(c, record, line);
}

bool DottedLocalAddress(in_addr address, std::string* out) {
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address, text, sizeof text)) return false;
    *out = text;
    return true;
}

}  // namespace

int ServerConversation(int socket) {
    Conversation* c = new Conversation;
    c->socket = socket;
    c->start = NowSeconds();
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
        c->peerAddress = peer.sin_addr.s_addr;
    int code = 0;
    while (true) {
        if (StopWanted()) break;
        int read = ReadLine(c);
        if (read <= 0) {
            code = read;
            break;
        }
        if (VerboseOn()) {
            // The PASS value proves the user's identity to this server: it is never written down.
            std::string debug =
                "S:" + (StartsWith(c->line.c_str(), "PASS=") ? "PASS=********" : c->line) + "\n";
            AppendDebugFile(debug.c_str());
        }
        if (ServerLineHook) ServerLineHook(c->line.c_str());
        if (OverTime(*c)) {
            code = kServerTimeout;
            break;
        }
        int handled = HandleLine(c);
        if (handled <= 0) {
            code = handled;
            break;
        }
    }
    delete c;
    return code;
}

void SendServerError(int socket, int code) {
    char text[32];
    std::snprintf(text, sizeof text, "Err=%d\n", code);
    ServerSendText(socket, text);
    AppendServerLog(kErrorsFileName, text);
}

std::string FindLocalAddress() {
    std::string dotted;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
            bool ok = DottedLocalAddress(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, &dotted);
            freeaddrinfo(found);
            if (ok) return dotted;
        }
    }
    if (!ServerIsConnected()) return "";
    // Connecting a UDP socket sends nothing; it only makes the system choose the local address that
    // would carry traffic to the probe address.
    std::string probeText = GetSettingText("ProbeAddress");
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(7);
    if (inet_pton(AF_INET, probeText.c_str(), &probe.sin_addr) != 1) return "";
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp < 0) return "";
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (connect(udp, reinterpret_cast<sockaddr*>(&probe), sizeof probe) == 0 &&
        getsockname(udp, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_addr.s_addr != 0)
        DottedLocalAddress(local.sin_addr, &dotted);
    close(udp);
    return dotted;
}

void SetServerListenForTesting(const char* dottedAddress, int port) {
    testListen = dottedAddress != nullptr;
    testAddress = dottedAddress ? dottedAddress : "";
    testPort = port;
}

int ServerListeningPort() { return listeningPort.load(); }

void StatisticsTimer() {
    ServerClockRunning.store(1);
    uint32_t t0 = ServerPackedTime();
    while (true) {
        for (int i = 0; i < 10; ++i) {
            SleepMilliseconds(100);
            if (StopWanted()) {
                ServerClockRunning.store(0);
                return;
            }
        }
        uint32_t now = ServerPackedTime();
        if (PackedHourOf(now) != PackedHourOf(t0)) {
            statisticsRequest.store(1);
            t0 = now;
        }
    }
}

void ServerListener() {
    LoadServerTables();
    ListenerRunning.store(1);
    bool listenerReady = false;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        PrintOutput("Server: cannot open socket\n");
    } else {
        do {
            int on = 1;
            if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
                PrintOutput("Server: error setting reuse flag.\n");
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = ServerParsePort(GetSettingText("ServerPort").c_str());
            if (testListen) {
                inet_pton(AF_INET, testAddress.c_str(), &address.sin_addr);
                if (testPort >= 0) address.sin_port = htons(static_cast<uint16_t>(testPort));
            }
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                int error = errno;
                PrintOutput("Server: bind failed\n");
                PrintOutputF("The work server cannot listen on port %d (%s) and is not running.\n",
                             ntohs(address.sin_port), std::strerror(error));
                break;
            }
            if (listen(listener, kServerListenBacklog) != 0) {
                PrintOutput("Server: listen failed\n");
                break;
            }
            if (setsockopt(listener, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
                PrintOutput("Server: setsockopt(SO_KEEPALIVE) failed");
                break;
            }
            int flags = fcntl(listener, F_GETFL);
            if (flags < 0 || fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) {
                PrintOutput("Server: Couldn't set non-blocking mode");
                break;
            }
            sockaddr_in bound{};
            socklen_t boundLength = sizeof bound;
            getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundLength);
            int port = ntohs(bound.sin_port);
            listeningPort.store(port);
            std::string local = FindLocalAddress();
            if (local.empty())
                PrintOutput("Server: unable to get local IP\n");
            else
                PrintOutputF("Server: local IP address is %s port %d...\n", local.c_str(), port);
            listenerReady = true;
            PrintOutput("Waiting for data...\n");
            if (!VerboseOn()) OverwriteLastLine.store(1);

            while (!StopWanted()) {
                if (reloadRequest.exchange(0) != 0) {
                    int added = LoadNewWorkFiles();
                    if (added > 0) PrintOutputF("Server: %d new work file%s served\n", added, added == 1 ? "" : "s");
                }
                if (statisticsRequest.load()) {
                    PrintOutput("Computing statistics\n");
                    ExpireReservations();
                    statisticsRequest.store(0);
                }
                sockaddr_in peer{};
                socklen_t peerLength = sizeof peer;
                // Linux does not pass the listening socket's non-blocking mode on, so it is asked for.
                int client = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client < 0) {
                    pollfd wait{listener, POLLIN, 0};
                    poll(&wait, 1, kAcceptWaitMs);
                    continue;
                }
                char peerText[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
                int peerPort = ntohs(peer.sin_port);
                ProgressLine("Server: Receiving data from %s port %d...\n", peerText, peerPort);
                int code = ServerConversation(client);
                if (code != 0) SendServerError(client, code);
                ProgressLine("Server: Closing connection from %s port %d...\n", peerText, peerPort);
                close(client);
            }
        } while (false);
        close(listener);
    }
    if (!listenerReady && !StopWanted()) {
        // Without a listener the server serves nothing: its clock is ended too, so that a program
        // with nothing else to do can end (ServerFailed tells it why).
        listenerFailed.store(1);
        serverStop.store(1);
    }
    listeningPort.store(0);
    ReleaseServerTables();
    ListenerRunning.store(0);
}

void StartServer() {
    if (serverStarted.exchange(1) != 0) return;
    listenerFailed.store(0);
    serverStop.store(0);
    statisticsRequest.store(1);
    // The flags are raised before the threads exist, so a shut-down that follows at once still waits.
    ServerClockRunning.store(1);
    ListenerRunning.store(1);
    std::thread(StatisticsTimer).detach();
    std::thread(ServerListener).detach();
}

void StopServer() {
    serverStop.store(1);
    while (ListenerRunning.load() || ServerClockRunning.load()) SleepMilliseconds(10);
    serverStop.store(0);
    serverStarted.store(0);
}

bool ServerFailed() { return listenerFailed.load() != 0; }

void RequestWorkFileReload() { reloadRequest.store(1); }
