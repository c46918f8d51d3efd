// Progress, break and result lines, and the effect of the search modes on n.
#include "search/general/report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/run_state.h"
#include "search/general/search_state.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/pane/output_pane.h"

namespace {

void SetPosition(uint32_t k, uint32_t m, uint32_t n, std::vector<uint32_t> terms, int rightCount) {
    SearchPower = k;
    SearchLeftTerms = m;
    SetSearchRightTerms(n);
    SearchCurrent = terms[0];
    SearchMode = 0;
    termCount = rightCount;
    for (size_t i = 0; i < terms.size(); ++i) solutionTerms[i] = checkpointTerms[i] = terms[i];
}

}  // namespace

TEST(GeneralReport, TermRunsInBothForms) {
    const uint32_t terms[] = {4, 4, 4, 1};
    std::string result, progress;
    AppendTermRuns(&result, terms, 4, false);
    AppendTermRuns(&progress, terms, 4, true);
    EXPECT_EQ(result, "4*3+1");
    EXPECT_EQ(progress, "-4*3-1");
}

TEST(GeneralReport, ProgressLinesFollowTheRequestBits) {
    TempWorkFolder folder;
    PaneCapture pane;
    elapsedSeconds.store(30);
    SetPosition(3, 2, 3, {12, 1, 10}, 1);

    // Display only: printed, to be overwritten, no file.
    ControlFlags.store(DisplayRequested);
    ReportProgress('S');
    EXPECT_EQ(pane.Lines().back(), "3,2,1: 12+1-10 (30 seconds)");
    EXPECT_EQ(OverwriteLastLine.load(), 1);
    EXPECT_EQ(ControlFlags.load(), 0u);
    EXPECT_FALSE(folder.Exists("S2-12.3"));

    // Save: the file is written and the search goes on.
    ControlFlags.store(SaveRequested);
    ReportProgress('S');
    EXPECT_TRUE(folder.Exists("S2-12.3"));
    EXPECT_EQ(ControlFlags.load(), 0u);

    // Duration: written, nothing printed, the bits stay for the driver.
    pane.Clear();
    ControlFlags.store(DurationElapsed | DisplayRequested);
    ReportProgress('F');
    EXPECT_TRUE(folder.Exists("F2-12.3"));
    EXPECT_TRUE(pane.Lines().empty());
    EXPECT_EQ(ControlFlags.load(), uint32_t{DurationElapsed | DisplayRequested});

    // Stop: written, the break line stays in the pane, the stop stays raised.
    OverwriteLastLine.store(0);
    ControlFlags.store(StopRequested | DisplayRequested);
    ReportProgress('S');
    EXPECT_EQ(pane.Lines().back(), "Break at 3,2,3: 12+1-10 (30 seconds)");
    EXPECT_EQ(OverwriteLastLine.load(), 0);
    EXPECT_EQ(ControlFlags.load(), uint32_t{StopRequested});
    EXPECT_TRUE(folder.Exists("S2-12.BAK") || folder.Exists("S3-2.BAK"));

    // Shutting down: nothing printed, but the file is still written and the bits cleared.
    pane.Clear();
    std::remove(folder.File("S2-12.3").c_str());
    ShuttingDown.store(1);
    ControlFlags.store(SaveRequested);
    ReportProgress('S');
    ShuttingDown.store(0);
    EXPECT_TRUE(pane.Lines().empty());
    EXPECT_TRUE(folder.Exists("S2-12.3"));
    EXPECT_EQ(ControlFlags.load(), 0u);
    elapsedSeconds.store(0);
}

TEST(GeneralReport, ProgressLineCompressesRuns) {
    TempWorkFolder folder;
    PaneCapture pane;
    SetPosition(3, 3, 5, {5, 5, 1, 6, 4, 4}, 3);
    ControlFlags.store(DisplayRequested);
    ReportProgress('S');
    EXPECT_EQ(pane.Lines().back(), "3,3,3: 5*2+1-6-4*2 (0 seconds)");
}

TEST(GeneralReport, ResultLineGoesToThePaneAndTheResultsFile) {
    TempWorkFolder folder;
    PaneCapture pane;
    SetPosition(3, 2, 2, {12, 1, 10, 9}, 2);
    ReportSolution();
    EXPECT_TRUE(pane.Contains("New result: (3,2,2) 12+1=10+9"));
    const std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("(3,2,2) 12+1=10+9"), std::string::npos);
    EXPECT_EQ(results.find("New result"), std::string::npos);
    EXPECT_FALSE(folder.Exists("LOG.TXT"));
}

TEST(GeneralReport, ModesLowerN) {
    TempWorkFolder folder;
    const struct {
        uint32_t mode;
        std::vector<int> solutions;  // right terms of successive solutions
        std::vector<uint32_t> nAfter;
    } cases[] = {
        {0, {4, 3, 5}, {3, 2, 2}},  // Best: only shorter ones from now on; a longer late one changes nothing
        {1, {4, 4, 3}, {4, 4, 3}},  // Same
        {2, {4, 3, 5}, {6, 6, 6}},  // Exact
        {7, {4}, {6}},              // unknown mode: nothing
    };
    // Squares with 3, 4 and 5 right terms: 3^2 = 2^2 + 2^2 + 1^2, 2^2 = 4 · 1^2, 7^2 = 6^2 + 3 · 2^2 + 1^2.
    const std::vector<uint32_t> identities[] = {
        {}, {}, {}, {3, 2, 2, 1}, {2, 1, 1, 1, 1}, {7, 6, 2, 2, 2, 1}};
    for (const auto& c : cases) {
        SetPosition(2, 1, 6, std::vector<uint32_t>(8, 1), 0);
        SearchMode = c.mode;
        for (size_t i = 0; i < c.solutions.size(); ++i) {
            termCount = c.solutions[i];
            const std::vector<uint32_t>& terms = identities[termCount];
            std::copy(terms.begin(), terms.end(), solutionTerms);
            EXPECT_TRUE(ReportSolution());
            EXPECT_EQ(SearchRightTerms, c.nAfter[i]) << "mode " << c.mode << " solution " << i;
            EXPECT_EQ(SearchRightLevels, c.nAfter[i] + 1);
        }
    }
}
