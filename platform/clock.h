// Wall-clock time for the time-dependent rules (stamp lines, expiry, time limits). Tests set a fixed
// clock instead of sleeping.
#pragma once
#include <cstdint>

// Seconds since the epoch: the test clock when one is set, else the system's UTC time.
int64_t NowSeconds();

// Fixes NowSeconds() at `seconds`; 0 returns to the system clock.
void SetTestClock(int64_t seconds);

// Milliseconds of a steady clock, for measuring durations.
int64_t SteadyMilliseconds();

void SleepMilliseconds(int milliseconds);
