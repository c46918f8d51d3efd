// Progress, break and result lines of the general and FAST searches, and the search modes.
#include "search/general/report.h"

#include <cstdio>

#include "core/exact_identity.h"
#include "core/held_progress.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/general/checkpoint.h"
#include "search/general/search_state.h"
#include "ui/pane/output_pane.h"

void AppendTermRuns(std::string* line, const uint32_t* terms, int count, bool dashes) {
    char text[32];
    for (int i = 0; i < count;) {
        int run = 1;
        while (i + run < count && terms[i + run] == terms[i]) ++run;
        if (dashes) {
            line->push_back('-');
        } else if (i > 0) {
            line->push_back('+');
        }
        if (run > 1) {
            std::snprintf(text, sizeof text, "%u*%d", terms[i], run);
        } else {
            std::snprintf(text, sizeof text, "%u", terms[i]);
        }
        line->append(text);
        i += run;
    }
}

void (*AfterProgressHook)() = nullptr;

void ReportProgress(char letter) {
    const uint32_t flags = PollControlFlags();
    if (flags & (StopRequested | DurationElapsed | SaveRequested)) WriteSearchCheckpoint(letter);
    char head[96];
    if (flags & StopRequested) {
        std::snprintf(head, sizeof head, "Break at %d,%d,%d: ", static_cast<int>(SearchPower),
                      static_cast<int>(SearchLeftTerms), static_cast<int>(SearchRightTerms));
    } else {
        std::snprintf(head, sizeof head, "%d,%d,%d: ", static_cast<int>(SearchPower),
                      static_cast<int>(SearchLeftTerms), static_cast<int>(termCount));
    }
    std::string line = head;
    AppendTermRuns(&line, solutionTerms, static_cast<int>(SearchLeftTerms), false);
    AppendTermRuns(&line, solutionTerms + SearchLeftTerms, termCount, true);
    std::snprintf(head, sizeof head, " (%d seconds)\n", elapsedSeconds.load(std::memory_order_relaxed));
    line.append(head);
    if (!(flags & DurationElapsed)) {
        if (ShuttingDown.load() == 0) {
            PrintOutput(line.c_str());
            if (!(flags & StopRequested)) OverwriteLastLine.store(1);
        }
        ClearAllButStop();
    }
    if (AfterProgressHook != nullptr) AfterProgressHook();
}

void (*BeforeResultLineHook)() = nullptr;

bool ReportSolution() {
    if (BeforeResultLineHook != nullptr) BeforeResultLineHook();
    const int t = termCount;
    char head[64];
    std::snprintf(head, sizeof head, "%s(%d,%d,%d) ", "New result: ", static_cast<int>(SearchPower),
                  static_cast<int>(SearchLeftTerms), t);
    std::string line = head;
    AppendTermRuns(&line, solutionTerms, static_cast<int>(SearchLeftTerms), false);
    line.push_back('=');
    AppendTermRuns(&line, solutionTerms + SearchLeftTerms, t, false);
    line.push_back('\n');
    const char* result = line.c_str() + 12;  // without "New result: "
    if (!ResultLineIsIdentity(result)) {
        ReportLineF("Internal error %d: a result line failed its exact check and was not written: %s",
                    kFalseResultError, result);
        ComputeError = kFalseResultError;
        return false;
    }
    UnheldFinding finding;  // written at once, after the done lines and queue line of the values before
    AppendResultsFile(result);
    PrintOutput(line.c_str());
    const uint32_t used = static_cast<uint32_t>(t);
    if (SearchMode == Best) {
        if (used <= SearchRightTerms) SetSearchRightTerms(used - 1);
    } else if (SearchMode == Same) {
        if (used <= SearchRightTerms) SetSearchRightTerms(used);
    }
    return true;
}
