#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {
std::atomic<int64_t> testClock{0};  // 0: use the system clock
}

int64_t NowSeconds() {
    int64_t fixed = testClock.load(std::memory_order_relaxed);
    return fixed != 0 ? fixed : static_cast<int64_t>(std::time(nullptr));
}

void SetTestClock(int64_t seconds) { testClock.store(seconds, std::memory_order_relaxed); }

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
