// The output pane on a terminal, through a pseudo-terminal of a set width.
#include "ui/console/terminal_pane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/pane/output_pane.h"

// A progress line that wrapped on a narrow terminal left its first rows behind: the replacement went
// up one row only.
TEST(TerminalPane, ProgressLineReplacesEveryRowTheLastLineTook) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 30;
    ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);

    std::fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);
    InstallTerminalPane();
    PrintOutput((std::string(70, 'a') + "\n").c_str());  // three rows at 30 columns
    OverwriteLastLine.store(1);
    PrintOutput((std::string(30, 'b') + "\n").c_str());  // fills one row exactly
    OverwriteLastLine.store(1);
    PrintOutput("short\n");
    RemoveTerminalPane();
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);

    std::string shown;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    close(master);
    EXPECT_NE(shown.find("\033[3A\r\033[J" + std::string(30, 'b')), std::string::npos) << shown;
    EXPECT_NE(shown.find("\033[1A\r\033[Jshort"), std::string::npos) << shown;
}

TEST(TerminalPane, RowsTakenByALine) {
    struct Case {
        int characters, columns, rows;
    } cases[] = {{0, 30, 1}, {29, 30, 1}, {30, 30, 1}, {31, 30, 2}, {127, 40, 4}, {127, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TerminalRowsTaken(c.characters, c.columns), c.rows) << c.characters << " " << c.columns;
}
