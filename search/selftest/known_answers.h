// The known answers of the self-test: one small search per family and kernel width, with the lines
// it must write to the results file. Each case runs in the current process and folder; the self-test
// runs them in a private child process (private_run.h).
#pragma once
#include <functional>
#include <string>
#include <vector>

// What one case wrote: its result lines (time stamps, signatures and "done" lines left out), or a
// description of an internal error.
struct KnownAnswerRun {
    std::vector<std::string> lines;
    std::string error;  // empty when the search ended normally
};

struct KnownAnswer {
    std::string name;
    std::function<std::string()> search;  // runs the search (findings go to the results file);
                                          // returns what went wrong, or "" when it ran
    std::vector<std::string> expected;    // result lines in the order they are written
    int lane = 0;  // 0: run by the self-test's process itself; another number: by the helper process
                   // of that number, at the same time as the other lanes
};

// Every case, general kernels first (each kind in each width), then AVL, Quarn and Velto.
const std::vector<KnownAnswer>& KnownAnswers();

// Runs one case in the current folder: clears the results file, runs the search with no request
// bits raised, and reads back what it wrote.
KnownAnswerRun RunKnownAnswer(const KnownAnswer& known);

// "OK", or the first difference between what was expected and what the run wrote.
std::string CompareKnownAnswer(const KnownAnswer& known, const KnownAnswerRun& run);
