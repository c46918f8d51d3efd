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
#include "net/client/socket_io.h"
#include "platform/clock.h"
#include "platform/shutdown.h"

std::atomic<uint32_t> LastConnection{0};
std::atomic<int32_t> UploadRequest{0};

namespace {

constexpr int kPollTickMilliseconds = 100;
constexpr int kTicksPerSecond = 10;
constexpr int kSecondsPerRound = 60;
constexpr int kLowQueueLines = 2;
// After an attempt that failed, the next one waits: 1 s, doubling up to 5 minutes, until a
// conversation runs to its end again.
constexpr int64_t kFirstRetryMilliseconds = 1000;
constexpr int64_t kLongestRetryMilliseconds = 300000;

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
    // A low queue asks for work only when the queue can take it: with "MaxExponents" at 2 or less a
    // queue that stays at its limit would reconnect after every conversation.
    int count = GetQueueCount();
    if (count <= kLowQueueLines && count < GetSettingInt("MaxExponents", 20)) UploadRequest.store(1);
    if (PackedDay(PackedTime()) != PackedDay(LastConnection.load())) UploadRequest.store(1);
}

int64_t RetryDelayMilliseconds(int failures) {
    int64_t delay = kFirstRetryMilliseconds;
    for (int i = 1; i < failures && delay < kLongestRetryMilliseconds; ++i) delay *= 2;
    return delay < kLongestRetryMilliseconds ? delay : kLongestRetryMilliseconds;
}

void UploadPoller() {
    PollRunning.store(1);
    ClientUploadCheck();
    // A server that is down or has no work, or a proxy that refuses, would otherwise be asked again at
    // every tick while the queue is low. Local refusals (offline, no socket) stay at the tick.
    int failures = 0;
    int64_t nextAttempt = 0;
    for (;;) {
        for (int second = 0; second < kSecondsPerRound; ++second) {
            for (int tick = 0; tick < kTicksPerSecond; ++tick) {
                SleepMilliseconds(kPollTickMilliseconds);
                if (UploadRequest.load() != 0 && SteadyMilliseconds() >= nextAttempt) {
                    bool completed = false;
                    int result = ConnectAndUpload(&completed);
                    // A result other than 0 leaves the request set, so a later tick tries again.
                    if (result == 0) {
                        SaveLastConnection();
                        UploadRequest.store(0);
                        ClientUploadCheck();
                    }
                    if (completed) {
                        failures = 0;
                        nextAttempt = 0;
                    } else if (result == 0 || result == kProxyRefused) {
                        ++failures;
                        nextAttempt = SteadyMilliseconds() + RetryDelayMilliseconds(failures);
                    }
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
