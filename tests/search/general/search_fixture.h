// Helpers shared by the general-search tests: running one value through a chosen kernel slot and an
// independent brute-force enumeration of the same equalities.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/work_queue.h"

// Result lines ("New result: …") that the kernel of `slot` prints for the single value `current`.
// The table reserves entries up to `end` (default current + 1) as an item of that end would.
std::vector<std::string> KernelResults(uint32_t k, uint32_t m, uint32_t n, uint32_t mode, uint32_t current,
                                       int slot, uint32_t end = 0, uint32_t depth = 0, int* error = nullptr);

// Every solution of x1^k + … + xm^k = y1^k + … + yt^k with x1 = current ≥ x2 ≥ … ≥ xm ≥ 1,
// maxRight ≥ y1 ≥ … ≥ yt ≥ 1, 2 ≤ t ≤ n, and no right term equal to a left term (for m = 1: every
// right term below x1), in the order a depth-first search from the largest terms down meets them,
// printed as result lines.
std::vector<std::string> BruteForceResults(uint32_t k, uint32_t m, uint32_t n, uint32_t current,
                                           uint32_t maxRight);

// The result line of one solution, written out independently of the program's formatter.
std::string ResultLine(uint32_t k, const std::vector<uint32_t>& left, const std::vector<uint32_t>& right);
// The terms of one side of a result line, runs "v*r" expanded ("7*2+3" gives 7, 7, 3).
std::vector<uint32_t> ExpandRuns(const std::string& text);

// A result line with its right terms in descending order, as the brute force writes them (the
// sieved kernels may take them in another order).
std::string DescendingResultLine(const std::string& line);

// Table length the kernel of `band` uses for an item of this end.
uint32_t KernelTableLength(uint32_t k, uint32_t m, int band, uint32_t end);
