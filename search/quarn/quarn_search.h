// The Quarn search driver: runs a "QUARN=" work item, one value of n at a time, through the kernel of
// the item's type, and keeps its progress in the queue line with "done" result lines.
#pragma once
#include <cstdint>

#include "core/work_queue.h"

// Internal error code of an item whose type has no kernel.
constexpr int32_t kErrorUnimplementedQuarn = 6000;

// Runs the item until its range is done, a stop is requested, an internal error occurs or (with the
// "ForceDisplay" setting) one value is done. Compute thread only; the result is always 0. Start-up puts
// it in SearchDrivers[Quarn].
int QuarnSearch(WorkItem* item);
