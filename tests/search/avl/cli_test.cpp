// The AVL search end to end through powerhunt-cli: an item queued with "add" and run by the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/signature.h"
#include "tests/search/avl/result_lines.h"
#include "tests/support/temp_folder.h"

namespace {

// Appends stdout and stderr of each run to cli-output.txt, so one file covers all runs in the
// folder. The shell splits args, which stay unquoted. Returns the exit code, or -1 when the
// program did not exit normally, such as on a signal.
int RunCli(const TempWorkFolder& folder, const std::string& args) {
    std::string command = "'";
    command.append(BuildFolder()).append("/ui/console/powerhunt-cli' -W '").append(folder.path());
    command.append("' ").append(args).append(" >> '").append(folder.File("cli-output.txt")).append("' 2>&1");
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(AvlCli, TaxicabItemEndToEnd) {
    TempWorkFolder folder;
    ASSERT_EQ(RunCli(folder, "add ADD=3,1,20,2,1"), 0) << folder.Read("cli-output.txt");
    // With no arguments the program works on what the first call queued, so both calls need the
    // same folder.
    ASSERT_EQ(RunCli(folder, ""), 0) << folder.Read("cli-output.txt");
    std::vector<std::string> lines = ResultLines(folder);
    auto at = std::find(lines.begin(), lines.end(), "(3,2,2) at 1729");
    ASSERT_NE(at, lines.end()) << folder.Read("cli-output.txt");
    std::vector<std::string> verification(at + 1, at + 5);
    EXPECT_EQ(verification,
              (std::vector<std::string>{"1729=12+1", "1729=10+9", "Found 2 sums of 1729 with 2 terms",
                                        "(3,2,2) 12+1=10+9"}));
    int done = 0;
    for (const std::string& line : lines) {
        if (line.find(" done in ") == std::string::npos) continue;
        ++done;
        // Searching backwards from position 0 can match only at the start of the line.
        EXPECT_EQ(line.rfind("(3,2) ", 0), 0u) << line;
        // ResultLines strips line ends, so the newline is put back before the signature is
        // checked.
        EXPECT_EQ(CheckSignature((line + "\n").c_str()), 0) << line;
    }
    // Without this count, the checks in the loop would pass unnoticed if no line matched.
    EXPECT_EQ(done, 19);
    EXPECT_EQ(folder.Read("cli-output.txt").find("Internal error"), std::string::npos);
}
