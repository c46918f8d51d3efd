// Start-up and the end of the desktop program: working folder, single instance per folder and
// processor, settings, window placement, tray, start at login, network threads, and the ways a
// session ends (the session manager, SIGTERM, SIGINT, SIGHUP).
#pragma once
#include <string>
#include <vector>

// The whole program: returns its exit code.
int GuiMain(int argc, char** argv);

// Start-up once the QApplication exists (arguments without the program name): -1 when the event loop
// is to run, otherwise the exit code (0 for a second copy, which has asked the first to show itself).
int StartProgram(const std::vector<std::string>& args);
// After the event loop: shutdown if not done yet, the control socket closed, the file cache freed.
void FinishProgram();

// The request a second copy sends through the control socket.
constexpr const char* kRaiseRequest = "raise-window";
