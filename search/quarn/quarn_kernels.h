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

// Quarn<t> is the kernel of type t.
void Quarn0(int32_t n), Quarn1(int32_t n), Quarn2(int32_t n), Quarn3(int32_t n), Quarn4(int32_t n),
    Quarn5(int32_t n), Quarn6(int32_t n), Quarn7(int32_t n), Quarn8(int32_t n), Quarn9(int32_t n),
    Quarn10(int32_t n), Quarn11(int32_t n), Quarn12(int32_t n), Quarn13(int32_t n), Quarn14(int32_t n),
    Quarn15(int32_t n), Quarn16(int32_t n), Quarn17(int32_t n), Quarn18(int32_t n), Quarn19(int32_t n),
    Quarn20(int32_t n), Quarn21(int32_t n), Quarn22(int32_t n), Quarn23(int32_t n), Quarn24(int32_t n),
    Quarn25(int32_t n), Quarn26(int32_t n), Quarn27(int32_t n), Quarn28(int32_t n), Quarn29(int32_t n),
    Quarn30(int32_t n), Quarn31(int32_t n), Quarn32(int32_t n), Quarn33(int32_t n), Quarn34(int32_t n),
    Quarn35(int32_t n), Quarn36(int32_t n), Quarn37(int32_t n), Quarn38(int32_t n);
