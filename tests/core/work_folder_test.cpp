// Files of the work folder that exist but cannot be read, planted links, a folder that cannot be
// written, and the temporary files a kill leaves behind.
#include "core/work_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <cerrno>
#include <string>

#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

// "Missing" reads as empty, "unreadable" is never taken as empty and then overwritten: UserID, the
// server settings and every queued item would go.
TEST(WorkFolder, UnreadableFileIsNamedAndNeverRewritten) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "UserID=77\r\nDialup=2\r\n");
    ASSERT_EQ(mkdir(folder.File("WORKSUM.INI").c_str(), 0700), 0);
    EXPECT_EQ(UnreadableWorkFileMessage(),
              "Cannot read WORKSUM.INI: Is a directory; the file is left as it is.\n");
    EXPECT_EQ(TryQueueWorkLine("VELTO=3,10,20,64"), QueueAddResult::NotWritten);
    EXPECT_TRUE(FolderExists(folder.File("WORKSUM.INI").c_str()));
    EXPECT_EQ(GetSettingInt("UserID"), 77);
}

// Mode 000 for a normal user (root reads it anyway, so the case needs a normal user).
TEST(WorkFolder, FileWithoutReadPermissionIsNotTakenAsEmpty) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "UserID=77\r\n");
    chmod(folder.File("POWERHUNT.INI").c_str(), 0);
    EXPECT_EQ(UnreadableWorkFileMessage(),
              "Cannot read POWERHUNT.INI: Permission denied; the file is left as it is.\n");
    EXPECT_FALSE(SetSetting("Priority", "3"));
    chmod(folder.File("POWERHUNT.INI").c_str(), 0600);
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "UserID=77\r\n");
}

// A link in place of a line file is neither followed nor replaced by a plain file: the work folder
// holds its own files, and two copies sharing one queue would overwrite each other's lines.
TEST(WorkFolder, SymbolicLinkInPlaceOfAFileIsRefusedAndLeftAlone) {
    TempWorkFolder elsewhere, folder;  // the last one made is the current folder
    elsewhere.Write("target", "UserID=5\r\n");
    ASSERT_EQ(symlink(elsewhere.File("target").c_str(), folder.File("POWERHUNT.INI").c_str()), 0);
    EXPECT_EQ(
        UnreadableWorkFileMessage(),
        "POWERHUNT.INI is a symbolic link: the work folder must hold the file itself, which no other copy "
        "shares; it is left as it is.\n");
    EXPECT_FALSE(SetSetting("Priority", "3"));
    EXPECT_TRUE(IsSymbolicLink(folder.File("POWERHUNT.INI").c_str()));
    EXPECT_EQ(elsewhere.Read("target"), "UserID=5\r\n");
}

// A link planted at the old fixed temporary name (the program often runs as root) is never written
// through: the temporary file has a fresh name, created exclusively.
TEST(WorkFolder, PlantedTemporaryLinkIsNotWrittenThrough) {
    TempWorkFolder elsewhere, folder;  // the last one made is the current folder
    elsewhere.Write("passwd", "root:x:0:0\n");
    for (const char* planted : {"WORKSUM.INI.tmp", "POWERHUNT.INI.tmp"})
        ASSERT_EQ(symlink(elsewhere.File("passwd").c_str(), folder.File(planted).c_str()), 0);
    ASSERT_TRUE(QueueWorkLine("VELTO=3,10,20,64"));
    ASSERT_TRUE(SetSetting("Priority", "3"));
    EXPECT_EQ(elsewhere.Read("passwd"), "root:x:0:0\n");
    EXPECT_EQ(folder.Read("WORKSUM.INI"), "VELTO=3,10,20,64\r\n");
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "Priority=3\r\n");
    EXPECT_EQ(UnreadableWorkFileMessage(), "");
}

TEST(WorkFolder, FolderThatCannotBeWrittenIsNamed) {
    TempWorkFolder folder;
    EXPECT_EQ(UnwritableWorkFolderMessage(), "");
    // A folder removed under the program refuses new files even to root, as mode 555 does to a user.
    ASSERT_EQ(mkdir(folder.File("gone").c_str(), 0700), 0);
    ASSERT_EQ(chdir(folder.File("gone").c_str()), 0);
    ASSERT_EQ(rmdir(folder.File("gone").c_str()), 0);
    std::string message = UnwritableWorkFolderMessage();
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    EXPECT_EQ(message.rfind("Cannot write in the folder ", 0), 0u) << message;
    EXPECT_NE(message.find("No such file or directory; nothing is computed until it can be written.\n"),
              std::string::npos)
        << message;
}

// Each replacement has its own temporary name, so a kill in the middle of one leaves a file that no
// later replacement reuses: such files are removed at the next start once they are a minute old.
TEST(WorkFolder, StaleTemporaryFilesAreRemoved) {
    TempWorkFolder folder;
    for (const char* name : {"WORKSUM.INI.tmp-aB3xYz", "S2-50.5.tmp-000000", "WORKSUM.INI.tmp-fresh1",
                             "notes.tmp-1", "WORKSUM.INI.tmp"})
        folder.Write(name, "x");
    utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
    for (const char* name :
         {"WORKSUM.INI.tmp-aB3xYz", "S2-50.5.tmp-000000", "notes.tmp-1", "WORKSUM.INI.tmp"})
        utime(folder.File(name).c_str(), &old);
    RemoveStaleTemporaryWorkFiles();
    EXPECT_FALSE(folder.Exists("WORKSUM.INI.tmp-aB3xYz"));
    EXPECT_FALSE(folder.Exists("S2-50.5.tmp-000000"));
    EXPECT_TRUE(folder.Exists("WORKSUM.INI.tmp-fresh1"));  // a replacement may be writing it
    EXPECT_TRUE(folder.Exists("notes.tmp-1"));
    EXPECT_TRUE(folder.Exists("WORKSUM.INI.tmp"));
}
