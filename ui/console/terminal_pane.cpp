// Terminal front end of the output pane.
#include "ui/console/terminal_pane.h"

#include <cstdio>
#include <unistd.h>

#include "ui/pane/output_pane.h"

namespace {

bool onTerminal = false;

void LinesAdded(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i) std::printf("%s\n", lines[i]);
    std::fflush(stdout);
}

void LastLineChanged(const char* line) {
    // The line being replaced is the last one printed: go up one line, clear it, print anew.
    if (onTerminal) std::printf("\033[1A\r\033[K%s\n", line);
    else std::printf("%s\n", line);
    std::fflush(stdout);
}

void TitleChanged(const char* title) {
    if (!onTerminal) return;
    std::printf("\033]0;%s\007", title);
    std::fflush(stdout);
}

const PaneListener kTerminalListener{LinesAdded, LastLineChanged, TitleChanged};

}  // namespace

void InstallTerminalPane() {
    onTerminal = isatty(STDOUT_FILENO) == 1;
    SetPaneListener(&kTerminalListener);
}

void RemoveTerminalPane() { SetPaneListener(nullptr); }
