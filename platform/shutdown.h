// The end-of-run flag. It lives at the bottom layer because the output pane, the core and every
// background thread read it; it is set once when the program begins to shut down and never cleared.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> ShuttingDown;
