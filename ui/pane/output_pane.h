// The output pane: a 48-line buffer of the last completed lines, and the status title. Every thread
// prints here; the window (or the terminal) is told through a listener that a front end installs.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

constexpr int kPaneLines = 48;
constexpr int kPaneLineBytes = 128;  // 127 characters and the terminator

// When set, the next PrintOutput rewrites line 1 in place; PrintOutput clears it. One flag for all
// threads: it applies to whichever thread prints next.
extern std::atomic<int32_t> OverwriteLastLine;

// Adds text to the pane ("\n" ends a line). Any thread. Does nothing once ShuttingDown is set.
void PrintOutput(const char* text);

// printf-style convenience over PrintOutput; the formatted text is cut at 1023 characters.
void PrintOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows "Powerhunt - <text>" as the title and the tray tip. Does nothing once ShuttingDown is set.
void SetStatusTitle(const char* text);

// Copy of line i (0 … 47), read under the pane's lock. Line 1 is the newest completed line.
std::string GetOutputLine(int i);

// The front end's side. Callbacks run on the printing thread, outside the buffer lock but serialised
// with each other, after the buffer has changed:
// - linesAdded: the lines one PrintOutput completed in append mode, oldest first (may be zero lines,
//   when the text did not end a line);
// - lastLineChanged: the new text of line 1 after a PrintOutput in overwrite mode;
// - titleChanged: the full title text "Powerhunt - …".
struct PaneListener {
    void (*linesAdded)(const char* const* lines, int count) = nullptr;
    void (*lastLineChanged)(const char* line) = nullptr;
    void (*titleChanged)(const char* title) = nullptr;
};

// Installs the listener (nullptr removes it). Without one the notifications are dropped and the buffer
// still behaves the same.
void SetPaneListener(const PaneListener* listener);

// Empties the buffer (tests, and a front end that starts afresh).
void ResetOutputPane();
