// Calls from the core up into higher layers go through these hooks, each with a harmless default
// (nullptr: nothing happens). The program's start-up fills them.
#pragma once
#include <string>

// Asks the upload scheduler whether a connection is due (the network client fills it).
extern void (*UploadCheckHook)();

// Menu state 0 idle, 1 running, 2 stopping (the front end fills it).
extern void (*MenuStateHook)(int state);

// Tray icon actions.
enum TrayAction { TrayAdd = 0, TrayModify = 1, TrayDelete = 2 };
extern void (*TrayIconHook)(int action, const char* tip);

// Message box: text, caption, icon (0 information, 1 warning, 2 error).
enum MessageIcon { MessageInformation = 0, MessageWarning = 1, MessageError = 2 };
extern void (*ShowMessageHook)(const char* text, const char* caption, int icon);

// The check of the machine's arithmetic before the first search of a start (the self-test fills it):
// fills `summary` with one line without a line end; false means the machine computes wrong results.
extern bool (*ComputeCheckHook)(std::string* summary);

// Before the queue line records progress (UpdateWorkItem): the front end writes out the output-pane
// lines it holds (the console holds those that go to a file or a pipe), so that a kill after the save
// loses none that belong to work the queue counts as done.
extern void (*ProgressSaveHook)();

// Convenience wrappers that honour the defaults.
void UploadCheck();
void UpdateTrayIcon(int action, const char* tip);
void ShowMessage(const char* text, const char* caption, int icon);
void BeforeProgressSave();
