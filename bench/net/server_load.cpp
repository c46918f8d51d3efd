// Load on the work server: complete conversations (identify, password, fetch a unit, report it done,
// end) a second with 1, 50 and 500 clients at once on 127.0.0.1, the slowest client's wait from its
// connect to the server's last answer, and a check that nothing was lost: every conversation got
// its own unit, every unit was booked done in the work file, and no unit was handed out twice.
//
// "failed" counts conversations that did not get every answer, "twice" units handed out twice.
// Bounded: each round runs a fixed number of conversations and stops early after kRoundSeconds; a
// client gives up on an answer after 40 s. Run: bench/net/server_load [conversations per round].
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/scratch_folder.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/signature.h"
#include "net/server/server_records.h"
#include "net/server/work_server.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shutdown.h"

namespace {

constexpr int kUsers = 500;
constexpr uint32_t kPassword = 0x1234abcd;
constexpr int kAnswerWaitMs = 40000;
constexpr int kRoundSeconds = 60;
constexpr uint32_t kUnits = 200000;

struct Client {
    int fd = -1;
    std::string pending;
    bool Connect(int port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool Say(const std::string& text) {
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // The next answer line without its end, or "" after kAnswerWaitMs or a close.
    std::string Answer() {
        int64_t until = SteadyMilliseconds() + kAnswerWaitMs;
        while (pending.find('\n') == std::string::npos) {
            int64_t left = until - SteadyMilliseconds();
            pollfd wait{fd, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) return "";
            char buffer[512];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return "";
            pending.append(buffer, static_cast<size_t>(n));
        }
        size_t end = pending.find('\n');
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
    }
    ~Client() {
        if (fd >= 0) close(fd);
    }
};

struct Outcome {
    bool complete = false;
    long unit = -1;
    int64_t waitMs = 0;
};

// One whole conversation of user `user`.
Outcome Converse(int port, int user) {
    Outcome outcome;
    int64_t begin = SteadyMilliseconds();
    Client c;
    if (!c.Connect(port)) return outcome;
    char pass[32];
    std::snprintf(pass, sizeof pass, "PASS=%08x\n", kPassword);
    if (!c.Say("ID=" + std::to_string(user) + "\n") || c.Answer() != "OK") return outcome;
    if (!c.Say(pass) || c.Answer() != "OK") return outcome;
    if (!c.Say("GETWORK=10\n")) return outcome;
    std::string work = c.Answer();
    unsigned type = 0, first = 0, next = 0;
    if (std::sscanf(work.c_str(), "VELTO=%u,%u,%u,0", &type, &first, &next) != 3 || CheckSignature(work.c_str()) != 0)
        return outcome;
    std::string done = BuildSignedResult(("Velto9 " + std::to_string(first) + " done in 1 seconds").c_str(), "load", "");
    if (!c.Say("RESULT=" + done) || c.Answer() != "OK") return outcome;
    if (!c.Say("END\n")) return outcome;
    outcome.unit = first;
    outcome.complete = true;
    outcome.waitMs = SteadyMilliseconds() - begin;
    return outcome;
}

void WriteServerFolder() {
    std::string users(kUserRecordSize, '\0');
    UserRecord record{};
    record.password = kPassword;
    for (int i = 0; i < kUsers; ++i) users.append(reinterpret_cast<const char*>(&record), sizeof record);
    ReplaceFileAtomically(kUsersFileName, users.data(), users.size());
    std::string work(kWorkHeaderSize + size_t{kUnits} * kReservationSize, '\0');
    std::memcpy(work.data() + 4, &kUnits, 4);
    ReplaceFileAtomically("VELTO9", work.data(), work.size());
    const char settings[] = "ProbeAddress=127.0.0.1\r\n";
    ReplaceFileAtomically("POWERHUNT.INI", settings, sizeof settings - 1);
}

long DoneRecordsOnDisk() {
    std::string content;
    ReadWholeFile("VELTO9", &content);
    long done = 0;
    for (size_t offset = kWorkHeaderSize; offset + kReservationSize <= content.size(); offset += kReservationSize) {
        uint32_t state;
        std::memcpy(&state, content.data() + offset + 4, 4);
        if (state & kReservationDone) ++done;
    }
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    int perRound = argc > 1 ? std::atoi(argv[1]) : 5500;
    if (perRound <= 0 || perRound > static_cast<int>(kUnits) / 3) perRound = 5500;
    EnterScratchFolder();
    WriteServerFolder();
    SetServerListenForTesting("127.0.0.1", 0);
    StartServer();
    for (int i = 0; i < 500 && ServerListeningPort() == 0; ++i) SleepMilliseconds(10);
    int port = ServerListeningPort();
    if (port == 0) {
        std::fprintf(stderr, "server_load: the server did not start\n");
        return 1;
    }
    std::printf("%-8s %14s %12s %12s %8s %8s\n", "clients", "conversations", "per second", "slowest ms", "failed",
                "twice");
    long booked = 0;
    bool allKept = true;
    for (int clients : {1, 50, 500}) {
        std::atomic<int> next{0};
        std::atomic<bool> late{false};
        std::mutex lock;
        std::vector<Outcome> outcomes;
        int64_t deadline = SteadyMilliseconds() + kRoundSeconds * 1000;
        int64_t begin = SteadyMilliseconds();
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&, t] {
                std::vector<Outcome> mine;
                while (next.fetch_add(1) < perRound) {
                    if (SteadyMilliseconds() >= deadline) {
                        late = true;
                        break;
                    }
                    mine.push_back(Converse(port, 1 + t % kUsers));
                }
                std::lock_guard<std::mutex> guard(lock);
                outcomes.insert(outcomes.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread& thread : threads) thread.join();
        double seconds = static_cast<double>(SteadyMilliseconds() - begin) / 1000.0;
        std::set<long> units;
        int64_t slowest = 0;
        long incomplete = 0;
        for (const Outcome& o : outcomes) {
            if (!o.complete) {
                ++incomplete;
                continue;
            }
            units.insert(o.unit);
            slowest = std::max(slowest, o.waitMs);
        }
        long duplicates = static_cast<long>(outcomes.size()) - incomplete - static_cast<long>(units.size());
        booked += static_cast<long>(units.size());
        allKept = allKept && incomplete == 0 && duplicates == 0;
        std::printf("%-8d %14zu %12.0f %12lld %8ld %8ld%s\n", clients, outcomes.size(),
                    static_cast<double>(outcomes.size()) / seconds, static_cast<long long>(slowest), incomplete,
                    duplicates, late ? "  (stopped at the time bound)" : "");
        std::fflush(stdout);
    }
    StopServer();
    long onDisk = DoneRecordsOnDisk();
    std::printf("units booked done in VELTO9: %ld of %ld completed conversations%s\n", onDisk, booked,
                onDisk == booked && allKept ? " (nothing lost)" : " (LOST OR DUPLICATED WORK)");
    return onDisk == booked && allKept ? 0 : 1;
}
