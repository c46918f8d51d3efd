// The 39 Quarn kernels: for one value n, enumerate the triples (i, j, k) of the type and write every
// quadruple whose signed sum of fifth powers passes the modular tests as a candidate line.
// Compute thread only; the tables of the type must have been built (quarn_tables.h).
#pragma once
#include <cstdint>

#include "search/quarn/quarn_tables.h"

// A kernel takes n and returns when n is done or a stop is seen at a check point. It reports only
// candidate lines (RecordResult, counted in candidateCount) and progress lines, never an error.
using QuarnKernelFn = void (*)(int32_t n);

// Indexed by type; each entry is the kernel Quarn<type>. Replaceable (tests run the driver with their
// own routines).
extern QuarnKernelFn QuarnKernels[kQuarnTypeCount];

// Candidate lines written since the last "done" line; the driver resets it.
extern int32_t candidateCount;

#define PH_DECLARE_QUARN(t) void Quarn##t(int32_t n);
PH_DECLARE_QUARN(0) PH_DECLARE_QUARN(1) PH_DECLARE_QUARN(2) PH_DECLARE_QUARN(3) PH_DECLARE_QUARN(4)
PH_DECLARE_QUARN(5) PH_DECLARE_QUARN(6) PH_DECLARE_QUARN(7) PH_DECLARE_QUARN(8) PH_DECLARE_QUARN(9)
PH_DECLARE_QUARN(10) PH_DECLARE_QUARN(11) PH_DECLARE_QUARN(12) PH_DECLARE_QUARN(13) PH_DECLARE_QUARN(14)
PH_DECLARE_QUARN(15) PH_DECLARE_QUARN(16) PH_DECLARE_QUARN(17) PH_DECLARE_QUARN(18) PH_DECLARE_QUARN(19)
PH_DECLARE_QUARN(20) PH_DECLARE_QUARN(21) PH_DECLARE_QUARN(22) PH_DECLARE_QUARN(23) PH_DECLARE_QUARN(24)
PH_DECLARE_QUARN(25) PH_DECLARE_QUARN(26) PH_DECLARE_QUARN(27) PH_DECLARE_QUARN(28) PH_DECLARE_QUARN(29)
PH_DECLARE_QUARN(30) PH_DECLARE_QUARN(31) PH_DECLARE_QUARN(32) PH_DECLARE_QUARN(33) PH_DECLARE_QUARN(34)
PH_DECLARE_QUARN(35) PH_DECLARE_QUARN(36) PH_DECLARE_QUARN(37) PH_DECLARE_QUARN(38)
#undef PH_DECLARE_QUARN
