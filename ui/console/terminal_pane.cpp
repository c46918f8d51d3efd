// Terminal front end of the output pane.
#include "ui/console/terminal_pane.h"

#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/hooks.h"
#include "ui/pane/output_pane.h"

namespace {

// On a terminal every line shows at once. A file or a pipe gets the lines held in the stream's
// buffer and written out every fifth of a second (FlushTerminalPane) and before the queue line
// records progress: values that end in milliseconds print thousands of lines a second, one write
// each when flushed line by line.
bool onTerminal = false;

// Characters (UTF-8 code points) of the last line printed: on a terminal narrower than the line it
// took several rows, and its replacement must clear them all. The pane serialises its
// notifications, one at a time.
int lastLineWidth = 0;

int CodePoints(const char* line) {
    int n = 0;
    for (const char* c = line; *c != '\0'; ++c) n += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    return n;
}

void LinesAdded(const char* const* lines, int count) {
    for (int i = 0; i < count; ++i) std::printf("%s\n", lines[i]);
    if (count > 0) lastLineWidth = CodePoints(lines[count - 1]);
    if (onTerminal) std::fflush(stdout);
}

void LastLineChanged(const char* line) {
    // The line being replaced is the last one printed: go up the rows it took (at the terminal's
    // width now, as terminals rewrap their lines when resized), clear to the end of the screen, print
    // anew.
    if (onTerminal) {
        winsize size{};
        const int columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
        std::printf("\033[%dA\r\033[J%s\n", TerminalRowsTaken(lastLineWidth, columns), line);
        std::fflush(stdout);
    } else {
        std::printf("%s\n", line);
    }
    lastLineWidth = CodePoints(line);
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

int TerminalRowsTaken(int characters, int columns) {
    if (columns <= 0 || characters <= columns) return 1;
    return (characters + columns - 1) / columns;
}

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
