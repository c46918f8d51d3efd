// Start-up and the end of the desktop program: working folder, single instance per folder and
// processor, settings, window placement, tray, start at login, network threads, and the ways a
// session ends (the session manager, SIGTERM, SIGINT, SIGHUP).
#pragma once
#include <QList>
#include <QMargins>
#include <QRect>
#include <string>
#include <vector>

// The whole program: returns its exit code.
int GuiMain(int argc, char** argv);

// Start-up once the QApplication exists (arguments without the program name): -1 when the event loop
// is to run, otherwise the exit code: 0 for a second copy, which has asked the first to show itself;
// 1 when the copy that runs has no window to show (powerhunt-cli) or does not answer, which this
// copy says on standard error and in a message box.
int StartProgram(const std::vector<std::string>& args);
// After the event loop: shutdown if not done yet, the control socket closed, the file cache freed.
void FinishProgram();

// Where a stored window rectangle goes so that the whole window, with its frame, lies on a screen:
// the screen it overlaps most (the nearest when it overlaps none), moved inside that screen's free
// area and made smaller only when it is larger than the area. A rectangle already inside stays.
QRect PlacementOnScreen(const QRect& stored, const QMargins& frame, const QList<QRect>& screens);

// The request a second copy sends through the control socket.
constexpr const char* kRaiseRequest = "raise-window";
