// The work server's record files: USERS.DAT (one 512-byte UserRecord per user), the work files
// "VELTO%d" (a 64-byte header and one 8-byte ReservationRecord per unit of work), and the text logs
// WORKDONE.TXT, ERRORS.LOG and "USER%d.LOG". Only the listener thread calls these; every change is
// written to its file at once and synced: one record in place (records are aligned to their size, so
// a crash leaves the old or the new record), or, after an expiry or when the file on disk is missing
// or short, the whole file replaced atomically.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/log_files.h"

constexpr const char* kUsersFileName = "USERS.DAT";
constexpr const char* kWorkDoneFileName = "WORKDONE.TXT";
constexpr const char* kErrorsFileName = "ERRORS.LOG";
constexpr int kUserRecordSize = 512;
constexpr int kWorkHeaderSize = 64;
constexpr int kReservationSize = 8;
constexpr int kServerVeltoTypes = 23;
constexpr uint32_t kReservationDone = 0x80000000u;
// The largest work file server-init writes (800 MB of records): a guard against a mistyped count.
constexpr uint32_t kMaxWorkRecords = 100000000u;

// Result codes of RecordWorkDone beyond the signature check's.
constexpr int kResultNotBookable = -988;
constexpr int kResultNoDoneIn = -987;

// The file layout, little-endian (the only byte order this program is built for).
struct UserRecord {
    uint32_t password;      // PASS check value, 0 while the user has none
    uint32_t totalSeconds;  // seconds of finished Velto work
    uint32_t created;       // packed time
    uint32_t lastSave;      // packed time
    char name[128];         // NUL-terminated, at most 127 characters
    char email[128];
    char team[128];
    // INFO fields, truncated to their widths.
    uint8_t info1;
    uint8_t cpuType;
    uint16_t cpuSpeed;
    uint8_t cpuNumber;
    uint8_t cpus;
    uint8_t reserved[106];
};
static_assert(sizeof(UserRecord) == kUserRecordSize);

struct ReservationRecord {
    uint32_t time;   // packed time of the last change
    uint32_t state;  // 0 free, a user number (reserved), or a user number | kReservationDone
};
static_assert(sizeof(ReservationRecord) == kReservationSize);

struct ReservationTable {
    std::string name;            // "VELTO%d"
    std::vector<uint8_t> image;  // the whole file as read, header and records (and any tail)
    uint32_t headerCount = 0;    // n of the header
    uint32_t count = 0;          // records served: n, or fewer when the file holds fewer
    uint32_t firstFree = 0;      // count when none is free
    uint32_t freeCount = 0;      // records whose state is 0
    bool statsStale = false;     // records were freed since the last full count
    uint32_t kind = 4;           // WorkKind Velto
    uint32_t type = 0;
    uint32_t power = 0;
    float freeFraction = 0.0f;
};

// Module state, owned by the listener thread.
extern std::vector<ReservationTable> ServerTables;  // in order of increasing type
extern std::deque<UserRecord> ServerUsers;          // index = user number; a deque keeps references

// The power of each Velto type, from the Velto search's table of type signatures.
extern const uint32_t kServerVeltoPowers[kServerVeltoTypes];

ReservationRecord GetReservation(const ReservationTable& table, uint32_t index);

void LoadServerTables();
void ReleaseServerTables();
// Loads the work files that appeared since the tables were loaded (server-init while serving);
// the number of tables added.
int LoadNewWorkFiles();

// Peers are not refused a new user number, but one address gets at most this many a minute: each
// new user is a record kept for ever.
constexpr int kNewUsersPerAddressPerMinute = 5;
// Counts one new user for the address (IPv4, network order; 0 for local sockets) at `now`
// (seconds); false when the address has had its share this minute. The counts start afresh with
// LoadServerTables.
bool NewUserAllowed(uint32_t address, int64_t now);

// The record of user `number` when 0 < number < user count, else nullptr.
UserRecord* FindUser(int64_t number);
int NewUser();
void SaveUser(int number);

// The signed-less work line "VELTO=%d,%d,%d,0" for the user, or false when there is no work.
bool ReserveWork(int user, uint32_t power, std::string* line);
bool ConfirmReservation(int user, const char* text);
// 0 or a negative code.
int RecordWorkDone(const char* text, int user, UserRecord* record);
void ExpireReservations();

// `table` is an index into ServerTables. False when refused (out of range, done, another user's) or
// when the work file cannot be written (the record then stays as it was).
bool MarkRecord(int user, int table, int64_t index, bool done);
// Counts the free records afresh: first free, free count and free fraction.
void UpdateTableStats(ReservationTable* table);
// Whether MarkRecord's rules let the user mark the record: in range, not done, free or the user's own.
bool MarkAllowed(int user, const ReservationTable& table, int64_t index);

// The text logs (WORKDONE.TXT, ERRORS.LOG, USERn.LOG) are kept below this size each: a log that
// would grow past it is renamed to NAME.OLD (replacing the older one) and a new log begun, so that
// no peer can fill the disk through them.
constexpr uint64_t kServerLogLimitBytes = kLogFileLimitBytes;

// Appends a text line to one of the logs, "\n" written as CR LF.
void AppendServerLog(const char* fileName, const char* text);

// Writes a new work file "VELTO<type>" of `count` free records with a zero header apart from the
// count. Refuses a bad type or count and never replaces an existing file. `message` gets the outcome.
bool ServerInitWorkFile(int type, int64_t count, std::string* message);
