// The sum verification ("Compute Sum"): every way of writing S as a sum of at most n k-th powers, then
// the pairs of those ways that also agree as sums of f-th powers for other exponents f.
#pragma once
#include <cstdint>

#include "search/avl/value128.h"

// Largest number of terms: a representation slot holds 255 terms, and the AVL search's term count is
// one byte.
constexpr uint32_t kMaxSumTerms = 255;
// Representations kept for the second phase; later ones are listed but not kept.
constexpr int kRepresentationSlots = 10;

// Error codes of the verification (ComputeError).
constexpr int32_t kErrorChosenEntry = 1;  // a chosen entry lies beyond the table
constexpr int32_t kErrorShortTable = 2;   // the table holds fewer than d entries
constexpr int32_t kErrorSumMismatch = 5;  // the chosen powers exceed S
constexpr int32_t kErrorSumRest = 6;      // the chosen powers leave a rest
constexpr int32_t kErrorTopBorrow = 7;    // a borrow at the top level
constexpr int32_t kErrorDepth = 8;        // depth wrong after a top-level term
constexpr int32_t kErrorTableFill = 61;   // fill past the allocated table
constexpr int32_t kErrorTableEntry = 62;  // a table entry beyond 128 bits
constexpr int32_t kErrorSumText = 304;    // the sum text has a non-digit or passes 128 bits

// The verification's parameters, set by the caller before VerifySum: power k, largest number of terms
// n (1 … 255) and the number S. One verification runs at a time (the compute thread or the "Compute
// Sum" thread), so these and the rest of the module state are unguarded.
extern uint32_t VerifyPower;
extern uint32_t VerifyTerms;
extern Value128 VerifyValue;

struct RepresentationSlot {
    uint32_t count;
    uint32_t terms[kMaxSumTerms];  // the first `count` used, non-increasing
};

// Runs the verification of VerifyPower, VerifyTerms and VerifyValue; findings go out with ReportLine,
// internal errors through ComputeError. Does not poll the request bits: it runs to its end.
void VerifySum();
// Sets the three parameters and runs VerifySum.
void RunSumVerification(uint32_t power, uint32_t terms, const Value128& sum);
// True when the last VerifySum listed every representation and compared the pairs: false after an
// "Unable to verify" line (a table that cannot be held, more representations than the slots) or an
// internal error.
bool LastSumVerified();

// The representations kept by the last run (tests).
int StoredRepresentationCount();
const RepresentationSlot& StoredRepresentation(int index);

// The sum text as the dialog's field is read: digits up to the first other character; a non-digit or
// a value past 128 bits sets ComputeError 304 and stops the parse, keeping the digits read before.
Value128 ParseSumText(const char* text);

// Checks the three fields of the "Compute Sum" command as typed (decimal texts). Returns the refusal
// message, or nullptr with the power, the number of terms and the sum filled in.
const char* CheckSumVerificationFields(const char* powerText, const char* termsText, const char* sumText,
                                       uint32_t* power, uint32_t* terms, Value128* sum);

// Starts the verification on a thread of its own beside a timer thread, both at the configured
// priority; returns at once. Returns the refusal message, or nullptr when started. Refused while any
// computation or another verification runs, and for a power of 0 or a number of terms outside
// 1 … 255. The thread sets SumVerifyRunning while it runs and raises StopRequested when it ends, which
// ends its timer.
const char* StartSumVerification(uint32_t power, uint32_t terms, const char* sumText);

// Exit statuses of the "Compute Sum" command.
constexpr int kComputeSumStarted = 0;
constexpr int kComputeSumBusy = 1;        // a computation or another verification runs
constexpr int kComputeSumRefused = 2;     // a field is not a value the command takes
constexpr int kComputeSumUnverified = 3;  // it ran, but said "Unable to verify" or met an error

// The "Compute Sum" command from its three fields as typed (decimal texts: a power of at least 1, a
// number of terms from 1 to 255, a sum below 2^128 in digits only). A refused field or a busy program
// sets `refusal` to its message and returns its status before anything runs (the caller shows the
// message where a refusal belongs); otherwise the verification starts on its own thread and
// kComputeSumStarted is returned at once. Its findings go to the results file and the pane;
// WaitForSumVerification waits for its end, LastSumVerified then tells whether it verified the sum.
int RunComputeSum(const char* powerText, const char* termsText, const char* sumText, const char** refusal);
// Returns when no verification thread and no timer beside it runs.
void WaitForSumVerification();
