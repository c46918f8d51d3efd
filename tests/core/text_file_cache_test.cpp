#include "core/text_file_cache.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <sys/stat.h>

#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

TEST(TextFileCache, ReadsPiecesDropsBlankLinesAndWritesCrLf) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "one\n\n" + std::string(300, 'x') + "\r\ntwo");
    TextFileEntry* entry = OpenTextFile("WORKSUM.INI");
    ASSERT_EQ(entry->count, 4);
    EXPECT_EQ(entry->lines[0], "one");
    EXPECT_EQ(entry->lines[1].size(), 254u);
    EXPECT_EQ(entry->lines[2].size(), 46u);
    EXPECT_EQ(entry->lines[3], "two");
    ASSERT_TRUE(RewriteTextFile(entry));
    EXPECT_EQ(folder.Read("WORKSUM.INI"),
              "one\r\n" + std::string(254, 'x') + "\r\n" + std::string(46, 'x') + "\r\ntwo\r\n");
}

TEST(TextFileCache, FileIsReadOnceAndChangesBySomeoneElseAreNotSeen) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "a=1\n");
    ASSERT_EQ(OpenTextFile("POWERHUNT.INI")->count, 1);
    folder.Write("POWERHUNT.INI", "a=1\nb=2\n");
    EXPECT_EQ(OpenTextFile("POWERHUNT.INI")->count, 1);
}

TEST(TextFileCache, MoreThan128LinesAreReportedAndCut) {
    TempWorkFolder folder;
    PaneCapture capture;
    std::string content;
    for (int i = 0; i < 130; ++i) content += "line" + std::to_string(i) + "\n";
    folder.Write("WORKSUM.INI", content);
    EXPECT_EQ(OpenTextFile("WORKSUM.INI")->count, 128);
    EXPECT_TRUE(capture.Contains("More than 128 lines in WORKSUM.INI file"));
    EXPECT_NE(folder.Read("SOLUTION.TXT").find("More than 128 lines in WORKSUM.INI file"), std::string::npos);
    EXPECT_FALSE(AppendTextLine("WORKSUM.INI", "extra"));
    EXPECT_EQ(OpenTextFile("WORKSUM.INI")->count, 128);
}

TEST(TextFileCache, UnboundedEntryKeepsEveryLineWhole) {
    TempWorkFolder folder;
    std::string content, longLine(400, 'r');
    for (int i = 0; i < 200; ++i) content += longLine + std::to_string(i) + "\r\n";
    folder.Write("LOG.TXT", content);
    TextFileEntry* entry = OpenTextFile("LOG.TXT", true);
    ASSERT_EQ(entry->count, 200);
    EXPECT_EQ(entry->lines[199], longLine + "199");
    EXPECT_TRUE(AppendTextLine("LOG.TXT", "next"));
    EXPECT_EQ(entry->count, 201);
}

TEST(TextFileCache, BinaryJunkAndHugeLinesNeverCrash) {
    TempWorkFolder folder;
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) & 0xFF);
    junk += std::string(100000, 'y');
    folder.Write("POWERHUNT.INI", junk);
    TextFileEntry* entry = OpenTextFile("POWERHUNT.INI");
    EXPECT_LE(entry->count, 128);
    for (const std::string& line : entry->lines) EXPECT_LE(line.size(), 254u);
}

TEST(TextFileCache, FailedRewriteLeavesOldFileWhole) {
    TempWorkFolder folder;
    folder.Write("WORKSUM.INI", "old\r\n");
    TextFileEntry* entry = OpenTextFile("WORKSUM.INI");
    // The disk fills up in the middle of the temporary file.
    InjectWriteFaultForTesting("WORKSUM.INI", ENOSPC, 3);
    entry->lines.push_back("new");
    entry->count = 2;
    EXPECT_FALSE(RewriteTextFile(entry));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "old\r\n");
    InjectWriteFaultForTesting("", 0);
    EXPECT_TRUE(RewriteTextFile(entry));
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "old\r\nnew\r\n");
}

// An append that cannot be stored is taken back, so that no later rewrite stores it behind the back
// of a caller that was told it failed.
TEST(TextFileCache, MissingFolderReadsEmptyAndAFailedAppendIsTakenBack) {
    TempWorkFolder folder;
    EXPECT_EQ(OpenTextFile("no/WORKSUM.INI")->count, 0);
    EXPECT_FALSE(AppendTextLine("no/WORKSUM.INI", "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OpenTextFile("no/WORKSUM.INI")->count, 0);
}
