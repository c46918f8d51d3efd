// What the kernels print and file: progress and break lines at check points, result lines for
// verified solutions, and the search modes' effect on n. Called on the compute thread only.
#pragma once
#include <cstdint>
#include <string>

// Appends `count` terms with runs of equal terms compressed as "v*r". With `dashes` every run is
// preceded by "-" (progress form); otherwise runs are joined by "+" (result form).
void AppendTermRuns(std::string* line, const uint32_t* terms, int count, bool dashes);

// At a check point, with the position in solutionTerms and termCount: writes the checkpoint when a
// save, stop or duration request is up, prints the progress or break line, clears the request bits
// except a stop (all of them stay when the duration has elapsed). `letter` is 'S' or 'F'.
void ReportProgress(char letter);

// After a verified solution in solutionTerms (m left terms, termCount right terms): prints and files
// the result line and applies the search mode, which may lower n. A line that is no identity is not
// written: false, with ComputeError kFalseResultError and the fault reported.
bool ReportSolution();

// Called by ReportSolution before it builds the line (tests make a kernel lie with it).
extern void (*BeforeResultLineHook)();

// Called at the end of every ReportProgress (tests stop a search at a chosen check point with it).
extern void (*AfterProgressHook)();
