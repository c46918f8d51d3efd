// Record files, signed lines and socket-pair conversations for the work server's tests.
#include "tests/net/server/server_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/results.h"
#include "core/signature.h"
#include "net/server/server_link.h"
#include "net/server/work_server.h"
#include "platform/files.h"

void WriteWorkFile(int type, const std::vector<ReservationRecord>& records, int64_t headerCount) {
    std::string image(kWorkHeaderSize, '\0');
    uint32_t n = headerCount < 0 ? static_cast<uint32_t>(records.size()) : static_cast<uint32_t>(headerCount);
    std::memcpy(image.data() + 4, &n, 4);
    for (const ReservationRecord& r : records) image.append(reinterpret_cast<const char*>(&r), sizeof r);
    std::string name = "VELTO" + std::to_string(type);
    ReplaceFileAtomically(name.c_str(), image.data(), image.size());
}

std::vector<ReservationRecord> FreeRecords(int n) {
    return std::vector<ReservationRecord>(n, ReservationRecord{0, 0});
}

ReservationRecord WorkFileRecord(int type, uint32_t index) {
    std::string content;
    std::string name = "VELTO" + std::to_string(type);
    ReadWholeFile(name.c_str(), &content);
    ReservationRecord r{0xFFFFFFFF, 0xFFFFFFFF};
    size_t offset = kWorkHeaderSize + size_t{index} * kReservationSize;
    if (content.size() >= offset + kReservationSize) std::memcpy(&r, content.data() + offset, sizeof r);
    return r;
}

void WriteUsers(const std::vector<UserRecord>& users) {
    std::string image(kUserRecordSize, '\0');
    for (const UserRecord& u : users) image.append(reinterpret_cast<const char*>(&u), sizeof u);
    ReplaceFileAtomically(kUsersFileName, image.data(), image.size());
}

UserRecord UserWithPassword(uint32_t password) {
    UserRecord u{};
    u.password = password;
    return u;
}

UserRecord UsersFileRecord(int number) {
    std::string content;
    ReadWholeFile(kUsersFileName, &content);
    UserRecord u{};
    size_t offset = size_t(number) * kUserRecordSize;
    if (content.size() >= offset + kUserRecordSize) std::memcpy(&u, content.data() + offset, sizeof u);
    return u;
}

std::string SignedResult(const std::string& text) {
    std::string line = BuildSignedResult(text.c_str(), "tester", "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string SignedConfirm(const std::string& item) {
    std::string line = "CONFIRM=" + item;
    AppendSignature(&line);
    line.pop_back();
    return line;
}

Exchange Converse(const std::string& input) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    int size = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < input.size()) {
            ssize_t n = send(pair[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        shutdown(pair[0], SHUT_WR);
    });
    fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    Exchange result;
    result.code = ServerConversation(pair[1]);
    close(pair[1]);  // a writer still sending after a refused line gets an error, not a wait
    writer.join();
    char buffer[4096];
    ssize_t n;
    while ((n = recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        result.answers.append(buffer, size_t(n));
    close(pair[0]);
    return result;
}

int64_t SecondsOf(int year, int month, int day) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return static_cast<int64_t>(timegm(&t));
}

uint32_t PackedDate(int year, int month, int day) { return ServerPackedTimeAt(SecondsOf(year, month, day)); }
