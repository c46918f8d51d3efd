// Splitting an item: the parts cover its range exactly once, keep every other field, and are valid
// queue lines, for every kind and for ranges shorter than the number of parts.
#include "core/work_split.h"

#include <gtest/gtest.h>

#include "core/work_queue.h"

namespace {

WorkItem Parse(const std::string& line) {
    WorkItem item;
    std::string message;
    EXPECT_NE(ParseWorkLine(line, &item, &message), NoWork) << line << ": " << message;
    return item;
}

}  // namespace

TEST(WorkSplit, PartsCoverTheRangeExactlyOnce) {
    struct Case {
        const char* line;
        uint32_t parts;
        uint32_t expectedParts;
    } cases[] = {
        {"SUM=5,2,150,1,4,0,2,0", 4, 4},
        {"SUM=4,10,1000,2,2,0,500,0", 15, 15},  // current inside a later part
        {"SUM=5,2,5,1,4,0,2,0", 8, 3},          // three values for eight parts
        {"sum=5,2,100,2,3", 3, 3},              // lower case, fields left out
        {"SUM=100,2,34,2,3,0,2,0", 7, 7},       // at the edge of the overflow rule
        {"FAST=4,150,300,2,2,0,150,4000000000", 5, 5},
        {"FAST=3,7,8,1,2,0,7,10", 4, 1},  // one value
        {"ADD=3,1,2000,3,16", 8, 8},
        {"ADD=4,100,102,3,0", 5, 2},  // memory 0 becomes 1
        {"QUARN=5,100,200000,1", 6, 6},
        {"QUARN=5,9,12,2", 64, 3},
        {"VELTO=3,10,20,64", 4, 4},
        {"VELTO=7,0,4294967295,64", 64, 64},  // the whole 32-bit range
        {"SUM=2,4294967200,4294967295,1,2,0,4294967290,0", 3, 3},
        {"SUM=5,2,100000,2,6000,0,2,0", 12, 12},  // many right terms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WorkItem whole = Parse(c.line);
        std::vector<std::string> parts;
        std::string message;
        ASSERT_TRUE(SplitWorkLine(c.line, c.parts, &parts, &message)) << message;
        ASSERT_EQ(parts.size(), c.expectedParts);
        uint32_t next = whole.start;
        int holdingCurrent = 0;
        for (const std::string& line : parts) {
            WorkItem part = Parse(line);
            EXPECT_EQ(part.kind, whole.kind);
            EXPECT_EQ(part.start, next) << line;
            EXPECT_LT(part.start, part.end) << line;
            next = part.end;
            EXPECT_EQ(part.power, whole.power);
            EXPECT_EQ(part.leftTerms, whole.leftTerms);
            EXPECT_EQ(part.rightTerms, whole.rightTerms);
            EXPECT_EQ(part.variant, whole.variant);
            EXPECT_EQ(part.limit, whole.limit);
            EXPECT_EQ(part.terms, whole.terms);
            EXPECT_EQ(part.memoryMB, whole.memoryMB);
            if (whole.kind == Sum || whole.kind == Fast) {
                bool holds = whole.current >= part.start && whole.current < part.end;
                EXPECT_EQ(part.current, holds ? whole.current : part.start) << line;
                holdingCurrent += holds;
            }
        }
        EXPECT_EQ(next, whole.end);
        if (whole.kind == Sum || whole.kind == Fast) {
            EXPECT_EQ(holdingCurrent, 1);
        }
    }
}

TEST(WorkSplit, BoundariesShareTheWork) {
    // Without growth the parts differ by one value at most.
    std::vector<uint32_t> even = SplitBoundaries(10, 110, 7, 0);
    for (size_t i = 1; i < even.size(); ++i) {
        uint32_t size = even[i] - even[i - 1];
        EXPECT_TRUE(size == 14 || size == 15) << i;
    }
    // Work growing like x^3: each part's sum of x^3 is within a few percent of the others'.
    std::vector<uint32_t> bounds = SplitBoundaries(2, 2000, 8, 3);
    ASSERT_EQ(bounds.size(), 9u);
    std::vector<double> work;
    for (size_t i = 1; i < bounds.size(); ++i) {
        double sum = 0;
        for (uint32_t x = bounds[i - 1]; x < bounds[i]; ++x) sum += double(x) * x * x;
        work.push_back(sum);
    }
    for (double w : work) EXPECT_NEAR(w / work[0], 1.0, 0.03);
    EXPECT_GT(bounds[1] - bounds[0], bounds[8] - bounds[7]);  // the early values are cheap
}

TEST(WorkSplit, RefusesWhatCannotBeSplit) {
    struct Case {
        const char* line;
        uint32_t parts;
        const char* message;
    } cases[] = {
        {"FOO=1", 2, "Illegal line in INI file: FOO=1\n"},
        {"QUARN=4,100,200,1", 2, "Illegal power in INI file: QUARN=4,100,200,1\n"},
        {"SUM=5,2,100,5,6,0,2,0", 2, "Illegal number of left terms in INI file: SUM=5,2,100,5,6,0,2,0\n"},
        {"ADD=4,100,50,3,0", 2, "No range to split in ADD=4,100,50,3,0\n"},  // the queue takes it, no range
        {"SUM=5,2,150,1,4,0,2,0", 0, "The number of parts must be at least 1.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts{"left over"};
        std::string message;
        EXPECT_FALSE(SplitWorkLine(c.line, c.parts, &parts, &message)) << c.line;
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(parts.empty());
    }
}
