// Loading, lookup and update of the work server's record files.
#include "net/server/server_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <unordered_map>

#include "core/results.h"
#include "core/signature.h"
#include "net/server/server_link.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/pane/output_pane.h"

static_assert(std::endian::native == std::endian::little, "the record files are little-endian");

std::vector<ReservationTable> ServerTables;
std::deque<UserRecord> ServerUsers;

const uint32_t kServerVeltoPowers[kServerVeltoTypes] = {6,  8,  6,  6,  8,  8,  6,  8,  8, 10, 8, 10,
                                                        10, 10, 10, 10, 10, 10, 10, 10, 6, 10, 10};

namespace {

uint32_t ReadWord(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

void WriteWord(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

// Decimal digits at *p, advancing past them; the value saturates instead of wrapping.
int64_t TakeDigits(const char** p) {
    int64_t value = 0;
    while (**p >= '0' && **p <= '9') {
        value = value * 10 + (**p - '0');
        if (value > 0xFFFFFFFFll) value = 0x100000000ll;
        ++*p;
    }
    return value;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::string UsersImage() {
    std::string image(ServerUsers.size() * kUserRecordSize, '\0');
    size_t offset = 0;
    for (const UserRecord& user : ServerUsers) {
        std::memcpy(image.data() + offset, &user, kUserRecordSize);
        offset += kUserRecordSize;
    }
    return image;
}

bool WriteUsersFile() {
    std::string image = UsersImage();
    if (ReplaceFileAtomically(kUsersFileName, image.data(), image.size())) return true;
    ReportLineF("Server: cannot write %s\n", kUsersFileName);
    return false;
}

bool WriteWorkFile(const ReservationTable& table) {
    if (ReplaceFileAtomically(table.name.c_str(), table.image.data(), table.image.size())) return true;
    ReportLineF("Server: cannot write %s\n", table.name.c_str());
    return false;
}

// Writes one record at `offset` of an existing file of at least `minimumSize` bytes and syncs it.
// Records are aligned to their size (8 or 512 bytes), so one never straddles a disk sector and a crash
// leaves the old or the new record; rewriting the whole file instead would cost a copy of every work
// file per reservation. False when the file is missing, too short or cannot be written: the caller
// then writes the file whole from memory.
bool WriteRecordInPlace(const char* name, uint64_t offset, const void* data, size_t size,
                        uint64_t minimumSize) {
    int fd = open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<uint64_t>(status.st_size) >= minimumSize;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fdatasync(fd) == 0;
    return close(fd) == 0 && ok;
}

// User `number`'s record to USERS.DAT, in place when the file holds the records before it.
bool WriteUserRecord(size_t number) {
    uint64_t offset = uint64_t{number} * kUserRecordSize;
    if (WriteRecordInPlace(kUsersFileName, offset, &ServerUsers[number], kUserRecordSize, offset))
        return true;
    return WriteUsersFile();
}

void SetReservation(ReservationTable* table, uint32_t index, ReservationRecord record) {
    std::memcpy(table->image.data() + kWorkHeaderSize + size_t{index} * kReservationSize, &record,
                kReservationSize);
}

void LoadWorkFile(int type) {
    char name[16];
    std::snprintf(name, sizeof name, "VELTO%d", type);
    std::string content;
    if (!ReadWholeFile(name, &content)) return;
    ReservationTable table;
    table.name = name;
    table.image.assign(content.begin(), content.end());
    table.type = static_cast<uint32_t>(type);
    table.power = kServerVeltoPowers[type];
    size_t size = table.image.size();
    if (size < static_cast<size_t>(kWorkHeaderSize)) {
        ReportLineF("Work file %s is shorter than its header (%zu bytes); none of it is served\n", name,
                    size);
        table.headerCount = size >= 8 ? ReadWord(table.image.data() + 4) : 0;
        table.count = 0;
    } else {
        table.headerCount = ReadWord(table.image.data() + 4);
        size_t held = (size - kWorkHeaderSize) / kReservationSize;
        table.count = held < table.headerCount ? static_cast<uint32_t>(held) : table.headerCount;
        if (table.count < table.headerCount)
            ReportLineF("Work file %s holds %u of its %u records; only those are served\n", name, table.count,
                        table.headerCount);
    }
    UpdateTableStats(&table);
    auto place = ServerTables.begin();
    while (place != ServerTables.end() && place->type < table.type) ++place;
    ServerTables.insert(place, std::move(table));
}

bool TableLoaded(int type) {
    for (const ReservationTable& t : ServerTables)
        if (t.type == static_cast<uint32_t>(type)) return true;
    return false;
}

// New users made per address in the current minute. Bounded: entries of past minutes are dropped
// whenever the map grows large.
struct NewUserWindow {
    int64_t minute = 0;
    int count = 0;
};
std::unordered_map<uint32_t, NewUserWindow> newUsersByAddress;
constexpr size_t kNewUserAddressesKept = 4096;

void LoadUsers() {
    std::string content;
    if (!ReadWholeFile(kUsersFileName, &content)) {
        ServerUsers.assign(1, UserRecord{});
        WriteUsersFile();
        return;
    }
    size_t whole = content.size() / kUserRecordSize;
    if (content.size() % kUserRecordSize != 0)
        ReportLineF(
            "%s is %zu bytes, not a whole number of records: its %zu whole records are read and "
            "the rest is ignored\n",
            kUsersFileName, content.size(), whole);
    ServerUsers.clear();
    for (size_t i = 0; i < whole; ++i) {
        UserRecord record;
        std::memcpy(&record, content.data() + i * kUserRecordSize, kUserRecordSize);
        ServerUsers.push_back(record);
    }
    // Number 0 asks for a new user on the wire, so record 0 must exist even in an emptied file.
    if (ServerUsers.empty()) {
        ServerUsers.push_back(UserRecord{});
        WriteUsersFile();
    }
}

// Text files keep CR LF on disk.
std::string ToDiskLineEnds(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

}  // namespace

ReservationRecord GetReservation(const ReservationTable& table, uint32_t index) {
    ReservationRecord record;
    std::memcpy(&record, table.image.data() + kWorkHeaderSize + size_t{index} * kReservationSize,
                kReservationSize);
    return record;
}

bool MarkAllowed(int user, const ReservationTable& table, int64_t index) {
    if (index < 0 || index >= table.count) return false;
    uint32_t state = GetReservation(table, static_cast<uint32_t>(index)).state;
    if (state & kReservationDone) return false;
    return state == 0 || state == static_cast<uint32_t>(user);
}

int LoadNewWorkFiles() {
    int added = 0;
    for (int type = 0; type < kServerVeltoTypes; ++type) {
        if (TableLoaded(type)) continue;
        size_t before = ServerTables.size();
        LoadWorkFile(type);
        if (ServerTables.size() != before) ++added;
    }
    return added;
}

bool NewUserAllowed(uint32_t address, int64_t now) {
    int64_t minute = now / 60;
    if (newUsersByAddress.size() >= kNewUserAddressesKept) {
        for (auto i = newUsersByAddress.begin(); i != newUsersByAddress.end();)
            i = i->second.minute == minute ? std::next(i) : newUsersByAddress.erase(i);
    }
    NewUserWindow& window = newUsersByAddress[address];
    if (window.minute != minute) window = NewUserWindow{minute, 0};
    if (window.count >= kNewUsersPerAddressPerMinute) return false;
    ++window.count;
    return true;
}

void LoadServerTables() {
    ReleaseServerTables();
    for (int type = 0; type < kServerVeltoTypes; ++type) LoadWorkFile(type);
    if (ServerTables.empty()) PrintOutput("Cannot serve: no work file\n");
    LoadUsers();
}

void ReleaseServerTables() {
    ServerTables.clear();
    ServerTables.shrink_to_fit();
    ServerUsers.clear();
    ServerUsers.shrink_to_fit();
    newUsersByAddress.clear();
}

void UpdateTableStats(ReservationTable* table) {
    uint32_t freeCount = 0;
    table->firstFree = table->count;
    for (uint32_t i = 0; i < table->count; ++i) {
        if (GetReservation(*table, i).state != 0) continue;
        if (freeCount == 0) table->firstFree = i;
        ++freeCount;
    }
    table->freeCount = freeCount;
    table->statsStale = false;
    table->freeFraction =
        table->count == 0 ? 1.0f : static_cast<float>(freeCount) / static_cast<float>(table->count);
}

UserRecord* FindUser(int64_t number) {
    if (number <= 0 || number >= static_cast<int64_t>(ServerUsers.size())) return nullptr;
    return &ServerUsers[static_cast<size_t>(number)];
}

int NewUser() {
    int number = static_cast<int>(ServerUsers.size());
    UserRecord record{};
    record.created = ServerPackedTime();
    ServerUsers.push_back(record);
    WriteUserRecord(static_cast<size_t>(number));
    return number;
}

void SaveUser(int number) {
    if (number < 0 || number >= static_cast<int>(ServerUsers.size())) return;
    ServerUsers[static_cast<size_t>(number)].lastSave = ServerPackedTime();
    WriteUserRecord(static_cast<size_t>(number));
}

bool MarkRecord(int user, int table, int64_t index, bool done) {
    if (table < 0 || table >= static_cast<int>(ServerTables.size())) return false;
    ReservationTable& t = ServerTables[static_cast<size_t>(table)];
    if (!MarkAllowed(user, t, index)) return false;
    uint32_t i = static_cast<uint32_t>(index);
    ReservationRecord old = GetReservation(t, i);
    ReservationRecord record{ServerPackedTime(), static_cast<uint32_t>(user) | (done ? kReservationDone : 0)};
    SetReservation(&t, i, record);
    uint64_t offset = kWorkHeaderSize + uint64_t{i} * kReservationSize;
    if (!WriteRecordInPlace(t.name.c_str(), offset, &record, kReservationSize, offset + kReservationSize) &&
        !WriteWorkFile(t)) {
        SetReservation(&t, i, old);
        return false;
    }
    // A mark only ever takes a record out of the free ones, so the statistics follow without a count
    // of the whole table, unless an expiry has freed records since the last count.
    if (t.statsStale) {
        UpdateTableStats(&t);
    } else if (old.state == 0) {
        --t.freeCount;
        if (i == t.firstFree) {
            while (t.firstFree < t.count && GetReservation(t, t.firstFree).state != 0) ++t.firstFree;
        }
        t.freeFraction = static_cast<float>(t.freeCount) / static_cast<float>(t.count);
    }
    return true;
}

bool ReserveWork(int user, uint32_t power, std::string* line) {
    int chosen = -1;
    float best = 1000.0f;
    for (size_t i = 0; i < ServerTables.size(); ++i) {
        const ReservationTable& t = ServerTables[i];
        if (power != 0 && t.power != power) continue;
        if (t.firstFree >= t.count) continue;
        if (t.freeFraction < best) {
            best = t.freeFraction;
            chosen = static_cast<int>(i);
        }
    }
    if (chosen < 0) return false;
    const ReservationTable& t = ServerTables[static_cast<size_t>(chosen)];
    if (t.kind != 4) {
        ReportLine("Internal reservation bug\n");
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, "VELTO=%u,%u,%u,0", t.type, t.firstFree, t.firstFree + 1);
    if (!MarkRecord(user, chosen, t.firstFree, false)) return false;
    *line = text;
    return true;
}

bool ConfirmReservation(int user, const char* text) {
    if (!StartsWith(text, "VELTO=")) return false;
    const char* p = text + 6;
    int64_t fields[3];
    for (int64_t& field : fields) {
        const char* begin = p;
        field = TakeDigits(&p);
        if (p == begin || *p != ',') return false;
        ++p;
    }
    if (fields[2] - fields[1] != 1) return false;
    for (size_t i = 0; i < ServerTables.size(); ++i) {
        const ReservationTable& t = ServerTables[i];
        if (t.kind != 4 || t.type != fields[0]) continue;
        if (MarkRecord(user, static_cast<int>(i), fields[1], false)) return true;
    }
    return false;
}

int RecordWorkDone(const char* text, int user, UserRecord* record) {
    int check = CheckSignature(text);
    if (check != 0) return check;

    int64_t now = NowSeconds();
    time_t t = static_cast<time_t>(now);
    struct tm local;
    localtime_r(&t, &local);
    char when[64];
    asctime_r(&local, when);  // "Tue Dec  1 04:23:16 2026\n"
    std::string logLine = std::string(when, 24) + ", " + std::to_string(user) + ": " + text + "\n";
    AppendServerLog(kWorkDoneFileName, logLine.c_str());

    if (text[0] == '(') return 0;
    if (!StartsWith(text, "Velto")) return kResultNotBookable;
    const char* p = text + 5;
    int64_t type = TakeDigits(&p);
    if (*p != ' ') return kResultNotBookable;
    ++p;
    int table = -1;
    for (size_t i = 0; i < ServerTables.size(); ++i) {
        if (ServerTables[i].kind == 4 && ServerTables[i].type == type) {
            table = static_cast<int>(i);
            break;
        }
    }
    if (table < 0) return kResultNotBookable;

    int64_t index = TakeDigits(&p);
    bool allowed = MarkAllowed(user, ServerTables[static_cast<size_t>(table)], index);
    bool marked = MarkRecord(user, table, index, true);
    // A mark that the rules allow but the disk refused must not be answered "OK": the client would drop
    // the line, and the unit would be lost.
    if (!marked && allowed) return kResultNotBookable;
    if (!StartsWith(p, " done in ")) return kResultNoDoneIn;
    if (!marked) return 0;
    p += 9;
    int64_t seconds = TakeDigits(&p);
    if (record) {
        // Saturates: a wrapped sum would show a user's years of work as a few seconds.
        uint64_t total = uint64_t{record->totalSeconds} + static_cast<uint64_t>(seconds);
        record->totalSeconds = static_cast<uint32_t>(total > 0xFFFFFFFFull ? 0xFFFFFFFFull : total);
        SaveUser(user);
    }
    return 0;
}

void ExpireReservations() {
    uint32_t now = ServerPackedTime();
    for (ReservationTable& t : ServerTables) {
        bool changed = false;
        for (uint32_t i = 0; i < t.count; ++i) {
            ReservationRecord r = GetReservation(t, i);
            if (r.state == 0 || (r.state & kReservationDone)) continue;
            int age = 365 * (PackedYearOf(now) - PackedYearOf(r.time)) +
                      31 * (PackedMonthOf(now) - PackedMonthOf(r.time)) +
                      (PackedDayOf(now) - PackedDayOf(r.time));
            if (age > 30 || age < 0) {
                r.state = 0;
                SetReservation(&t, i, r);
                changed = true;
            }
        }
        if (changed) {
            WriteWorkFile(t);
            // Counted now, not at the next mark: a table whose every record was handed out has its
            // first free position at the end, and no mark would come to move it back.
            UpdateTableStats(&t);
        }
    }
}

void AppendServerLog(const char* fileName, const char* text) {
    std::string content = ToDiskLineEnds(text);
    if (!AppendToFileRotating(fileName, content.data(), content.size(), kServerLogLimitBytes))
        PrintOutputF("Server: cannot write %s\n", fileName);
}

bool ServerInitWorkFile(int type, int64_t count, std::string* message) {
    char name[16];
    char text[160];
    if (type < 0 || type >= kServerVeltoTypes) {
        std::snprintf(text, sizeof text, "Velto type %d is not one of 0 ... %d\n", type,
                      kServerVeltoTypes - 1);
        *message = text;
        return false;
    }
    std::snprintf(name, sizeof name, "VELTO%d", type);
    if (count <= 0 || count > kMaxWorkRecords) {
        std::snprintf(text, sizeof text, "The number of records must be 1 ... %u\n", kMaxWorkRecords);
        *message = text;
        return false;
    }
    if (FileExists(name)) {
        std::snprintf(text, sizeof text, "Work file %s already exists; it was not changed\n", name);
        *message = text;
        return false;
    }
    std::vector<uint8_t> image(kWorkHeaderSize + static_cast<size_t>(count) * kReservationSize, 0);
    WriteWord(image.data() + 4, static_cast<uint32_t>(count));
    // Written under a temporary name, then linked to its own: link() never replaces a file that
    // appeared meanwhile.
    std::string temp = std::string(name) + ".new";
    unlink(temp.c_str());
    bool ok = ReplaceFileAtomically(temp.c_str(), image.data(), image.size());
    int linked = ok ? link(temp.c_str(), name) : -1;
    int linkError = errno;
    unlink(temp.c_str());
    if (int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        fsync(folder);
        close(folder);
    }
    if (linked != 0) {
        if (ok && linkError == EEXIST)
            std::snprintf(text, sizeof text, "Work file %s already exists; it was not changed\n", name);
        else
            std::snprintf(text, sizeof text, "Cannot write work file %s\n", name);
        *message = text;
        return false;
    }
    std::snprintf(text, sizeof text, "Work file %s written with %lld free records\n", name,
                  static_cast<long long>(count));
    *message = text;
    return true;
}
