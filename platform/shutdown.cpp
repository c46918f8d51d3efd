#include "platform/shutdown.h"

std::atomic<int32_t> ShuttingDown{0};
