// Terminal front end of the output pane.
#include "ui/console/terminal_pane.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/hooks.h"
#include "ui/pane/output_pane.h"

namespace {

// On a terminal every line shows at once. A file or a pipe gets the lines held in the stream's
// buffer and written out every fifth of a second (FlushTerminalPane) and before the queue line
// records progress: values that end in milliseconds print thousands of lines a second, one write
// each when flushed line by line.
bool onTerminal = false;

void LinesAdded(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i) std::printf("%s\n", lines[i]);
    if (onTerminal) std::fflush(stdout);
}

void LastLineChanged(const char* line) {
    // The line being replaced is the last one printed: go up one line, clear it, print anew.
    if (onTerminal) {
        std::printf("\033[1A\r\033[K%s\n", line);
        std::fflush(stdout);
    } else {
        std::printf("%s\n", line);
    }
}

void TitleChanged(const char* title) {
    if (!onTerminal) return;
    std::printf("\033]0;%s\007", title);
    std::fflush(stdout);
}

const PaneListener kTerminalListener{LinesAdded, LastLineChanged, TitleChanged};

// A reader that goes away (`powerhunt-cli | head -3`) must not kill the program in the middle of a
// value, without its checkpoints: the broken pipe becomes the SIGTERM that stops the computation
// cleanly. The main loop takes SIGTERM with sigwait, so only kill() runs in the handler.
void StopOnBrokenPipe(int) { kill(getpid(), SIGTERM); }

}  // namespace

void InstallTerminalPane() {
    onTerminal = isatty(STDOUT_FILENO) == 1;
    struct sigaction action {};
    action.sa_handler = StopOnBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
    if (!onTerminal) ProgressSaveHook = FlushTerminalPane;
    SetPaneListener(&kTerminalListener);
}

void FlushTerminalPane() { std::fflush(stdout); }

// The hook stays: threads in their last steps may still save progress.
void RemoveTerminalPane() {
    SetPaneListener(nullptr);
    std::fflush(stdout);
}
