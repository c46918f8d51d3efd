// The drivers of the general search ("SUM=") and the FAST search ("FAST="): for each value of the
// item's range they pick the width, build the power table, run the kernel and record the value.
#pragma once
#include "core/work_queue.h"

// Run one item on the compute thread, updating it in place and in the queue. 0: the range is
// finished; 1: stopped, or ended by an internal error (reported, item removed).
int SumSearch(WorkItem* item);
int FastSearch(WorkItem* item);

// Searches the single value item.current with the kernel of `slot` (any width wide enough for the
// value, and whatever kind the slot holds), without checkpoint files or queue updates; results are
// reported as in a search. Returns ComputeError. For tests and benchmarks.
int SearchValueWithSlot(const WorkItem& item, int slot);
