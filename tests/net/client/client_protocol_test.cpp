// The client's conversation against a scripted server on 127.0.0.1: the order of lines, every refusal
// and its code, damaged or hostile answers, the 15-second limit, and what survives a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/password.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "net/client/client_protocol.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "tests/net/client/client_fixture.h"

namespace {

std::string PassLine(const std::string& password) {
    char text[32];
    std::snprintf(text, sizeof text, "PASS=%08x", PasswordCheckValue(password));
    return text;
}

const char* kResultLine = "(6,2,2) 100 done in 5 seconds S3:0123ABCD Joe";

}  // namespace

TEST_F(ClientTest, FirstConversationTakesNewUserIdUploadsFillsQueueAndConfirms) {
    WriteSettings("UserID=0\r\nVerbose=1\r\n");
    StorePassword("secret");
    WriteQueue(VeltoLines(100, 15));
    WriteOutbox({kResultLine});
    FakeWorkServer model;
    ScriptServer server(std::ref(model));

    EXPECT_EQ(Converse(server), 0);

    std::vector<std::string> expected = {"ID=0",
                                         "ID=77",
                                         PassLine("secret"),
                                         "INFO=0,7,1800,1,4",
                                         "USER=Joe",
                                         "MAIL=joe@example.org",
                                         "TEAM=Team",
                                         std::string("RESULT=") + kResultLine,
                                         "GETWORK=6"};
    std::vector<std::string> queue = VeltoLines(100, 15);
    queue.push_back("VELTO=20,5000,5001,0");
    for (const std::string& line : queue)
        expected.push_back(Signed("CONFIRM=" + line).substr(0, 8 + line.size() + 12));
    expected.push_back("END");
    EXPECT_EQ(server.Received(), expected);
    EXPECT_EQ(GetSettingInt("UserID"), 77);
    EXPECT_TRUE(OutboxLines().empty());
    EXPECT_EQ(QueueLines(), queue);
    // Answers are logged, the client's own lines (and so its password value) are not.
    std::string debug = folder.Read("DEBUG.TXT");
    EXPECT_NE(debug.find("C:ID=77\r\n"), std::string::npos);
    EXPECT_NE(debug.find("C:VELTO=20,5000,5001,0 S3:"), std::string::npos);
    EXPECT_EQ(debug.find("PASS="), std::string::npos);
}

TEST_F(ClientTest, ConfirmLinesCarryAValidSignature) {
    WriteSettings();
    WriteQueue(VeltoLines(1, 16));
    FakeWorkServer model;
    ScriptServer server(std::ref(model));
    EXPECT_EQ(Converse(server), 0);
    int confirms = 0;
    for (const std::string& line : server.Received()) {
        if (line.rfind("CONFIRM=", 0) != 0) continue;
        ++confirms;
        EXPECT_EQ(CheckSignature(line.c_str()), 0) << line;
    }
    EXPECT_EQ(confirms, 16);
}

TEST_F(ClientTest, PasswordNoticeSendsOldThenCurrentPasswordAndNoResultLine) {
    WriteSettings();
    StorePassword("new-one");
    WriteOutbox({std::string("PASSWORD=") + ProtectPassword("old-one")});
    WriteQueue(VeltoLines(1, 16));
    FakeWorkServer model;
    ScriptServer server(std::ref(model));

    EXPECT_EQ(Converse(server), 0);

    std::vector<std::string> received = server.Received();
    ASSERT_GE(received.size(), 5u);
    EXPECT_EQ(received[1], PassLine("old-one"));
    EXPECT_EQ(received[2], PassLine("new-one"));
    EXPECT_EQ(received[3], "INFO=0,7,1800,1,4");
    for (const std::string& line : received) EXPECT_NE(line.rfind("RESULT=", 0), 0u) << line;
    EXPECT_TRUE(OutboxLines().empty());
}

TEST_F(ClientTest, FullQueueAsksForWorkOnlyAfterAWithdrawal) {
    WriteSettings();
    std::vector<std::string> queue = VeltoLines(1, 16);
    WriteQueue(queue);
    FakeWorkServer model;
    model.removeAt = {2};
    ScriptServer server(std::ref(model));

    EXPECT_EQ(Converse(server), 0);

    std::vector<std::string> received = server.Received();
    std::vector<std::string> kinds;
    for (const std::string& line : received) kinds.push_back(line.substr(0, line.find_first_of("=")));
    // Identification and details, three CONFIRMs (the third withdrawn), one GETWORK, then the walk
    // goes on from the line that moved into the withdrawn one's place.
    ASSERT_GE(kinds.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin() + 6, kinds.begin() + 10),
              (std::vector<std::string>{"CONFIRM", "CONFIRM", "CONFIRM", "GETWORK"}));
    EXPECT_EQ(received[10].substr(0, 8 + queue[3].size()), "CONFIRM=" + queue[3]);
    EXPECT_EQ(received.back(), "END");
    queue.erase(queue.begin() + 2);
    queue.push_back("VELTO=20,5000,5001,0");
    EXPECT_EQ(QueueLines(), queue);
}

// Regression: a REMOVE answer removed whatever line stood at the confirmed index, so a line that the
// compute thread finished meanwhile made the next, unconfirmed item disappear. The confirmed line is
// removed where it has moved to, or not at all when it is gone, and the walk goes on from there.
TEST_F(ClientTest, WithdrawalRemovesOnlyTheConfirmedLine) {
    struct Case {
        int withdrawn;  // the CONFIRM (from 0) answered with REMOVE
        int finished;   // the line the compute thread removes just before that answer
        int received;   // index in the received lines where the walk resumes after the top-ups
        int resumesAt;  // the original queue line confirmed there
    };
    const Case cases[] = {{0, 0, 8, 1}, {3, 0, 12, 4}};
    WriteSettings();
    for (const Case& c : cases) {
        std::vector<std::string> queue = VeltoLines(1, 16);
        WriteQueue(queue);
        ResetTextFileCacheForTesting();  // the queue is read afresh from the file
        FakeWorkServer model;
        model.removeAt = {c.withdrawn};
        ScriptServer server([&model, &c](const std::string& line, int index) {
            if (line.rfind("CONFIRM=", 0) == 0 && model.confirms == c.withdrawn) RemoveWorkItem(c.finished);
            return model(line, index);
        });

        EXPECT_EQ(Converse(server), 0);

        std::vector<std::string> expected = queue;
        expected.erase(expected.begin() + c.withdrawn);
        if (c.finished != c.withdrawn) expected.erase(expected.begin() + c.finished);
        for (int start = 5000; expected.size() < 16; ++start)
            expected.push_back("VELTO=20," + std::to_string(start) + "," + std::to_string(start + 1) + ",0");
        EXPECT_EQ(QueueLines(), expected) << c.withdrawn;
        std::vector<std::string> received = server.Received();
        ASSERT_GT(received.size(), static_cast<size_t>(c.received)) << c.withdrawn;
        EXPECT_EQ(received[static_cast<size_t>(c.received)].substr(0, 8 + queue[c.resumesAt].size()),
                  "CONFIRM=" + queue[c.resumesAt])
            << c.withdrawn;
    }
}

// "MaxExponents" below 16: the queue is topped up only to its limit, so the server does not reserve
// units that the client would drop.
TEST_F(ClientTest, QueueThatTakesNoMoreWorkEndsTheTopUp) {
    WriteSettings("MaxExponents=10\r\n");
    WriteQueue(VeltoLines(1, 9));
    FakeWorkServer model;
    ScriptServer server(std::ref(model));

    EXPECT_EQ(Converse(server), 0);

    std::vector<std::string> received = server.Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const std::string& line) { return line.rfind("GETWORK=", 0) == 0; }),
              1);
    EXPECT_EQ(received.back(), "END");
    EXPECT_EQ(QueueLines().size(), 10u);
    EXPECT_EQ(pane.Count("Range truncated."), 0);
}

// A password that cannot be opened (its key is gone) counts as none; the message says so once for
// each stored value, not at every conversation.
TEST_F(ClientTest, UnreadablePasswordIsReportedOncePerStoredValue) {
    const char* setting = "The stored password cannot be read";
    const char* notice = "The old password of a password change in LOG.TXT cannot be read";
    WriteSettings("Password=PH1:AAAAnotsealedwiththiskeyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
    WriteQueue(VeltoLines(1, 16));
    FakeWorkServer model;
    ScriptServer server(std::ref(model));
    EXPECT_EQ(Converse(server), 0);
    EXPECT_EQ(Converse(server), 0);
    EXPECT_EQ(pane.Count(setting), 1);
    EXPECT_EQ(server.Received()[1], PassLine(""));

    WriteOutbox({"PASSWORD=PH1:BBBBalsonotsealedwiththiskeyBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"});
    ResetTextFileCacheForTesting();
    EXPECT_EQ(Converse(server), 0);
    EXPECT_EQ(pane.Count(notice), 1);
    EXPECT_EQ(pane.Count(setting), 2);   // another cause came between: the setting's is shown again
    EXPECT_TRUE(OutboxLines().empty());  // the server took the empty password's value
}

// Each refusal ends the conversation with the step's code; what was done before stays done, the
// result line that was not accepted stays in the outbox and no queue line changes.
TEST_F(ClientTest, RefusalAtEachStepEndsWithItsCode) {
    struct Case {
        int okBefore;  // answers "OK" before the refusal
        int code;
        const char* message;
    };
    const Case cases[] = {
        {0, kIdentificationRefused,
         "Wrong identification, please send an email to results@powerhunt.example.org"},
        {1, kPasswordRefused, "Wrong password: unauthorized access"},
        {2, kInfoRefused, "Bad informations"},
        {3, kUserRefused, nullptr},
        {4, kMailRefused, nullptr},
        {5, kTeamRefused, nullptr},
        {6, kResultRefused, "Please contact results@powerhunt.example.org"},
        {7, kNoWorkLine, nullptr},  // the GETWORK: the server's "no work left"
    };
    WriteSettings();
    WriteQueue(VeltoLines(1, 3));
    WriteOutbox({kResultLine});
    for (const Case& c : cases) {
        std::vector<std::string> answers(static_cast<size_t>(c.okBefore), "OK\n");
        answers.push_back("Err=-985\n");
        ScriptServer server(answers);
        pane.Clear();
        EXPECT_EQ(Converse(server), c.code) << c.okBefore;
        if (c.message) {
            EXPECT_TRUE(pane.Contains(c.message)) << pane.Text();
        }
        if (c.code == kResultRefused) {
            EXPECT_TRUE(pane.Contains("Cannot send line to the server"));
        }
        EXPECT_EQ(QueueLines(), VeltoLines(1, 3));
        // Only the GETWORK case saw its RESULT accepted (its seventh "OK").
        if (c.code == kNoWorkLine) {
            EXPECT_TRUE(OutboxLines().empty());
        } else
            EXPECT_EQ(OutboxLines(), std::vector<std::string>{kResultLine});
    }
}

TEST_F(ClientTest, ConfirmAnsweredWithAnythingElseEndsWith975) {
    WriteSettings();
    WriteQueue(VeltoLines(1, 16));
    std::vector<std::string> answers(6, "OK\n");
    answers.push_back("Err=-988\n");
    ScriptServer server(answers);
    EXPECT_EQ(Converse(server), kConfirmRefused);
    EXPECT_EQ(QueueLines(), VeltoLines(1, 16));
}

TEST_F(ClientTest, WorkLineWithBadSignatureIsRefusedAndNotQueued) {
    std::string good = Signed("VELTO=20,700,701,0");
    good.pop_back();  // without "\n"
    std::string flipped = good;
    flipped[9] = '8';  // "VELTO=20,800,..." under the old CRC
    std::string version = good;
    version[version.find(" S3:") + 2] = '4';
    struct Case {
        std::string answer;
        int code;
    };
    const Case cases[] = {{flipped, kSignatureBadValue},
                          {version, kSignatureBadVersion},
                          {"VELTO=20,700,701,0", kSignatureMissing},
                          {good.substr(0, good.size() - 1) + "G", kSignatureBadValue}};
    WriteSettings();
    WriteQueue(VeltoLines(1, 3));
    for (const Case& c : cases) {
        std::vector<std::string> answers(6, "OK\n");
        answers.push_back(c.answer + "\n");
        ScriptServer server(answers);
        EXPECT_EQ(Converse(server), c.code) << c.answer;
        EXPECT_EQ(QueueLines(), VeltoLines(1, 3));
    }
}

TEST_F(ClientTest, ServerClosingAtEveryStepLosesNothing) {
    WriteSettings();
    WriteQueue(VeltoLines(1, 16));
    WriteOutbox({kResultLine});
    // 0 … 5: before each OK up to TEAM; 6: after the RESULT was sent, before its answer.
    for (int okBefore = 0; okBefore <= 6; ++okBefore) {
        std::vector<std::string> answers(static_cast<size_t>(okBefore), "OK\n");
        answers.push_back("");  // the last entry closes the connection after sending nothing
        ScriptServer server(answers);
        EXPECT_EQ(Converse(server), kServerClosed) << okBefore;
        EXPECT_EQ(OutboxLines(), std::vector<std::string>{kResultLine});
        EXPECT_EQ(QueueLines(), VeltoLines(1, 16));
    }
}

TEST_F(ClientTest, AnswersSplitByteByByteOrSeveralInOneReceive) {
    WriteSettings("UserID=0\r\n");
    WriteQueue(VeltoLines(1, 16));
    FakeWorkServer model;
    ScriptServer split([&model](const std::string& line, int index) {
        ServerReply reply = model(line, index);
        reply.byteByByte = true;
        reply.text.insert(0, "\r");  // a carriage return anywhere is dropped
        return reply;
    });
    EXPECT_EQ(Converse(split), 0);
    EXPECT_EQ(GetSettingInt("UserID"), 77);
    EXPECT_EQ(split.Received().back(), "END");

    // Every answer up to the TEAM line at once, each ended by "\n" or by a NUL byte.
    ScriptServer burst(std::vector<std::string>{std::string("OK\nOK\0OK\r\nOK\nOK\nOK\n", 19), "", "", "", "",
                                                "", "Err=-1\n"});
    EXPECT_EQ(Converse(burst), kConfirmRefused);  // the first CONFIRM is the first line answered alone
    std::vector<std::string> received = burst.Received();
    ASSERT_EQ(received.size(), 7u);
    EXPECT_EQ(received[5], "TEAM=Team");
    EXPECT_EQ(received[6].rfind("CONFIRM=VELTO=20,1,2,0 S3:", 0), 0u);
}

TEST_F(ClientTest, HostileAnswersEndTheConversationWithTheirCode) {
    struct Case {
        std::string answer;
        int code;
    };
    std::string junk;
    for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
    junk.erase(std::remove(junk.begin(), junk.end(), '\n'), junk.end());
    const Case cases[] = {
        {junk + "\n", kIdentificationRefused},
        {std::string(4095, 'A') + "\n", kIdentificationRefused},  // the longest line still read
        {std::string(4096, 'A') + "\n", kAnswerTooLong},
        {std::string(10 * 1024 * 1024, 'A'), kAnswerTooLong},
    };
    WriteSettings();
    WriteQueue(VeltoLines(1, 2));
    WriteOutbox({kResultLine});
    for (const Case& c : cases) {
        ScriptServer server([&c](const std::string&, int) { return ServerReply{c.answer, false, false}; });
        pane.Clear();
        EXPECT_EQ(Converse(server), c.code) << c.answer.size();
        EXPECT_EQ(pane.Contains("Server: Input line too long"), c.code == kAnswerTooLong);
    }
    EXPECT_EQ(OutboxLines(), std::vector<std::string>{kResultLine});
    EXPECT_EQ(QueueLines(), VeltoLines(1, 2));
    EXPECT_EQ(GetSettingInt("UserID"), 12);
}

// The limit counts from the start of the conversation: here the last answer came 5 seconds before
// the timeout, so a limit counted per line would not have ended it.
TEST_F(ClientTest, SilentServerEndsFifteenSecondsAfterTheStart) {
    WriteSettings();
    const int64_t start = 1700000000;
    SetTestClock(start);
    ScriptServer server([start](const std::string& line, int) {
        ServerReply reply;
        if (line.rfind("ID=", 0) == 0) {
            SetTestClock(start + 10);
            reply.text = "OK\n";
        }
        return reply;  // the PASS line gets no answer
    });
    std::atomic<int> code{1};
    std::thread client([&] { code = Converse(server); });
    ASSERT_TRUE(server.WaitForLines(2, 5000));
    SetTestClock(start + 14);
    SleepMilliseconds(300);
    EXPECT_EQ(code.load(), 1);  // still waiting
    SetTestClock(start + 15);
    client.join();
    EXPECT_EQ(code.load(), kConversationTimeout);
    EXPECT_TRUE(pane.Contains("Server: Timeout on client"));
}

TEST_F(ClientTest, ShutdownWhileWaitingEndsWithZero) {
    WriteSettings();
    ScriptServer server([](const std::string&, int) { return ServerReply{}; });
    std::atomic<int> code{1};
    std::thread client([&] { code = Converse(server); });
    ASSERT_TRUE(server.WaitForLines(1, 5000));
    ShuttingDown.store(1);
    client.join();
    EXPECT_EQ(code.load(), 0);
}

TEST(ClientProtocol, PasswordValueAndMaskedLog) {
    EXPECT_EQ(PasswordCheckValue(""), 0u);  // CRC with start 0 and no final inversion
    EXPECT_EQ(PasswordCheckValue("secret"), LineCrc("secret", 6));
    EXPECT_EQ(MaskProtocolLine("PASS=1234abcd"), "PASS=********");
    EXPECT_EQ(MaskProtocolLine("OK"), "OK");
}
