#include "core/signature.h"

#include <gtest/gtest.h>

#include <string>

TEST(Signature, KnownValueAndAppend) {
    EXPECT_EQ(LineCrc("abc"), 0xCA6598D0u);
    std::string text = "abc";
    AppendSignature(&text);
    EXPECT_EQ(text, "abc S3:CA6598D0\n");
    char buffer[32] = "abc";
    AppendSignature(buffer);
    EXPECT_STREQ(buffer, "abc S3:CA6598D0\n");
}

TEST(Signature, CheckSignatureCases) {
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"abc S3:CA6598D0 Ann", 0},
        {"abc S3:ca6598d0\n", 0},
        {"abd S3:CA6598D0 Ann", kSignatureBadValue},
        {"abc S2:CA6598D0 Ann", kSignatureBadVersion},
        {"abc S3:CA6598DG", kSignatureBadValue},
        {"abc without signature", kSignatureMissing},
        {"", kSignatureMissing},
        {"abc S3:CA65", kSignatureMissing},
        {" S3:00000000", 0},  // the CRC of an empty text is 0
    };
    for (const Case& c : cases) EXPECT_EQ(CheckSignature(c.line), c.expected) << c.line;
}

TEST(Signature, EveryFlippedByteIsRefused) {
    std::string line = "(5,2,3) 300 done in 12 seconds";
    AppendSignature(&line);
    size_t signatureStart = line.find(" S3:");
    for (size_t i = 0; i < line.size() - 1; ++i) {
        if (i >= signatureStart && i < signatureStart + 4) continue;  // those bytes make the pattern itself
        std::string flipped = line;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        EXPECT_NE(CheckSignature(flipped.c_str()), 0) << i;
    }
}
