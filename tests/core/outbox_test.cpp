#include "core/outbox.h"

#include <gtest/gtest.h>

#include <string>

#include "core/hooks.h"
#include "core/text_file_cache.h"
#include "tests/support/temp_folder.h"

namespace {
int uploadChecks = 0;
void CountUploadCheck() { ++uploadChecks; }
}  // namespace

TEST(Outbox, NoticesAndResultsKeepTheirOrder) {
    TempWorkFolder folder;
    UploadCheckHook = CountUploadCheck;
    AddOutboxLine("PASSWORD=old");
    AddOutboxLine("result one\n");
    AddOutboxLine("result two");
    EXPECT_EQ(uploadChecks, 3);
    std::string value;
    ASSERT_TRUE(GetFirstOutboxResult(&value));
    EXPECT_EQ(value, "result one");
    ASSERT_TRUE(GetOutboxPassword(&value));
    EXPECT_EQ(value, "old");
    RemoveFirstOutboxResult();
    EXPECT_EQ(folder.Read("LOG.TXT"), "PASSWORD=old\r\nresult two\r\n");
    RemoveOutboxPassword();
    RemoveOutboxPassword();  // none left: nothing happens
    EXPECT_FALSE(GetOutboxPassword(&value));
    EXPECT_EQ(folder.Read("LOG.TXT"), "result two\r\n");
    UploadCheckHook = nullptr;
}

TEST(Outbox, TwoHundredWaitingLinesAreNeverDropped) {
    TempWorkFolder folder;
    for (int i = 0; i < 200; ++i) AddOutboxLine(("result " + std::to_string(i)).c_str());
    EXPECT_EQ(OutboxLineCount(), 200);
    ResetTextFileCacheForTesting();  // as after a restart
    EXPECT_EQ(OutboxLineCount(), 200);
    for (int i = 0; i < 200; ++i) {
        std::string line;
        ASSERT_TRUE(GetFirstOutboxResult(&line));
        EXPECT_EQ(line, "result " + std::to_string(i));
        RemoveFirstOutboxResult();
    }
    EXPECT_EQ(OutboxLineCount(), 0);
}
