// What the client does when the queue, a shutdown or the server says no: work never asked for beyond
// what the queue can take, work handed out during a shutdown kept, own items withdrawn with a word, and
// a result line refused as damaged set aside so that the rest goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/outbox.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "net/client/client_protocol.h"
#include "net/client/upload_schedule.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "tests/net/client/client_fixture.h"

namespace {

int CountStarting(const std::vector<std::string>& lines, const char* prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

const char* kDamaged = "(6,2,2) 100 done in 5 seconds S3:0123ABCD Joe";
const char* kGood = "(6,2,2) 101 done in 5 seconds S3:0123ABCE Joe";

}  // namespace

// With "MaxExponents" at 2 or less a queue at its limit asked for a connection after every
// conversation, and each one reserved a unit that was then refused ("Range truncated").
TEST_F(ClientTest, QueueAtMaxExponentsAsksForNoWorkAndNoConnection) {
    struct Case {
        int maxExponents;
        int queueLines;
        int getWorks;  // GETWORK lines in one conversation
        bool lowQueueRequest;
    };
    const Case cases[] = {{2, 2, 0, false}, {2, 1, 1, true}, {1, 1, 0, false}, {0, 0, 0, false}, {3, 2, 1, true}};
    SetTestClock(1767225600);  // 2026-01-01
    for (const Case& c : cases) {
        ResetTextFileCacheForTesting();  // the files below are read afresh
        WriteSettings("MaxExponents=" + std::to_string(c.maxExponents) + "\r\n");
        WriteQueue(VeltoLines(1, c.queueLines));
        FakeWorkServer model;
        ScriptServer server(std::ref(model));
        EXPECT_EQ(Converse(server), 0) << c.maxExponents << " " << c.queueLines;
        EXPECT_EQ(CountStarting(server.Received(), "GETWORK="), c.getWorks) << c.maxExponents << " " << c.queueLines;
        EXPECT_EQ(pane.Count("Range truncated."), 0);
        // Queue as it was before the conversation, same day: only the low queue can ask.
        while (GetQueueCount() > c.queueLines) RemoveWorkItem(GetQueueCount() - 1);
        LastConnection.store(PackedTime());
        UploadRequest.store(0);
        ClientUploadCheck();
        EXPECT_EQ(UploadRequest.load() != 0, c.lowQueueRequest) << c.maxExponents << " " << c.queueLines;
    }
}

// A shutdown while the answer to GETWORK was on its way dropped the unit, reserved for a month.
TEST_F(ClientTest, WorkHandedOutDuringAShutdownIsQueuedAndTheConversationEnds) {
    WriteSettings();
    WriteQueue(VeltoLines(1, 15));
    FakeWorkServer model;
    ScriptServer server([&model](const std::string& line, int index) {
        if (line.rfind("GETWORK=", 0) == 0) {
            ShuttingDown.store(1);
            SleepMilliseconds(200);  // the client sees the shutdown before the answer comes
        }
        return model(line, index);
    });
    EXPECT_EQ(Converse(server), 0);
    ShuttingDown.store(0);
    std::vector<std::string> queue = VeltoLines(1, 15);
    queue.push_back("VELTO=20,5000,5001,0");
    EXPECT_EQ(QueueLines(), queue);
    std::vector<std::string> received = server.Received();
    EXPECT_EQ(CountStarting(received, "GETWORK="), 1);
    EXPECT_EQ(CountStarting(received, "CONFIRM="), 0);
    EXPECT_EQ(received.back(), "END");
}

// In network mode the server withdraws every item that is not one of its units; a user's own item
// disappeared without a word.
TEST_F(ClientTest, WithdrawnOwnItemIsNamedInTheResults) {
    WriteSettings();
    std::vector<std::string> queue = VeltoLines(1, 16);
    queue[0] = "SUM=5,2,150,1,4,0,2,0";
    WriteQueue(queue);
    FakeWorkServer model;
    model.removeAt = {0};
    ScriptServer server(std::ref(model));
    EXPECT_EQ(Converse(server), 0);
    EXPECT_TRUE(pane.Contains("Removed from the queue: SUM=5,2,150,1,4,0,2,0"));
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("Removed from the queue: SUM=5,2,150,1,4,0,2,0"), std::string::npos);
}

// One line the server refused as damaged stopped every upload and every fetch of work for good.
TEST_F(ClientTest, ResultRefusedAsDamagedMovesToTheRefusedFileAndTheRestGoesOn) {
    for (int code : {kSignatureBadValue, kSignatureBadVersion, kSignatureMissing}) {
        ResetTextFileCacheForTesting();
        WriteSettings();
        WriteQueue(VeltoLines(1, 16));
        WriteOutbox({kDamaged, kGood});
        folder.Write(kRefusedFileName, "");
        UploadRequest.store(0);
        std::string refusal = "Err=" + std::to_string(code) + "\n";
        ScriptServer first([&](const std::string& line, int) {
            ServerReply reply;
            reply.text = line.rfind("RESULT=", 0) == 0 ? refusal : "OK\n";
            reply.close = line.rfind("RESULT=", 0) == 0;
            return reply;
        });
        EXPECT_EQ(Converse(first), kResultRefused) << code;
        EXPECT_EQ(folder.Read(kRefusedFileName), std::string(kDamaged) + "\r\n") << code;
        EXPECT_EQ(OutboxLines(), std::vector<std::string>{kGood}) << code;
        EXPECT_NE(UploadRequest.load(), 0) << code;
        EXPECT_TRUE(pane.Contains("moved to REFUSED.TXT")) << code;

        FakeWorkServer model;
        ScriptServer second(std::ref(model));
        EXPECT_EQ(Converse(second), 0) << code;
        EXPECT_TRUE(OutboxLines().empty()) << code;
    }
}

// Any other refusal (the server could not book it now) keeps the line for the next conversation.
TEST_F(ClientTest, ResultRefusedForAnotherReasonStaysInTheOutbox) {
    WriteSettings();
    WriteOutbox({kDamaged});
    ScriptServer server([](const std::string& line, int) {
        ServerReply reply;
        reply.text = line.rfind("RESULT=", 0) == 0 ? "Err=-988\n" : "OK\n";
        return reply;
    });
    EXPECT_EQ(Converse(server), kResultRefused);
    EXPECT_EQ(OutboxLines(), std::vector<std::string>{kDamaged});
    EXPECT_FALSE(folder.Exists(kRefusedFileName));
}
