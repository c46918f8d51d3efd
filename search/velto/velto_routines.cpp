// What every Velto routine shares outside the engine: the observation hooks, the progress call and
// the solution line; and the routine table of all types.
#include "search/velto/velto_routines.h"

#include <cstdio>
#include <cstring>

#include "core/exact_identity.h"
#include "core/held_progress.h"
#include "core/results.h"
#include "search/velto/velto_members.h"
#include "search/velto/velto_scheme.h"

void (*VeltoLevelHook)(int level, const int32_t* terms, int count) = nullptr;
void (*VeltoSolutionHook)(const int32_t* terms, int count) = nullptr;

namespace {
// Set while a test searches the right side of a given sum: the left terms it passes are placeholders,
// so a line is checked against that sum instead.
const uint32_t* givenLeftSum = nullptr;

// What the line states, checked in exact integers before it may be written.
bool SolutionIsExact(const int32_t* terms) {
    const VeltoTableState& t = VeltoTables;
    uint32_t left[32], right[32];
    if (t.m > 32 || t.n > 32) return false;
    for (int i = 0; i < t.m; ++i) left[i] = static_cast<uint32_t>(terms[i]);
    for (int i = 0; i < t.n; ++i) right[i] = static_cast<uint32_t>(terms[t.m + i]);
    const uint32_t k = static_cast<uint32_t>(t.k);
    if (givenLeftSum != nullptr)
        return IsExactPowerSum(k, right, static_cast<size_t>(t.n), givenLeftSum, static_cast<size_t>(t.words));
    return IsExactIdentity(k, left, static_cast<size_t>(t.m), right, static_cast<size_t>(t.n));
}
}  // namespace

namespace velto {

bool StoreAndReport(const int32_t* terms, int count) {
    for (int i = 0; i < count; ++i) {
        if (terms[i] < 0 || terms[i] >= VeltoTables.h) {
            ComputeError = kErrorNotAPosition;
            return true;
        }
        VeltoSearchState[i] = terms[i];
    }
    return (VeltoProgress(count) & StopRequested) != 0;
}

void WriteSolution(const int32_t* terms) {
    const VeltoTableState& t = VeltoTables;
    char line[256];
    int used = std::snprintf(line, sizeof line, "(%d,%d,%d) ", t.k, t.m, t.n);
    for (int i = 0; i < t.m + t.n && used > 0 && used < int(sizeof line); ++i) {
        const char* sign = i == 0 ? "" : (i < t.m ? "+" : "-");
        used += std::snprintf(line + used, sizeof line - used, "%s%d", sign, terms[i]);
    }
    for (int i = 0; i < t.m + t.n; ++i)
        if (terms[i] < 0) used = -1;
    if (used < 0 || !SolutionIsExact(terms)) {
        ReportLineF("Internal error %d: a result line failed its exact check and was not written: %s\n",
                    kFalseResultError, line);
        ComputeError = kFalseResultError;
        return;
    }
    UnheldFinding finding;  // the done lines of the values before go first: a restart does not repeat it
    RecordResult(line);
    ++solutionCount;
    if (VeltoSolutionHook != nullptr) VeltoSolutionHook(terms, t.m + t.n);
}

}  // namespace velto

const VeltoRoutine VeltoRoutines[kVeltoTypeCount] = {
    Velto0,  Velto1,  Velto2,  Velto3,  Velto4,  Velto5,  Velto6,  Velto7,  Velto8,  Velto9,  Velto10, Velto11,
    Velto12, Velto13, Velto14, Velto15, Velto16, Velto17, Velto18, Velto19, Velto20, Velto21, Velto22,
};

void VeltoSearchRightForTesting(int type, const uint32_t* leftSum, uint32_t, const int32_t* leftTerms) {
    struct GivenSum {
        explicit GivenSum(const uint32_t* sum) { givenLeftSum = sum; }
        ~GivenSum() { givenLeftSum = nullptr; }
    } given(leftSum);
    VeltoMemberRightTermsForTesting(type, leftSum, leftTerms);
}
