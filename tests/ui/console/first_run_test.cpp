// What a new user meets first: --version of both programs, and the summary at the end of a run whose
// findings are written out as equations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "powerhunt_version.h"
#include "tests/support/temp_folder.h"
#include "ui/console/run_summary.h"

namespace {

// Runs a shell command line; returns its exit status and fills `output` with its standard output.
int RunShell(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FirstRun, BothProgramsPrintTheirVersion) {
    std::string output;
    EXPECT_EQ(RunShell(BuildFolder() + "/ui/console/powerhunt-cli --version", &output), 0);
    EXPECT_EQ(output, std::string("powerhunt-cli ") + kPowerhuntVersion + "\n");
    std::string gui = BuildFolder() + "/ui/qt/powerhunt";
    if (FILE* f = std::fopen(gui.c_str(), "rb")) {  // built only when Qt 6 is found
        std::fclose(f);
        EXPECT_EQ(RunShell("env -u DISPLAY -u WAYLAND_DISPLAY " + gui + " --version", &output), 0);
        EXPECT_EQ(output, std::string("powerhunt ") + kPowerhuntVersion + "\n");
    }
}

TEST(FirstRun, FindingsAreWrittenOutInFull) {
    struct Case {
        const char* line;
        const char* written;  // "" when the line reports no finding
    } cases[] = {
        {"(5,1,4) 144=133+110+84+27", "144^5 = 27^5 + 84^5 + 110^5 + 133^5"},
        {"(4,2,2) 158+59=134+133", "59^4 + 158^4 = 133^4 + 134^4"},
        {"(3,1,3) 6=5+4+3 S3:0123ABCD Tester", "6^3 = 3^3 + 4^3 + 5^3"},
        {"(3,2,3) 9+1*2=8+2*3", "1^3 + 1^3 + 9^3 = 2^3 + 2^3 + 2^3 + 8^3"},
        {"(6,3,3) 23+15+10-22-19-3 S3:89ABCDEF", "10^6 + 15^6 + 23^6 = 3^6 + 19^6 + 22^6"},
        {"Quarn13:       27^5 +       84^5 +      110^5 +      133^5  S3:00000001",
         "27^5 + 84^5 + 110^5 + 133^5 (Quarn13 candidate)"},
        {"(5,1,4) 144 done in 0 seconds S3:9B76702B Tester", ""},
        {"(6,20) 1-100 done in 3 seconds (0 solutions) S3:9B76702B", ""},
        {"[Fri Dec 25 20:44:56 2026]", ""},
        {"(5,1,4) 144=133+x", ""},
        {"(6,3,3) 23+15-10-22-19-3", ""},  // the signs do not match three terms a side
    };
    for (const Case& c : cases) {
        std::vector<std::string> found = FindingsWrittenOut({c.line});
        if (*c.written == 0) {
            EXPECT_TRUE(found.empty()) << c.line << " gave " << (found.empty() ? "" : found[0]);
        } else {
            EXPECT_EQ(found, std::vector<std::string>{c.written}) << c.line;
        }
    }
    // An AVL coincidence: its representations follow it, the power comes from its head line.
    std::vector<std::string> avl = FindingsWrittenOut(
        {"(4,2,2) at 635318657", "635318657=158+59", "635318657=134+133 (divisible by 1)", "(4,2) 1 done in 0 seconds"});
    EXPECT_EQ(avl, (std::vector<std::string>{"635318657 = 59^4 + 158^4", "635318657 = 133^4 + 134^4 (divisible by 1)"}));
}

TEST(FirstRun, AnEmptiedQueueEndsWithASummaryOfTheRun) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nUserName=Tester\r\n");
    folder.Write("WORKSUM.INI", "SUM=5,140,150,1,4,0,140,0\r\n");
    folder.Write("SOLUTION.TXT", "(5,1,4) 72=19+43+46+47+67\r\n");  // an earlier run's, not this one's
    std::string output;
    ASSERT_EQ(RunShell(BuildFolder() + "/ui/console/powerhunt-cli -W " + folder.path() + " </dev/null", &output), 0);
    size_t summary = output.find("\nSummary: 1 item, 10 values searched in ");
    ASSERT_NE(summary, std::string::npos) << output;
    EXPECT_GT(summary, output.find("There are no more work to do.")) << "the summary comes after the pane's lines";
    EXPECT_NE(output.find("Found in this run:\n  144^5 = 27^5 + 84^5 + 110^5 + 133^5\n", summary), std::string::npos)
        << output;
    EXPECT_EQ(output.find("72^5"), std::string::npos) << output;
    EXPECT_NE(output.find("Every result is in " + folder.path() + "/SOLUTION.TXT.\n"), std::string::npos);
    // The results file keeps its own lines as they were.
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("(5,1,4) 144=133+110+84+27\r\n"), std::string::npos);

    // A start on an empty queue has nothing to sum up.
    ASSERT_EQ(RunShell(BuildFolder() + "/ui/console/powerhunt-cli -W " + folder.path() + " </dev/null", &output), 0);
    EXPECT_NE(output.find("There are no more work to do."), std::string::npos) << output;
    EXPECT_EQ(output.find("Summary:"), std::string::npos) << output;
}
