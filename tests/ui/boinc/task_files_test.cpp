// The BOINC task's own files: input lines, progress and the output made from the results file.
#include "ui/boinc/task_files.h"

#include <gtest/gtest.h>

#include "core/signature.h"

namespace {

TEST(BoincTask, InputLinesAndTheirCheck) {
    std::vector<std::string> lines = InputQueueLines("  SUM=5,2,150,1,4,0,2,0 \r\n\r\nADD=4,100,400,2,8\n");
    ASSERT_EQ(lines, (std::vector<std::string>{"SUM=5,2,150,1,4,0,2,0", "ADD=4,100,400,2,8"}));
    EXPECT_EQ(CheckInputLines(lines, 20), "");
    EXPECT_NE(CheckInputLines({}, 20), "");
    EXPECT_NE(CheckInputLines(lines, 1), "");
    EXPECT_NE(CheckInputLines({"SUM=5,2,150,1,4,0,2,0", "SUM=banana"}, 20).find("SUM=banana"),
              std::string::npos);
}

TEST(BoincTask, FractionDoneFollowsTheQueue) {
    const std::vector<std::string> input = {"SUM=5,100,200,1,4,0,100,0", "ADD=4,100,400,2,8"};
    struct Case {
        std::vector<std::string> queue;
        double fraction;
    } cases[] = {
        {input, 0.0},
        {{"SUM=5,150,200,1,4,0,150,0", "ADD=4,100,400,2,8"}, 0.25},
        {{"SUM=5,150,200,1,3,0,150,0", "ADD=4,100,400,2,8"}, 0.25},  // n lowered by a finding
        {{"ADD=4,100,400,2,8"}, 0.5},
        {{"ADD=4,340,400,2,8"}, 0.9},
        {{}, 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TaskFraction(input, c.queue), c.fraction) << c.queue.size();
}

TEST(BoincTask, OutputSignsEveryLineAndDropsStamps) {
    std::string results =
        "[Fri Dec 25 21:20:21 2026]\r\n"
        "(5,1,4) 143 done in 0 seconds S3:00000000 root\r\n"
        "(5,1,4) 144=133+110+84+27\r\n";
    std::string signedDone = "(5,1,4) 143 done in 0 seconds";
    char sig[16];
    std::snprintf(sig, sizeof sig, " S3:%08X", LineCrc(signedDone));
    results.replace(results.find(" S3:00000000"), 12, sig);
    std::string out = TaskOutputText(results, "alice");
    EXPECT_EQ(out.find('['), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    size_t lines = 0;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
        EXPECT_EQ(CheckSignature(out.substr(at, end - at).c_str()), 0) << out.substr(at, end - at);
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(out.find(signedDone + sig + " root\n"), std::string::npos);  // already signed: kept as written
    EXPECT_NE(out.find("(5,1,4) 144=133+110+84+27 S3:"), std::string::npos);
    EXPECT_NE(out.find(" alice\n"), std::string::npos);
}

}  // namespace
