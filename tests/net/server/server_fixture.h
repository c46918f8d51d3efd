// Building blocks of the work server's tests: record files written byte by byte, signed lines, and a
// conversation over a socket pair whose client side has sent everything before the server reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/server/server_records.h"

// A work file "VELTO<type>" with the given records, and a header that names `headerCount` records
// (the number of records when negative).
void WriteWorkFile(int type, const std::vector<ReservationRecord>& records, int64_t headerCount = -1);
// n free records.
std::vector<ReservationRecord> FreeRecords(int n);
// Record `index` of a work file as it is on disk.
ReservationRecord WorkFileRecord(int type, uint32_t index);

// USERS.DAT holding the placeholder and the given users (1, 2, …).
void WriteUsers(const std::vector<UserRecord>& users);
UserRecord UserWithPassword(uint32_t password);
// Record `number` of USERS.DAT as it is on disk.
UserRecord UsersFileRecord(int number);

// A result text as a client's outbox holds it: text, signature and user name.
std::string SignedResult(const std::string& text);
// A signed CONFIRM line, without its line end.
std::string SignedConfirm(const std::string& item);

struct Exchange {
    int code;
    std::string answers;  // everything the server sent
};
// Sends `input` (raw bytes), closes the sending side, and runs ServerConversation on the other end.
Exchange Converse(const std::string& input);

// The packed time of a UTC date at noon.
uint32_t PackedDate(int year, int month, int day);
// Seconds since the epoch of a UTC date at noon.
int64_t SecondsOf(int year, int month, int day);
