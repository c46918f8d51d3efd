#include "core/password.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "core/settings.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

TEST(Password, RoundTripNeverStoresClearText) {
    TempWorkFolder folder;
    StorePassword("s3cret pass");
    std::string file = folder.Read("POWERHUNT.INI");
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    EXPECT_NE(file.find(std::string("Password=") + kProtectedPrefix), std::string::npos);
    EXPECT_EQ(LoadPassword(), "s3cret pass");

    struct stat st;
    ASSERT_EQ(stat(PasswordKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Password, ClearValueIsSealedAtOnceWhenRead) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "Password=hunter2\r\n");
    EXPECT_EQ(LoadPassword(), "hunter2");
    EXPECT_EQ(folder.Read("POWERHUNT.INI").find("hunter2"), std::string::npos);
    EXPECT_EQ(LoadPassword(), "hunter2");
}

TEST(Password, ForeignOrDamagedValueReadsAsNoPassword) {
    TempWorkFolder folder;
    std::string sealed = ProtectPassword("mine");
    ASSERT_FALSE(sealed.empty());
    ASSERT_EQ(std::remove(PasswordKeyPath().c_str()), 0);  // as if sealed with another user's key
    std::string clear = "unchanged";
    EXPECT_EQ(UnprotectPassword(sealed, &clear), PasswordState::Unreadable);
    EXPECT_EQ(clear, "");

    const char* damaged[] = {"PH1:", "PH1:!!!!", "PH1:AAAA", "PH1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};
    for (const char* value : damaged) EXPECT_EQ(UnprotectPassword(value, &clear), PasswordState::Unreadable) << value;

    PaneCapture capture;
    SetSetting("Password", sealed.c_str());
    EXPECT_EQ(LoadPassword(), "");
    EXPECT_TRUE(capture.Contains("password cannot be read"));
}
