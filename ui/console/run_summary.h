// The few lines powerhunt-cli prints when a run ends because the queue is empty: how much it searched,
// how long it took, and what it found, written out as equations, so that a finding does not hide
// among hundreds of progress and done lines. The results file is only read, never changed.
#pragma once
#include <string>
#include <vector>

// Call once the search drivers are registered: notes the time and the end of the results file, and
// puts a counting step in front of every driver (items, and values from the current one to the end).
void BeginRunSummary();

// The summary of the run since BeginRunSummary, ending with a line end; "" when it searched no item.
std::string RunSummaryText();

// The findings among result-file lines, written out in full: "(5,1,4) 144=133+110+84+27" becomes
// "144^5 = 27^5 + 84^5 + 110^5 + 133^5". Lines that report no finding are skipped.
std::vector<std::string> FindingsWrittenOut(const std::vector<std::string>& resultLines);
