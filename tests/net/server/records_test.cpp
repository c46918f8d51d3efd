// The record files: USERS.DAT, the work files and their reservations, bookings and expiry.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/server/server_link.h"
#include "net/server/server_records.h"
#include "platform/clock.h"
#include "platform/log_files.h"
#include "tests/net/server/server_fixture.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ServerRecords, NewUsersFileHoldsThePlaceholderAndTheFirstUserIsOne) {
    TempWorkFolder folder;
    SetTestClock(SecondsOf(2026, 3, 4));
    LoadServerTables();
    EXPECT_EQ(folder.Read(kUsersFileName), std::string(512, '\0'));
    EXPECT_EQ(FindUser(0), nullptr);
    EXPECT_EQ(NewUser(), 1);
    EXPECT_EQ(folder.Read(kUsersFileName).size(), 1024u);
    EXPECT_EQ(UsersFileRecord(1).created, PackedDate(2026, 3, 4));
    ASSERT_NE(FindUser(1), nullptr);
    EXPECT_EQ(FindUser(2), nullptr);
    EXPECT_EQ(NewUser(), 2);
}

TEST(ServerRecords, DamagedUsersFileIsReadUpToItsLastWholeRecord) {
    TempWorkFolder folder;
    PaneCapture pane;
    std::string image(512 * 2 + 100, '\0');
    image[512 + 16] = 'A';  // user 1's name
    folder.Write(kUsersFileName, image);
    LoadServerTables();
    EXPECT_TRUE(pane.Contains("not a whole number of records"));
    ASSERT_NE(FindUser(1), nullptr);
    EXPECT_STREQ(FindUser(1)->name, "A");
    EXPECT_EQ(FindUser(2), nullptr);
    EXPECT_EQ(NewUser(), 2);
    EXPECT_EQ(folder.Read(kUsersFileName).size(), 3u * 512);
}

TEST(ServerRecords, EmptiedUsersFileStillNeverHandsOutNumberZero) {
    TempWorkFolder folder;
    folder.Write(kUsersFileName, "");
    LoadServerTables();
    EXPECT_EQ(NewUser(), 1);
}

TEST(ServerRecords, SmallestFreeFractionWinsAndTiesGoToTheEarlierFile) {
    TempWorkFolder folder;
    WriteUsers({UserRecord{}});
    std::vector<ReservationRecord> quarter = FreeRecords(4), tenth = FreeRecords(10);
    for (int i = 0; i < 3; ++i) quarter[i].state = 1;
    for (int i = 0; i < 9; ++i) tenth[i].state = 1;
    WriteWorkFile(2, quarter);          // power 6
    WriteWorkFile(3, tenth);            // power 6
    WriteWorkFile(4, FreeRecords(10));  // power 8, all free
    LoadServerTables();
    std::string line;
    ASSERT_TRUE(ReserveWork(1, 0, &line));
    EXPECT_EQ(line, "VELTO=3,9,10,0");
    EXPECT_EQ(WorkFileRecord(3, 9).state, 1u);
    // Now 0.25 against 0: the second file has nothing free left, so the first serves.
    ASSERT_TRUE(ReserveWork(1, 6, &line));
    EXPECT_EQ(line, "VELTO=2,3,4,0");
    ASSERT_TRUE(ReserveWork(1, 8, &line));
    EXPECT_EQ(line, "VELTO=4,0,1,0");
    EXPECT_FALSE(ReserveWork(1, 6, &line));
    EXPECT_FALSE(ReserveWork(1, 10, &line));

    TempWorkFolder other;
    WriteUsers({UserRecord{}});
    WriteWorkFile(7, FreeRecords(2));
    WriteWorkFile(8, FreeRecords(2));
    LoadServerTables();
    ASSERT_TRUE(ReserveWork(1, 8, &line));
    EXPECT_EQ(line, "VELTO=7,0,1,0");  // types 7 and 8 are both power 8, both all free
}

TEST(ServerRecords, ShortWorkFileIsServedOnlyAsFarAsItHoldsRecords) {
    TempWorkFolder folder;
    PaneCapture pane;
    WriteUsers({UserRecord{}});
    WriteWorkFile(0, FreeRecords(2), 1000);
    folder.Write("VELTO1", std::string(10, '\x7f'));  // not even a header
    LoadServerTables();
    EXPECT_TRUE(pane.Contains("VELTO0 holds 2 of its 1000 records"));
    EXPECT_TRUE(pane.Contains("VELTO1 is shorter than its header"));
    std::string line;
    EXPECT_TRUE(ReserveWork(1, 0, &line));
    EXPECT_TRUE(ReserveWork(1, 0, &line));
    EXPECT_EQ(line, "VELTO=0,1,2,0");
    EXPECT_FALSE(ReserveWork(1, 0, &line));
    EXPECT_FALSE(MarkRecord(1, 0, 2, true));
    EXPECT_FALSE(MarkRecord(1, 1, 0, true));
    EXPECT_EQ(folder.Read("VELTO1"), std::string(10, '\x7f'));
}

TEST(ServerRecords, NoWorkFileIsReported) {
    TempWorkFolder folder;
    PaneCapture pane;
    LoadServerTables();
    EXPECT_TRUE(pane.Contains("Cannot serve: no work file"));
    std::string line;
    EXPECT_FALSE(ReserveWork(1, 0, &line));
}

TEST(ServerRecords, ExpiryFreesReservationsOlderThanThirtyDaysByTheFieldArithmetic) {
    TempWorkFolder folder;
    WriteUsers({UserRecord{}, UserRecord{}});
    SetTestClock(SecondsOf(2026, 5, 15));
    std::vector<ReservationRecord> records = {
        {PackedDate(2026, 4, 14), 1},                    // 31 days by the fields: freed
        {PackedDate(2026, 4, 15), 2},                    // 31 × 1: freed
        {PackedDate(2026, 4, 16), 1},                    // 30: stays
        {PackedDate(2026, 5, 15), 2},                    // today: stays
        {PackedDate(2027, 5, 15), 1},                    // a later year: negative age, freed
        {PackedDate(2020, 1, 1), 1 | kReservationDone},  // done records never change
        {PackedDate(2020, 1, 1), 0},
    };
    WriteWorkFile(5, records);
    WriteWorkFile(6, {{PackedDate(2026, 5, 1), 1}});  // nothing to expire: left alone
    struct stat before;
    stat("VELTO6", &before);
    LoadServerTables();
    ExpireReservations();
    const uint32_t expected[] = {0, 0, 1, 2, 0, 1 | kReservationDone, 0};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(WorkFileRecord(5, i).state, expected[i]) << "record " << i;
        EXPECT_EQ(WorkFileRecord(5, i).time, records[i].time) << "the time stamp stays, record " << i;
    }
    struct stat after;
    stat("VELTO6", &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(ServerTables[0].firstFree, 0u);
    EXPECT_EQ(ServerTables[0].freeCount, 4u);
}

// A work file whose every unit was handed out to holders that vanished answered "no work" after the
// expiry freed them all, until a restart: its first free position stayed at the end.
TEST(ServerRecords, WorkFreedByAnExpiryIsHandedOutAgain) {
    TempWorkFolder folder;
    WriteUsers({UserRecord{}, UserRecord{}});
    SetTestClock(SecondsOf(2026, 5, 15));
    WriteWorkFile(9, std::vector<ReservationRecord>(5, ReservationRecord{PackedDate(2026, 4, 5), 1}));
    LoadServerTables();
    std::string work;
    EXPECT_FALSE(ReserveWork(1, 0, &work));
    ExpireReservations();
    ASSERT_TRUE(ReserveWork(1, 0, &work));
    EXPECT_EQ(work, "VELTO=9,0,1,0");
    EXPECT_EQ(WorkFileRecord(9, 0).state, 1u);
}

// The sum of a user's seconds wrapped at 2^32: 4294967295 and then 10 seconds gave 9.
TEST(ServerRecords, TotalSecondsSaturateInsteadOfWrapping) {
    TempWorkFolder folder;
    std::vector<UserRecord> users(1);
    users[0].totalSeconds = 0xFFFFFFF0u;
    WriteUsers(users);
    std::vector<ReservationRecord> records = FreeRecords(3);
    records[0].state = records[1].state = 1;
    WriteWorkFile(3, records);
    LoadServerTables();
    std::string first = SignedResult("Velto3 0 done in 10 seconds");
    ASSERT_EQ(RecordWorkDone(first.c_str(), 1, FindUser(1)), 0);
    EXPECT_EQ(UsersFileRecord(1).totalSeconds, 0xFFFFFFFAu);
    std::string second = SignedResult("Velto3 1 done in 4294967295 seconds");
    ASSERT_EQ(RecordWorkDone(second.c_str(), 1, FindUser(1)), 0);
    EXPECT_EQ(UsersFileRecord(1).totalSeconds, 0xFFFFFFFFu);
}

// Marks keep the first free index and the free fraction as a count of the whole table would give them.
TEST(ServerRecords, StatisticsFollowEveryMarkAsAFullCountWould) {
    TempWorkFolder folder;
    WriteUsers(std::vector<UserRecord>(3));
    std::vector<ReservationRecord> records = FreeRecords(12);
    records[1].state = 2;
    records[4].state = 1 | kReservationDone;
    WriteWorkFile(2, records);
    LoadServerTables();
    struct Mark {
        int user;
        int64_t index;
        bool done;
    };
    const Mark marks[] = {{1, 0, false}, {1, 2, false}, {2, 1, true},  {3, 7, false},  {1, 3, false},
                          {1, 5, true},  {3, 7, true},  {2, 6, false}, {1, 11, false}, {1, 1, false}};
    for (const Mark& m : marks) {
        MarkRecord(m.user, 0, m.index, m.done);
        ReservationTable counted = ServerTables[0];
        UpdateTableStats(&counted);
        EXPECT_EQ(ServerTables[0].firstFree, counted.firstFree) << m.index;
        EXPECT_EQ(ServerTables[0].freeCount, counted.freeCount) << m.index;
        EXPECT_EQ(ServerTables[0].freeFraction, counted.freeFraction) << m.index;
    }
    EXPECT_EQ(ServerTables[0].firstFree, 8u);
}

// A record file that has gone from the disk while the server runs is written again whole from memory,
// so the other records are not lost.
TEST(ServerRecords, RecordFileMissingOnDiskIsWrittenWholeAgain) {
    TempWorkFolder folder;
    WriteUsers(std::vector<UserRecord>(2));
    std::vector<ReservationRecord> records = FreeRecords(5);
    records[0].state = 2 | kReservationDone;
    WriteWorkFile(3, records);
    LoadServerTables();
    unlink("VELTO3");
    unlink(kUsersFileName);
    ASSERT_TRUE(MarkRecord(1, 0, 3, false));
    EXPECT_EQ(folder.Read("VELTO3").size(), 64u + 5 * 8);
    EXPECT_EQ(WorkFileRecord(3, 0).state, 2 | kReservationDone);
    EXPECT_EQ(WorkFileRecord(3, 3).state, 1u);
    EXPECT_EQ(NewUser(), 3);
    EXPECT_EQ(folder.Read(kUsersFileName).size(), 4u * 512);
}

TEST(ServerRecords, ConfirmationRefreshesOwnReservationsAndRefusesOthers) {
    TempWorkFolder folder;
    WriteUsers({UserRecord{}, UserRecord{}});
    SetTestClock(SecondsOf(2026, 6, 1));
    WriteWorkFile(9, {{PackedDate(2026, 5, 20), 1}, {0, 0}, {0, 2}, {0, 1 | kReservationDone}});
    LoadServerTables();
    EXPECT_TRUE(ConfirmReservation(1, "VELTO=9,0,1,0"));
    EXPECT_EQ(WorkFileRecord(9, 0).time, PackedDate(2026, 6, 1));
    EXPECT_TRUE(ConfirmReservation(1, "VELTO=9,1,2,0"));
    EXPECT_EQ(WorkFileRecord(9, 1).state, 1u);
    const char* refused[] = {"VELTO=9,2,3,0", "VELTO=9,3,4,0", "VELTO=9,4,5,0",
                             "VELTO=9,0,2,0", "VELTO=8,0,1,0", "VELTO=9,0,1",
                             "VELTO=9,,1,0",  "velto=9,0,1,0", "VELTO=99999999999999999999,0,1,0"};
    for (const char* text : refused) EXPECT_FALSE(ConfirmReservation(1, text)) << text;
    EXPECT_TRUE(ConfirmReservation(1, "VELTO=9,0,1,"));  // the fourth field is not read
}

TEST(ServerRecords, VeltoDoneLineBooksTheUnitAndTheSeconds) {
    TempWorkFolder folder;
    std::vector<UserRecord> users(5);
    users[4].totalSeconds = 1000;
    WriteUsers(users);
    std::vector<ReservationRecord> records = FreeRecords(20);
    records[17].state = 5;
    WriteWorkFile(3, records);
    LoadServerTables();
    std::string text = SignedResult("Velto3 17 done in 120 seconds");
    EXPECT_EQ(RecordWorkDone(text.c_str(), 5, FindUser(5)), 0);
    EXPECT_EQ(WorkFileRecord(3, 17).state, 5u | kReservationDone);
    EXPECT_EQ(UsersFileRecord(5).totalSeconds, 1120u);
    std::string log = folder.Read(kWorkDoneFileName);
    EXPECT_NE(log.find(", 5: " + text + "\r\n"), std::string::npos) << log;
    // "Www Mmm dd hh:mm:ss yyyy" before the user number.
    EXPECT_EQ(log.find(", 5: "), 24u);
    // Sent again: the record is done, so the line is accepted and adds nothing.
    EXPECT_EQ(RecordWorkDone(text.c_str(), 5, FindUser(5)), 0);
    EXPECT_EQ(UsersFileRecord(5).totalSeconds, 1120u);
}

TEST(ServerRecords, ResultLinesThatCannotBeBooked) {
    TempWorkFolder folder;
    WriteUsers(std::vector<UserRecord>(5));
    std::vector<ReservationRecord> records = FreeRecords(20);
    records[4].state = 2;
    WriteWorkFile(3, records);
    LoadServerTables();
    struct Case {
        std::string text;
        int code;
    } cases[] = {
        {SignedResult("(5,2,3) 100 done in 4 seconds"), 0},                 // other searches: logged only
        {SignedResult("Velto3 4 done in 50 seconds"), 0},                   // another user's reservation
        {SignedResult("Velto3 99 done in 50 seconds"), 0},                  // beyond the file
        {SignedResult("Velto7 1 done in 50 seconds"), kResultNotBookable},  // no such work file
        {SignedResult("Velto3x 1 done in 50 seconds"), kResultNotBookable},
        {SignedResult("Sum 3 done"), kResultNotBookable},
        {SignedResult("Velto3 5 finished"), kResultNoDoneIn},
        {"Velto3 6 done in 50 seconds", -991},
        {"Velto3 6 done in 50 seconds S3:00000000 tester", -989},
        {"Velto3 6 done in 50 seconds S2:00000000 tester", -990},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordWorkDone(c.text.c_str(), 5, FindUser(5)), c.code) << c.text;
    EXPECT_EQ(WorkFileRecord(3, 4).state, 2u);
    EXPECT_EQ(WorkFileRecord(3, 5).state, 5u | kReservationDone);  // marked before the text was judged
    EXPECT_EQ(WorkFileRecord(3, 6).state, 0u);
    EXPECT_EQ(UsersFileRecord(5).totalSeconds, 0u);
}

TEST(ServerRecords, BlockDoneLineMarksItsFirstValueAndReturnsNoDoneIn) {
    TempWorkFolder folder;
    WriteUsers(std::vector<UserRecord>(5));
    WriteWorkFile(6, FreeRecords(120));
    LoadServerTables();
    std::string text = SignedResult("Velto6 100-103 done in 400 seconds (1 solutions)");
    EXPECT_EQ(RecordWorkDone(text.c_str(), 5, FindUser(5)), kResultNoDoneIn);
    EXPECT_EQ(WorkFileRecord(6, 100).state, 5u | kReservationDone);
    EXPECT_EQ(WorkFileRecord(6, 101).state, 0u);
    EXPECT_EQ(UsersFileRecord(5).totalSeconds, 0u);
}

// A disk that refuses the write must not have the result answered "OK": the client would drop it.
TEST(ServerRecords, UnwritableWorkFileKeepsTheRecordAndRefusesTheResult) {
    TempWorkFolder folder;
    PaneCapture pane;
    WriteUsers(std::vector<UserRecord>(5));
    WriteWorkFile(3, FreeRecords(20));
    LoadServerTables();
    unlink("VELTO3");
    mkdir("VELTO3", 0700);  // the replacement can no longer be renamed into place
    std::string text = SignedResult("Velto3 1 done in 10 seconds");
    EXPECT_EQ(RecordWorkDone(text.c_str(), 5, FindUser(5)), kResultNotBookable);
    EXPECT_EQ(GetReservation(ServerTables[0], 1).state, 0u);
    EXPECT_TRUE(pane.Contains("Server: cannot write VELTO3"));
    std::string line;
    EXPECT_FALSE(ReserveWork(5, 0, &line));
}

TEST(ServerRecords, InitWritesFreeRecordsAndNeverReplacesAFile) {
    TempWorkFolder folder;
    std::string message;
    ASSERT_TRUE(ServerInitWorkFile(12, 3, &message));
    EXPECT_EQ(message, "Work file VELTO12 written with 3 free records\n");
    std::string expected(64 + 24, '\0');
    expected[4] = 3;
    EXPECT_EQ(folder.Read("VELTO12"), expected);
    folder.Write("VELTO13", "keep");
    EXPECT_FALSE(ServerInitWorkFile(13, 3, &message));
    EXPECT_EQ(message, "Work file VELTO13 already exists; it was not changed\n");
    EXPECT_EQ(folder.Read("VELTO13"), "keep");
    EXPECT_FALSE(ServerInitWorkFile(23, 3, &message));
    EXPECT_FALSE(ServerInitWorkFile(-1, 3, &message));
    EXPECT_FALSE(ServerInitWorkFile(1, 0, &message));
    EXPECT_FALSE(ServerInitWorkFile(1, int64_t{kMaxWorkRecords} + 1, &message));
    EXPECT_FALSE(folder.Exists("VELTO1"));
    LoadServerTables();
    ASSERT_EQ(ServerTables.size(), 2u);
    EXPECT_EQ(ServerTables[0].count, 3u);
    EXPECT_EQ(ServerTables[0].power, 10u);
}

TEST(ServerRecords, PackedTimeFields) {
    uint32_t t = ServerPackedTimeAt(SecondsOf(2026, 12, 31) + 3600 * 11 + 60 * 58 + 59);
    EXPECT_EQ(PackedYearOf(t), 26);
    EXPECT_EQ(PackedMonthOf(t), 12);
    EXPECT_EQ(PackedDayOf(t), 31);
    EXPECT_EQ(PackedHourOf(t), 23);
    EXPECT_EQ(PackedMinuteOf(t), 58);
    EXPECT_EQ(PackedSecondOf(t), 59);
    EXPECT_EQ(ntohs(ServerParsePort("")), 21);
    EXPECT_EQ(ntohs(ServerParsePort("-5")), 21);
    EXPECT_EQ(ntohs(ServerParsePort("8080")), 8080);
}

// The logs peers write to were a way to fill the disk: each is kept below its limit with one older file.
TEST(ServerRecords, LogsRotateAtTheirLimitKeepingOneOlderFile) {
    TempWorkFolder folder;
    const std::string line(40, 'x');
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendToFileRotating(kErrorsFileName, line.data(), line.size(), 100));
    EXPECT_EQ(folder.Read(kErrorsFileName).size(), 40u);
    EXPECT_EQ(folder.Read(std::string(kErrorsFileName) + ".OLD").size(), 80u);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendToFileRotating(kErrorsFileName, line.data(), line.size(), 100));
    EXPECT_EQ(folder.Read(kErrorsFileName).size(), 80u);
    EXPECT_EQ(folder.Read(std::string(kErrorsFileName) + ".OLD").size(), 80u);
    EXPECT_EQ(kServerLogLimitBytes, kLogFileLimitBytes);
}

}  // namespace
