// Splitting one range item of the work queue into parts that together cover its range exactly once:
// `powerhunt-cli split` and a work generator that hands parts to other machines. Pure functions on
// queue lines; nothing here touches a file or the queue.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Splits `line` (SUM, FAST, ADD, QUARN or VELTO) into at most `parts` lines whose ranges follow each
// other without gap or overlap from the item's `start` to its `end`; fewer when the range holds fewer
// values than `parts` (one value each then). Later values cost more (their sums have more terms to
// try), so the boundaries give each part about the same work rather than the same number of values.
// A SUM or FAST item's `current` stays in the part that holds it. Every part is a valid queue line
// and keeps every other field of the item. False, with the reason in `message`, for a line the queue
// would refuse, an item with no range left, or `parts` of 0.
bool SplitWorkLine(const std::string& line, uint32_t parts, std::vector<std::string>* out,
                   std::string* message);

// The first value of each part, then the item's end: `parts` + 1 increasing boundaries for the range
// [first, end) with about equal work per part when the work for value x grows like x^degree.
// `parts` must be 1 … end − first.
std::vector<uint32_t> SplitBoundaries(uint32_t first, uint32_t end, uint32_t parts, uint32_t degree);
