// The project's checks of task outputs: validity, agreement of two results, the results store.
#include "boinc/tools/task_output.h"

#include <gtest/gtest.h>

#include "core/results.h"

namespace {

std::string Signed(const std::string& text) { return BuildSignedResult(text.c_str(), "alice", ""); }

std::string SumOutput(int first, int end, int seconds = 0) {
    std::string out;
    for (int v = first; v < end; ++v) {
        if (v == 144) out += Signed("(5,1,4) 144=133+110+84+27");
        out += Signed("(5,1," + std::string(v >= 144 ? "3" : "4") + ") " + std::to_string(v) + " done in " +
                      std::to_string(seconds) + " seconds");
    }
    return out;
}

const char* kSumUnit = "SUM=5,140,150,1,4,0,140,0";

TEST(TaskOutput, ValidityOfOutputs) {
    struct Case {
        const char* name;
        std::string unit, output;
        bool valid;
    };
    std::string honest = SumOutput(140, 150);
    std::string flipped = honest;
    flipped[honest.find("144=") + 1] = '5';  // a changed finding without a new signature
    const Case cases[] = {
        {"honest", kSumUnit, honest, true},
        {"crlf line ends", kSumUnit, Signed("(5,1,4) 140 done in 1 seconds") + SumOutput(141, 150), true},
        {"value done twice after a kill", kSumUnit, SumOutput(140, 145) + SumOutput(144, 150), true},
        {"changed finding", kSumUnit, flipped, false},
        {"unsigned line", kSumUnit, "(5,1,4) 144=133+110+84+27\n" + SumOutput(140, 150), false},
        {"missing done value", kSumUnit, SumOutput(140, 147) + SumOutput(148, 150), false},
        {"value outside the unit", kSumUnit, SumOutput(140, 151), false},
        {"short of the end", kSumUnit, SumOutput(140, 149), false},
        {"another power", kSumUnit, Signed("(4,1,4) 140 done in 0 seconds") + SumOutput(141, 150), false},
        {"empty", kSumUnit, "", false},
        {"quarn blocks", "QUARN=5,0,20,0,0,0,0",
         Signed("(5,0) 0-9 done in 3 seconds (0 candidates)") +
             Signed("(5,0) 10-19 done in 4 seconds (0 candidates)"),
         true},
        {"quarn gap", "QUARN=5,0,20,0,0,0,0",
         Signed("(5,0) 0-8 done in 3 seconds (0 candidates)") +
             Signed("(5,0) 10-19 done in 4 seconds (0 candidates)"),
         false},
        {"velto value and range", "VELTO=1,1,10,16",
         Signed("Velto1 1-8 done in 1 seconds") + Signed("Velto1 9 done in 0 seconds"), true},
        {"add values", "ADD=4,10,12,2,8",
         Signed("(4,2) 10 done in 0 seconds") + Signed("(4,2) 11 done in 0 seconds"), true},
    };
    for (const Case& c : cases) {
        TaskOutput out;
        std::string why;
        std::string text = c.output;
        if (std::string(c.name) == "crlf line ends") {
            for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
                text.insert(at, 1, '\r');
        }
        EXPECT_EQ(ParseTaskOutput(c.unit, text, &out, &why), c.valid) << c.name << ": " << why;
    }
}

TEST(TaskOutput, ResultsAgreeApartFromTimesAndUsers) {
    auto parse = [](const std::string& unit, const std::string& text) {
        TaskOutput out;
        std::string why;
        EXPECT_TRUE(ParseTaskOutput(unit, text, &out, &why)) << why;
        return out;
    };
    TaskOutput a = parse(kSumUnit, SumOutput(140, 150, 0));
    TaskOutput slower = parse(kSumUnit, SumOutput(140, 150, 7));
    EXPECT_TRUE(SameTaskResults(a, slower));
    std::string other = SumOutput(140, 150);
    other.replace(other.find("(5,1,4) 144=133+110+84+27"), 25, "(5,1,4) 144=133+110+84+26");
    other =
        BuildSignedResult("(5,1,4) 144=133+110+84+26", "bob", "") + SumOutput(140, 144) + SumOutput(145, 150);
    TaskOutput tampered;
    std::string why;
    ASSERT_TRUE(ParseTaskOutput(kSumUnit, other + Signed("(5,1,3) 144 done in 0 seconds"), &tampered, &why))
        << why;
    EXPECT_FALSE(SameTaskResults(a, tampered));
    // Without the finding the search would go on with four right terms: other done values.
    TaskOutput none = parse(
        kSumUnit, SumOutput(140, 144) + Signed("(5,1,4) 144 done in 0 seconds") + [] {
            std::string s;
            for (int v = 145; v < 150; ++v)
                s += BuildSignedResult(("(5,1,4) " + std::to_string(v) + " done in 0 seconds").c_str(), "x",
                                       "");
            return s;
        }());
    EXPECT_FALSE(SameTaskResults(a, none));
}

TEST(TaskOutput, StoreHoldsEachUnitsFindingsOnce) {
    std::string store = StoreWithUnit("", "ph_1", {"(5,1,4) 144=133+110+84+27"});
    store = StoreWithUnit(store, "ph_2", {});
    EXPECT_EQ(StoreWithUnit(store, "ph_1", {"(5,1,4) 144=133+110+84+27"}), store);  // assimilated twice
    EXPECT_EQ(store, "(5,1,4) 144=133+110+84+27 # ph_1\n");
    // A unit named like the end of another keeps its own lines apart.
    std::string both = StoreWithUnit(store, "1", {"x"});
    EXPECT_EQ(both, "(5,1,4) 144=133+110+84+27 # ph_1\nx # 1\n");
}

TEST(TaskOutput, NamesAndKeys) {
    EXPECT_EQ(UnitNameFromOutputFile("/p/upload/1f/ph_sum_3_0_r123456_0"), "ph_sum_3");
    EXPECT_EQ(UnitNameFromOutputFile("ph_sum_3_1_0"), "ph_sum_3");
    EXPECT_EQ(UnitNameFromOutputFile("nounderscore"), "");
    EXPECT_EQ(SearchKey("SUM=5,140,150,1,4,0,140,0"), "SUM-5-1-4-0-0");
    EXPECT_EQ(SearchKey("QUARN=5,0,20,0,0,0,0"), "QUARN-5-0");
    EXPECT_EQ(SearchKey("nonsense"), "");
}

}  // namespace
