// End to end: the headless program runs queued Quarn items and writes the known relation of fifth
// powers, 27^5 + 84^5 + 110^5 + 133^5 = 144^5, as a candidate line of every type whose row covers it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

TEST(QuarnCli, FindsTheKnownRelationInEveryTypeThatCoversIt) {
    const std::string program = BuildFolder() + "/ui/console/powerhunt-cli";
    struct stat st;
    if (stat(program.c_str(), &st) != 0) GTEST_SKIP() << "powerhunt-cli is not built";
    TempWorkFolder folder;
    // n = 133, i = 27, j = 84, k = 144: types 2 and 23 (133 odd, 27 = 160 − 133, 84 even, k even).
    folder.Write("WORKSUM.INI", "QUARN=5,131,136,2\r\nQUARN=5,131,136,23\r\n");
    const std::string command =
        "'" + program + "' -W '" + folder.path() + "' </dev/null >'" + folder.File("out.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("out.txt");
    const std::string results = folder.Read("SOLUTION.TXT");
    for (const char* line : {"Quarn2:      133^5 +       27^5 +       84^5 -      144^5 S3:",
                             "Quarn23:      133^5 +       27^5 +       84^5 -      144^5 S3:",
                             "(5,2) 131-135 done in ", "(5,23) 131-135 done in "})
        EXPECT_NE(results.find(line), std::string::npos) << line << "\n" << results;
    EXPECT_EQ(folder.Read("WORKSUM.INI").find("QUARN"), std::string::npos);
}

}  // namespace
