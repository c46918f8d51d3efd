// The AVL search of "ADD=" items: for each top value c, every sum of up to `terms` k-th powers in
// [c^k, (c+1)^k) is generated into the sum tree, where two equal sums meet as a coincidence, which is
// reported and handed to the sum verification.
#pragma once
#include <cstdint>

#include "core/work_queue.h"
#include "search/avl/sum_tree.h"
#include "search/avl/value128.h"

// Error codes of the search (ComputeError).
constexpr int32_t kErrorTableOverrun = 301;  // the power table fill runs past the buffer
constexpr int32_t kErrorResidue = 68;        // a residue not below its prime
constexpr int32_t kErrorWindowEnd = 302;     // after all sums with largest term x, cur is not below high
constexpr int32_t kErrorTermBorrow = 303;    // taking a term back out of cur borrows

// The driver of Add items (the compute thread's table entry): runs the item until every top value is
// done, a stop is requested or ComputeError becomes non-zero; always returns 0, and the compute
// thread judges the run by ComputeError. Compute thread only.
int AvlSearch(WorkItem* item);

// The pieces of a pass, exposed for tests and benchmarks. The search state they work on is the
// module's, set up by AvlSearch (or by AvlSetUp for a test).
void FillWindow();
void AddTerms(uint32_t level, uint32_t limit);
void AdjustWindow();
void CoincidenceFilter(SumNode* node, uint32_t a, uint32_t b);
void ReportCoincidence(SumNode* node, uint32_t a, uint32_t b);
void WriteAvlCheckpoint();
void RemoveAvlCheckpoint();

// Set-up without the item loop: the sieve, the power table and the pool for `item`. False when the
// item cannot run (reported; ComputeError tells an internal error). AvlTearDown releases everything.
bool AvlSetUp(WorkItem* item);
void AvlTearDown();
// The window of a pass, for tests and benchmarks: [low, high), with top the end of the interval.
void AvlSetWindow(const Value128& low, const Value128& high, const Value128& top);
Value128 AvlWindowHigh();
Value128 AvlWindowLow();
bool AvlSievedLayout();
// Sums handed to the tree since the set-up (the benchmark's measure).
uint64_t AvlSumsGenerated();
// A pool of exactly `nodes` nodes for the next items instead of memoryMB × 32768 (0: back to memoryMB),
// so that tests and benchmarks can make every window overflow.
void SetAvlPoolNodes(uint32_t nodes);
