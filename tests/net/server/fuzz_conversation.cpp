// Hostile clients: any byte stream sent to ServerConversation through a socket pair. Besides not
// crashing or reading past a buffer, a refused line must leave every record file as it was, and a
// done record never changes.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/signature.h"
#include "core/text_file_cache.h"
#include "net/server/server_records.h"
#include "net/server/work_server.h"
#include "platform/files.h"
#include "tests/net/server/fuzz_support.h"

namespace {

std::string usersBefore, workBefore[2];
const char* const kWorkFiles[2] = {"VELTO2", "VELTO11"};

void Snapshot(const char*) {
    usersBefore = ReadFuzzFile(kUsersFileName);
    for (int i = 0; i < 2; ++i) workBefore[i] = ReadFuzzFile(kWorkFiles[i]);
}

void WriteRecords() {
    // The placeholder, user 1 without a password, user 2 with one.
    std::string users(3 * kUserRecordSize, '\0');
    uint32_t password = 0x1234abcd;
    std::memcpy(users.data() + 2 * kUserRecordSize, &password, 4);
    WriteFuzzFile(kUsersFileName, users);
    const uint32_t states[2][6] = {{0, 1, 2, 1 | kReservationDone, 0, 0}, {0, 0, 2, 0, 0, 0}};
    for (int f = 0; f < 2; ++f) {
        std::string image(kWorkHeaderSize + 6 * kReservationSize, '\0');
        image[4] = 6;
        for (int i = 0; i < 6; ++i) std::memcpy(image.data() + kWorkHeaderSize + i * 8 + 4, &states[f][i], 4);
        WriteFuzzFile(kWorkFiles[f], image);
    }
    for (const char* log : {"USER1.LOG", "USER2.LOG", "USER3.LOG", kWorkDoneFileName, "SOLUTION.TXT"})
        unlink(log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;  // stays within the socket buffer, so no writer thread is needed
    EnterFuzzFolder("ProbeAddress=127.0.0.1\r\n");
    WriteRecords();
    LoadServerTables();
    ServerLineHook = Snapshot;
    Snapshot(nullptr);
    std::string doneBefore = workBefore[0].substr(kWorkHeaderSize + 3 * 8, 8);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    int buffer = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (size > 0 && send(pair[0], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
    shutdown(pair[0], SHUT_WR);
    fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    int code = ServerConversation(pair[1]);
    if (code != 0) SendServerError(pair[1], code);
    close(pair[1]);
    close(pair[0]);
    ServerLineHook = nullptr;

    // A code that refuses a line (not a failed read) must come with unchanged record files; a RESULT
    // line that is refused after its mark (-987) may have changed the work file only.
    bool lineRefused =
        code < 0 && code != kServerTimeout && code != kServerLineTooLong && code != kServerReceiveError;
    if (lineRefused) {
        FUZZ_CHECK(ReadFuzzFile(kUsersFileName) == usersBefore);
        if (code != kResultNoDoneIn)
            for (int i = 0; i < 2; ++i) FUZZ_CHECK(ReadFuzzFile(kWorkFiles[i]) == workBefore[i]);
    }
    std::string work = ReadFuzzFile(kWorkFiles[0]);
    FUZZ_CHECK(work.size() == kWorkHeaderSize + 6 * 8);
    FUZZ_CHECK(work.substr(kWorkHeaderSize + 3 * 8 + 4, 4) == doneBefore.substr(4, 4));
    FUZZ_CHECK(ReadFuzzFile(kUsersFileName).size() % kUserRecordSize == 0);
    // What was written in place is what memory holds, and the statistics followed every mark.
    for (const ReservationTable& t : ServerTables) {
        std::string disk = ReadFuzzFile(t.name.c_str());
        FUZZ_CHECK(disk == std::string(t.image.begin(), t.image.end()));
        ReservationTable counted = t;
        UpdateTableStats(&counted);
        FUZZ_CHECK(counted.firstFree == t.firstFree && counted.freeCount == t.freeCount);
    }
    std::string users = ReadFuzzFile(kUsersFileName);
    FUZZ_CHECK(users.size() == ServerUsers.size() * kUserRecordSize);
    for (size_t i = 0; i < ServerUsers.size(); ++i)
        FUZZ_CHECK(std::memcmp(users.data() + i * kUserRecordSize, &ServerUsers[i], kUserRecordSize) == 0);
    ReleaseServerTables();
    return 0;
}
