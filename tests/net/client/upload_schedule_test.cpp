// The upload schedule: packed time stamps, the last connection, when a connection is requested, the
// poller thread end to end against a server on 127.0.0.1, and the Huntlink command.
#include <gtest/gtest.h>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "net/client/huntlink.h"
#include "net/client/upload_schedule.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "tests/net/client/client_fixture.h"

namespace {

constexpr int64_t kMarch5 = 1709647629;  // 2024-03-05 14:07:09 UTC

std::string PollerSettings(uint16_t port, int workPower) {
    return "ServerName=127.0.0.1\r\nServerPort=" + std::to_string(port) +
           "\r\nWorkPower=" + std::to_string(workPower) + "\r\n";
}

}  // namespace

TEST(UploadSchedule, PackedTimeFields) {
    uint32_t packed = PackedTimeAt(kMarch5);
    EXPECT_EQ(packed >> 26, 24u);
    EXPECT_EQ(packed >> 20 & 0x3F, 9u);
    EXPECT_EQ(packed >> 14 & 0x3F, 7u);
    EXPECT_EQ(packed >> 9 & 0x1F, 14u);
    EXPECT_EQ(packed >> 5 & 0xF, 3u);
    EXPECT_EQ(PackedDay(packed), 5u);
    EXPECT_EQ(PackedTimeAt(4102444800) >> 26, 36u);  // 2100 wraps modulo 64
}

TEST_F(ClientTest, LastConnectionIsReadAsHexAndStoredAsPackedTime) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {{"0a1b2c3d", 0x0A1B2C3D}, {"ZZ12", 0x12}, {"123456789", 0x12345678}, {"", 0}};
    WriteSettings();
    for (const Case& c : cases) {
        SetSetting("LastConnection", c.text);
        LoadLastConnection();
        EXPECT_EQ(LastConnection.load(), c.value) << c.text;
    }
    SetTestClock(kMarch5);
    SaveLastConnection();
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", PackedTimeAt(kMarch5));
    EXPECT_EQ(GetSettingText("LastConnection"), expected);
    EXPECT_EQ(LastConnection.load(), PackedTimeAt(kMarch5));
}

TEST_F(ClientTest, ConnectionIsRequestedOnANewDayOrALowQueueOnlyInNetworkMode) {
    struct Case {
        int workPower;
        int queueLines;
        bool sameDay;
        bool requested;
    };
    const Case cases[] = {
        {-1, 0, false, false},  // network mode off: never
        {6, 20, false, true},   // a new day connects even with a full queue
        {6, 3, true, false},   {6, 2, true, true}, {0, 0, true, true},
    };
    SetTestClock(kMarch5);
    WriteSettings();
    for (const Case& c : cases) {
        SetSettingInt("WorkPower", c.workPower);
        while (GetQueueCount() > 0) RemoveWorkItem(0);
        for (const std::string& line : VeltoLines(1, c.queueLines)) QueueWorkLine(line.c_str());
        LastConnection.store(PackedTimeAt(c.sameDay ? kMarch5 - 3600 : kMarch5 - 86400));
        UploadRequest.store(0);
        ClientUploadCheck();
        EXPECT_EQ(UploadRequest.load() != 0, c.requested) << c.workPower << " " << c.queueLines;
    }
}

TEST_F(ClientTest, PollerNeverConnectsWithNetworkModeOff) {
    ScriptServer server(std::vector<std::string>{"OK\n"});
    WriteSettings(PollerSettings(server.Port(), -1));
    StartUploadPoller();
    SleepMilliseconds(500);
    ShuttingDown.store(1);
    EXPECT_TRUE(JoinUploadPoller(5000));
    EXPECT_EQ(PollRunning.load(), 0);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ClientTest, PollerConnectsOnceWhenRequestedAndStampsTheConnection) {
    FakeWorkServer model;
    ScriptServer server(std::ref(model));
    WriteSettings(PollerSettings(server.Port(), 6));
    WriteQueue(VeltoLines(1, 16));
    SetTestClock(kMarch5);
    StartUploadPoller();
    StartUploadPoller();                         // a second call starts no second poller
    ASSERT_TRUE(server.WaitForLines(23, 5000));  // ID … TEAM, 16 CONFIRMs, END
    SleepMilliseconds(400);                      // same day, full queue: no second connection
    ShuttingDown.store(1);
    EXPECT_TRUE(JoinUploadPoller(5000));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Received().back(), "END");
    EXPECT_EQ(LastConnection.load(), PackedTimeAt(kMarch5));
    EXPECT_EQ(UploadRequest.load(), 0);
}

// A proxy that refuses the tunnel, or a server without work for a client whose queue stays low, is
// asked again after 1 s, 2 s, 4 s … instead of at every 100 ms tick.
TEST_F(ClientTest, FailedAttemptsAreRetriedAfterAGrowingDelay) {
    for (bool viaProxy : {true, false}) {
        ResetTextFileCacheForTesting();
        ScriptServer server([](const std::string& line, int) {
            return ServerReply{line.rfind("GETWORK=", 0) == 0 ? "Err=-985\n" : "OK\n", false, false};
        });
        if (viaProxy) server.ActAsProxy("HTTP/1.0 403 Forbidden\r\n\r\n", true);
        std::string settings = PollerSettings(server.Port(), 6);
        if (viaProxy)
            settings += "ProxyName=127.0.0.1\r\nProxyPort=" + std::to_string(server.Port()) + "\r\n";
        WriteSettings(settings);
        ShuttingDown.store(0);
        StartUploadPoller();
        SleepMilliseconds(1600);
        ShuttingDown.store(1);
        EXPECT_TRUE(JoinUploadPoller(5000));
        EXPECT_GE(server.Connections(), 1) << viaProxy;
        EXPECT_LE(server.Connections(), 2) << viaProxy;  // at every tick it would be about 15
    }
    EXPECT_EQ(RetryDelayMilliseconds(1), 1000);
    EXPECT_EQ(RetryDelayMilliseconds(3), 4000);
    EXPECT_EQ(RetryDelayMilliseconds(10), 300000);
    EXPECT_EQ(RetryDelayMilliseconds(1000), 300000);
}

TEST_F(ClientTest, StartNetworkClientStartsThePollerOnlyInNetworkMode) {
    WriteSettings("DIALUP=0\r\n");
    StartNetworkClient();
    EXPECT_EQ(PollRunning.load(), 0);
    SetSettingInt("DIALUP", 2);
    SetSettingInt("WorkPower", -1);
    StartNetworkClient();
    EXPECT_EQ(PollRunning.load(), 0);
    SetSettingInt("WorkPower", 0);
    StartNetworkClient();
    EXPECT_EQ(PollRunning.load(), 1);
    ShuttingDown.store(1);
    EXPECT_TRUE(JoinUploadPoller(5000));
}

TEST_F(ClientTest, HuntlinkChecksItsFieldAndStartsThePoller) {
    WriteSettings("DIALUP=0\r\nWorkPower=-1\r\nServerName=\r\n");
    EXPECT_EQ(HuntlinkOpeningPower(), 0);
    std::string message;
    EXPECT_FALSE(EnterHuntlink("8", &message));
    EXPECT_EQ(message, kHuntlinkNeedsConnection);
    SetSettingInt("DIALUP", 2);
    for (const char* bad : {"", "-1", "x", "8x", "99999999999"}) {
        EXPECT_FALSE(EnterHuntlink(bad, &message)) << bad;
        EXPECT_EQ(message, kHuntlinkBadPower);
    }
    EXPECT_EQ(GetSettingInt("WorkPower"), -1);
    EXPECT_EQ(PollRunning.load(), 0);
    EXPECT_TRUE(EnterHuntlink(" 8 ", &message));
    EXPECT_EQ(GetSettingInt("WorkPower"), 8);
    EXPECT_EQ(HuntlinkOpeningPower(), 8);
    EXPECT_EQ(PollRunning.load(), 1);
    ShuttingDown.store(1);
    EXPECT_TRUE(JoinUploadPoller(5000));
}
