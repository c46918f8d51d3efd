// Record files of any bytes: USERS.DAT and one work file are loaded and then used for a reservation,
// a confirmation, a booking and an expiry. Nothing may read past the images, the tables must stay
// within them, and what is written back must load again with the same counts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/results.h"
#include "net/server/server_records.h"
#include "platform/clock.h"
#include "tests/net/server/fuzz_support.h"

namespace {

// The tables stay within their images, their statistics agree with a fresh count, and the files on
// disk hold what memory holds.
void CheckTables() {
    for (const ReservationTable& t : ServerTables) {
        FUZZ_CHECK(t.count <= t.headerCount);
        if (t.count > 0) FUZZ_CHECK(kWorkHeaderSize + size_t{t.count} * kReservationSize <= t.image.size());
        FUZZ_CHECK(t.firstFree <= t.count);
        FUZZ_CHECK(t.power == kServerVeltoPowers[t.type]);
        ReservationTable counted = t;
        UpdateTableStats(&counted);
        FUZZ_CHECK(counted.firstFree == t.firstFree && counted.freeCount == t.freeCount);
        FUZZ_CHECK(counted.freeFraction == t.freeFraction);
        std::string disk = ReadFuzzFile(t.name.c_str());
        FUZZ_CHECK(disk == std::string(t.image.begin(), t.image.end()));
    }
    FUZZ_CHECK(!ServerUsers.empty());
    std::string users = ReadFuzzFile(kUsersFileName);
    FUZZ_CHECK(users.size() >= ServerUsers.size() * kUserRecordSize);
    for (size_t i = 0; i < ServerUsers.size(); ++i)
        FUZZ_CHECK(std::memcmp(users.data() + i * kUserRecordSize, &ServerUsers[i], kUserRecordSize) == 0);
}

}  // namespace

// Input: byte 0 the Velto type (mod 23), bytes 1-2 the length of the USERS.DAT part (little-endian),
// bytes 3-6 a clock for the expiry, then USERS.DAT, then the work file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7 || size > 200000) return 0;
    EnterFuzzFolder("");
    int type = data[0] % kServerVeltoTypes;
    size_t usersLength = data[1] | size_t{data[2]} << 8;
    uint32_t clock;
    std::memcpy(&clock, data + 3, 4);
    const uint8_t* rest = data + 7;
    size_t restSize = size - 7;
    if (usersLength > restSize) usersLength = restSize;
    for (int t = 0; t < kServerVeltoTypes; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "VELTO%d", t);
        std::remove(name);
    }
    char workName[16];
    std::snprintf(workName, sizeof workName, "VELTO%d", type);
    WriteFuzzFile(kUsersFileName, std::string(reinterpret_cast<const char*>(rest), usersLength));
    WriteFuzzFile(workName,
                  std::string(reinterpret_cast<const char*>(rest + usersLength), restSize - usersLength));

    SetTestClock(1000000000 + int64_t{clock % 1000000000});
    LoadServerTables();
    CheckTables();
    size_t users = ServerUsers.size();
    uint32_t held = ServerTables.empty() ? 0 : ServerTables[0].count;

    std::string line;
    int user = users > 1 ? 1 : NewUser();
    if (ReserveWork(user, 0, &line)) FUZZ_CHECK(line.rfind("VELTO=", 0) == 0);
    char text[96];
    std::snprintf(text, sizeof text, "VELTO=%d,%u,%u,0", type, clock % 64, clock % 64 + 1);
    ConfirmReservation(user, text);
    std::snprintf(text, sizeof text, "Velto%d %u done in 7 seconds", type, (clock >> 8) % 64);
    std::string result = BuildSignedResult(text, "fuzz", "");
    result.pop_back();
    int code = RecordWorkDone(result.c_str(), user, FindUser(user));
    FUZZ_CHECK(code == 0 || code == -988);
    ExpireReservations();
    CheckTables();
    if (ReserveWork(user, 0, &line)) FUZZ_CHECK(line.rfind("VELTO=", 0) == 0);
    CheckTables();

    LoadServerTables();
    CheckTables();
    FUZZ_CHECK(ServerUsers.size() >= users);
    FUZZ_CHECK((ServerTables.empty() ? 0 : ServerTables[0].count) == held);
    ReleaseServerTables();
    SetTestClock(0);
    return 0;
}
