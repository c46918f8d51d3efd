// The server's side of the line protocol, driven over a socket pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <thread>

#include "core/signature.h"
#include "net/server/server_records.h"
#include "net/server/work_server.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/net/server/server_fixture.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint32_t kSecret = 0x1234abcd;

// The record files as they were before the line being handled.
std::string usersBefore, work1Before, work2Before;
void SnapshotRecordFiles(const char*) {
    usersBefore.clear();
    work1Before.clear();
    work2Before.clear();
    ReadWholeFile(kUsersFileName, &usersBefore);
    ReadWholeFile("VELTO1", &work1Before);
    ReadWholeFile("VELTO2", &work2Before);
}

// A server folder: user 1 without a password, user 2 with kSecret; type 1 (power 8) and type 2
// (power 6) with four free records each.
class ServerConversationTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Write("POWERHUNT.INI", "ProbeAddress=127.0.0.1\r\n");
        Reset();
    }
    void Reset() {
        WriteUsers({UserRecord{}, UserWithPassword(kSecret)});
        WriteWorkFile(1, FreeRecords(4));
        WriteWorkFile(2, FreeRecords(4));
        LoadServerTables();
    }
    TempWorkFolder folder;
};

TEST_F(ServerConversationTest, NewUserRegistersAndIsServed) {
    SetTestClock(SecondsOf(2026, 2, 3));
    Exchange e = Converse(
        "ID=0\nID=3\nPASS=0000beef\nINFO=0,6,2400,1,4\nUSER=Ann\nMAIL=ann@example.org\n"
        "TEAM=T\nGETWORK=0\nEND\n");
    EXPECT_EQ(e.code, 0);
    ASSERT_EQ(e.answers.substr(0, 38), "ID=3\nOK\nOK\nOK\nOK\nOK\nOK\nVELTO=1,0,1,0 S");
    std::string work = e.answers.substr(e.answers.find("VELTO="));
    EXPECT_EQ(CheckSignature(work.c_str()), 0);
    EXPECT_EQ(work.back(), '\n');
    UserRecord u = UsersFileRecord(3);
    EXPECT_EQ(u.password, 0xbeefu);
    EXPECT_EQ(u.cpuType, 6);
    EXPECT_EQ(u.cpuSpeed, 2400);
    EXPECT_EQ(u.cpuNumber, 1);
    EXPECT_EQ(u.cpus, 4);
    EXPECT_STREQ(u.name, "Ann");
    EXPECT_STREQ(u.email, "ann@example.org");
    EXPECT_STREQ(u.team, "T");
    EXPECT_EQ(u.created, PackedDate(2026, 2, 3));
    EXPECT_EQ(u.lastSave, PackedDate(2026, 2, 3));
    EXPECT_EQ(WorkFileRecord(1, 0).state, 3u);
}

// Every refused line ends the conversation with its code and leaves the record files as they were.
TEST_F(ServerConversationTest, RefusedLinesAndTheirCodes) {
    struct Case {
        const char* name;
        std::string input;
        int code;
    } cases[] = {
        {"second new-user request", "ID=0\nID=0\n", kServerNewUserTwice},
        {"new user then another number", "ID=0\nID=1\n", kServerOtherUser},
        {"other user after binding", "ID=1\nID=2\n", kServerOtherUser},
        {"non-digit id", "ID=1x\n", kServerBadId},
        {"unknown user", "ID=7\n", kServerNoSuchUser},
        {"huge user number", "ID=99999999999999999999\n", kServerNoSuchUser},
        {"command before identification", "USER=x\n", kServerNotIdentified},
        {"new number not yet sent back", "ID=0\nUSER=x\n", kServerNotIdentified},
        {"wrong password", "ID=2\nPASS=00000001\n", kServerWrongPassword},
        {"password text not hexadecimal", "ID=2\nPASS=1234abcg\n", kServerBadPassText},
        {"command before the password", "ID=2\nGETWORK=0\n", kServerNoPassword},
        {"four INFO numbers", "ID=1\nINFO=1,2,3,4\n", kServerBadInfo},
        {"INFO with a sign", "ID=1\nINFO=1,2,-3,4,5\n", kServerBadInfo},
        {"INFO with a tail", "ID=1\nINFO=1,2,3,4,5,\n", kServerBadInfo},
        {"GETWORK with a letter", "ID=1\nGETWORK=6a\n", kServerBadGetWork},
        {"GETWORK for power 10", "ID=1\nGETWORK=10\n", kServerNoWork},
        {"GETWORK for a huge power", "ID=1\nGETWORK=4294967296\n", kServerNoWork},
        {"unsigned CONFIRM", "ID=1\nCONFIRM=VELTO=1,0,1,0\n", kSignatureMissing},
        {"unsigned RESULT", "ID=1\nRESULT=Velto1 0 done in 5 seconds\n", kSignatureMissing},
        {"RESULT of another search kind", "ID=1\nRESULT=" + SignedResult("Sum 1 done") + "\n",
         kResultNotBookable},
        {"unknown command", "ID=1\nHELLO\n", kServerUnknownCommand},
        {"lower-case command", "ID=1\nend\n", kServerUnknownCommand},
        {"empty line", "ID=1\n\n", kServerUnknownCommand},
        {"line too long", "ID=1\n" + std::string(4096, 'x') + "\n", kServerLineTooLong},
        {"client closes without END", "ID=1\n", kServerTimeout},
    };
    ServerLineHook = SnapshotRecordFiles;
    for (const Case& c : cases) {
        Reset();
        EXPECT_EQ(Converse(c.input).code, c.code) << c.name;
        std::string users, work1, work2;
        ReadWholeFile(kUsersFileName, &users);
        ReadWholeFile("VELTO1", &work1);
        ReadWholeFile("VELTO2", &work2);
        EXPECT_TRUE(users == usersBefore && work1 == work1Before && work2 == work2Before) << c.name;
    }
    ServerLineHook = nullptr;
}

TEST_F(ServerConversationTest, LineEndsAndTheLongestLine) {
    // "\r" is dropped anywhere, NUL ends a line like "\n", and 4095 characters still make a line.
    std::string input = "I\rD=1\r\nUSER=" + std::string(4090, 'u') + "\nMAIL=m";
    input += '\0';
    input += "END";
    input += '\0';
    Exchange e = Converse(input);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.answers, "OK\nOK\nOK\n");
    EXPECT_EQ(std::string(FindUser(1)->name), std::string(127, 'u'));
    EXPECT_STREQ(UsersFileRecord(1).email, "m");
}

TEST_F(ServerConversationTest, PasswordRules) {
    // No stored password: served without a PASS line; the first PASS stores its value.
    EXPECT_EQ(Converse("ID=1\nUSER=a\nEND\n").answers, "OK\nOK\n");
    EXPECT_EQ(Converse("ID=1\nPASS=00000ABC\nEND\n").answers, "OK\nOK\n");
    EXPECT_EQ(UsersFileRecord(1).password, 0xabcu);
    EXPECT_EQ(Converse("ID=1\nUSER=b\n").code, kServerNoPassword);
    // After an accepted PASS a second one with another value is a change of password.
    Exchange change = Converse("ID=2\nPASS=1234abcd\nPASS=00000042\nEND\n");
    EXPECT_EQ(change.code, 0);
    EXPECT_EQ(change.answers, "OK\nOK\nOK\n");
    EXPECT_EQ(UsersFileRecord(2).password, 0x42u);
    EXPECT_EQ(Converse("ID=2\nPASS=1234abcd\n").code, kServerWrongPassword);
    EXPECT_EQ(Converse("ID=2\nPASS=00000042\nEND\n").code, 0);
}

TEST_F(ServerConversationTest, WorkIsHandedOutByPower) {
    Exchange six = Converse("ID=1\nGETWORK=6\nGETWORK=6\nGETWORK=8\nEND\n");
    EXPECT_EQ(six.code, 0);
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = six.answers.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(six.answers.substr(p, q - p));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 14), "VELTO=2,0,1,0 ");
    EXPECT_EQ(lines[2].substr(0, 14), "VELTO=2,1,2,0 ");
    EXPECT_EQ(lines[3].substr(0, 14), "VELTO=1,0,1,0 ");
    EXPECT_EQ(WorkFileRecord(2, 1).state, 1u);
}

TEST_F(ServerConversationTest, ConfirmationsAnswerOkOrRemove) {
    WriteWorkFile(2, {{0, 1}, {0, 2}, {0, 1 | kReservationDone}, {0, 0}});
    LoadServerTables();
    std::string input = "ID=1\n" + SignedConfirm("VELTO=2,0,1,0") + "\n" + SignedConfirm("VELTO=2,1,2,0") +
                        "\n" + SignedConfirm("VELTO=2,2,3,0") + "\n" + SignedConfirm("VELTO=2,3,4,0") +
                        "\nEND\n";
    Exchange e = Converse(input);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.answers, "OK\nOK\nREMOVE=VELTO=2,1,2,0\nREMOVE=VELTO=2,2,3,0\nOK\n");
    EXPECT_EQ(WorkFileRecord(2, 3).state, 1u);

    std::string flipped = SignedConfirm("VELTO=2,0,1,0");
    flipped[9] = '3';
    EXPECT_EQ(Converse("ID=1\n" + flipped + "\n").code, kSignatureBadValue);
}

TEST_F(ServerConversationTest, ResultsAreLoggedAndBooked) {
    WriteWorkFile(2, {{0, 1}, {0, 0}});
    LoadServerTables();
    std::string result = SignedResult("Velto2 0 done in 30 seconds");
    Exchange e = Converse("ID=1\nRESULT=" + result + "\nEND\n");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.answers, "OK\nOK\n");
    EXPECT_EQ(WorkFileRecord(2, 0).state, 1u | kReservationDone);
    EXPECT_EQ(UsersFileRecord(1).totalSeconds, 30u);
    // Any line that reaches the last row is logged, also one that is then refused.
    EXPECT_EQ(Converse("ID=1\nHELLO\n").code, kServerUnknownCommand);
    EXPECT_EQ(folder.Read("USER1.LOG"), "RESULT=" + result + "\r\nHELLO\r\n");
}

// Every line goes to DEBUG.TXT, except the password value, which is masked.
TEST_F(ServerConversationTest, VerboseLinesGoToTheDebugFile) {
    folder.Write("POWERHUNT.INI", "Verbose=1\r\n");
    Converse("ID=1\nPASS=1234abcd\nPASS=0badf00d\nEND\n");
    std::string debug = folder.Read("DEBUG.TXT");
    EXPECT_NE(debug.find("S:ID=1\r\nS:PASS=********\r\nS:PASS=********\r\nS:END"), std::string::npos)
        << debug;
    EXPECT_EQ(debug.find("1234abcd"), std::string::npos);
    EXPECT_EQ(debug.find("0badf00d"), std::string::npos);
}

TEST_F(ServerConversationTest, SilentClientTimesOutFifteenSecondsAfterTheStart) {
    PaneCapture pane;
    int64_t start = SecondsOf(2026, 7, 1);
    SetTestClock(start);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    std::atomic<int> code{1};
    std::thread server([&] { code = ServerConversation(pair[1]); });
    send(pair[0], "ID=1\n", 5, 0);
    char answer[8] = {};
    ASSERT_EQ(recv(pair[0], answer, 3, MSG_WAITALL), 3);
    EXPECT_STREQ(answer, "OK\n");
    SetTestClock(start + 14);
    SleepMilliseconds(300);
    EXPECT_EQ(code.load(), 1);
    SetTestClock(start + 15);
    for (int i = 0; i < 100 && code.load() == 1; ++i) SleepMilliseconds(10);
    EXPECT_EQ(code.load(), kServerTimeout);
    server.join();
    EXPECT_TRUE(pane.Contains("Server: Timeout on client"));
    close(pair[0]);
    close(pair[1]);
}

// A peer that kept sending lines never let a receive block, so the limit was never looked at: one
// was served for 40 s while the next client waited. Here every line moves the clock a second on.
int64_t talkativeStart = 0;
int talkativeLines = 0;
void OneSecondPerLine(const char*) { SetTestClock(talkativeStart + ++talkativeLines); }

TEST_F(ServerConversationTest, TalkativePeerIsCutOffFifteenSecondsAfterTheStart) {
    PaneCapture pane;
    talkativeStart = SecondsOf(2026, 7, 1);
    talkativeLines = 0;
    SetTestClock(talkativeStart);
    std::string input = "ID=1\n";
    for (int i = 0; i < 40; ++i) input += "USER=a\n";
    ServerLineHook = OneSecondPerLine;
    Exchange e = Converse(input);
    ServerLineHook = nullptr;
    EXPECT_EQ(e.code, kServerTimeout);
    EXPECT_EQ(talkativeLines, 15);
    EXPECT_TRUE(pane.Contains("Server: Timeout on client"));
}

// Each ID=0 made a 512-byte user for ever, thousands a second from one peer.
TEST_F(ServerConversationTest, NewUsersFromOneAddressAreBoundedPerMinute) {
    int64_t now = SecondsOf(2026, 7, 1) / 60 * 60;
    SetTestClock(now);
    for (int i = 0; i < kNewUsersPerAddressPerMinute; ++i) {
        std::string number = std::to_string(3 + i);
        Exchange e = Converse("ID=0\nID=" + number + "\nEND\n");
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.answers, "ID=" + number + "\nOK\n");
    }
    size_t users = folder.Read(kUsersFileName).size();
    Exchange refused = Converse("ID=0\nEND\n");
    EXPECT_EQ(refused.code, kServerBadId);
    EXPECT_EQ(folder.Read(kUsersFileName).size(), users);
    // Known users are still served, and a new minute allows new users again.
    EXPECT_EQ(Converse("ID=1\nEND\n").code, 0);
    SetTestClock(now + 60);
    EXPECT_EQ(Converse("ID=0\nEND\n").answers.substr(0, 3), "ID=");
}

// A client that gave up while queued has closed its socket: its ID=0 left a user without a password
// that any PASS could then claim.
TEST_F(ServerConversationTest, NoUserIsMadeForAPeerThatHasLeft) {
    size_t users = folder.Read(kUsersFileName).size();
    Exchange e = Converse("ID=0\n");
    EXPECT_EQ(e.code, kServerTimeout);
    EXPECT_EQ(e.answers, "");
    EXPECT_EQ(folder.Read(kUsersFileName).size(), users);
}

}  // namespace
