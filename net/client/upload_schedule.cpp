// The upload schedule: PackedTime, the last connection, UploadCheck and the poller thread.
#include "net/client/upload_schedule.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "core/hooks.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "net/client/connection.h"
#include "platform/clock.h"
#include "platform/shutdown.h"

std::atomic<uint32_t> LastConnection{0};
std::atomic<int32_t> UploadRequest{0};

namespace {

constexpr int kPollTickMilliseconds = 100;
constexpr int kTicksPerSecond = 10;
constexpr int kSecondsPerRound = 60;
constexpr int kLowQueueLines = 2;

std::mutex pollerStartLock;  // makes the test-and-start of StartUploadPoller one step

}  // namespace

uint32_t PackedTimeAt(int64_t unixSeconds) {
    time_t seconds = static_cast<time_t>(unixSeconds);
    tm utc{};
    gmtime_r(&seconds, &utc);
    uint32_t year = static_cast<uint32_t>(utc.tm_year + 1900 - 2000) & 0x3F;
    return year << 26 | static_cast<uint32_t>(utc.tm_sec & 0x3F) << 20 |
           static_cast<uint32_t>(utc.tm_min) << 14 | static_cast<uint32_t>(utc.tm_hour) << 9 |
           static_cast<uint32_t>(utc.tm_mon + 1) << 5 | static_cast<uint32_t>(utc.tm_mday);
}

uint32_t PackedTime() { return PackedTimeAt(NowSeconds()); }

void LoadLastConnection() {
    std::string text = GetSettingText("LastConnection");
    uint32_t value = 0;
    for (size_t i = 0; i < text.size() && i < 8; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + static_cast<uint32_t>(c - 'A' + 10);
    }
    LastConnection.store(value);
}

void SaveLastConnection() {
    uint32_t now = PackedTime();
    LastConnection.store(now);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", now);
    SetSetting("LastConnection", text);
}

void ClientUploadCheck() {
    if (GetSettingInt("WorkPower") < 0) return;
    if (GetQueueCount() <= kLowQueueLines) UploadRequest.store(1);
    if (PackedDay(PackedTime()) != PackedDay(LastConnection.load())) UploadRequest.store(1);
}

void UploadPoller() {
    PollRunning.store(1);
    ClientUploadCheck();
    for (;;) {
        for (int second = 0; second < kSecondsPerRound; ++second) {
            for (int tick = 0; tick < kTicksPerSecond; ++tick) {
                SleepMilliseconds(kPollTickMilliseconds);
                // A result other than 0 leaves the request set, so the next tick tries again.
                if (UploadRequest.load() != 0 && ConnectAndUpload() == 0) {
                    SaveLastConnection();
                    UploadRequest.store(0);
                    ClientUploadCheck();
                }
                if (ShuttingDown.load() != 0) {
                    PollRunning.store(0);
                    return;
                }
            }
        }
        if (UploadRequest.load() == 0) ClientUploadCheck();
    }
}

void StartUploadPoller() {
    std::lock_guard<std::mutex> guard(pollerStartLock);
    if (PollRunning.load() != 0) return;
    // Set here as well as in the thread, so that a second call never starts a second poller. The
    // thread owns its handle: it is detached and ends by itself at shutdown.
    PollRunning.store(1);
    std::thread(UploadPoller).detach();
}

bool JoinUploadPoller(int timeoutMilliseconds) {
    int64_t deadline = SteadyMilliseconds() + timeoutMilliseconds;
    while (PollRunning.load() != 0) {
        if (SteadyMilliseconds() >= deadline) return false;
        SleepMilliseconds(10);
    }
    return true;
}

void StartNetworkClient() {
    UploadCheckHook = ClientUploadCheck;
    LoadLastConnection();
    if (GetSettingInt("WorkPower") >= 0 && GetSettingInt("DIALUP") != 0) StartUploadPoller();
}
