// Work handed from any thread to the GUI thread without waiting for it: a queue under a mutex, and
// an eventfd that the GUI thread's event loop watches. A computing thread never blocks here, and
// everything it hands over is guarded by a lock that thread checkers can follow.
#pragma once
#include <functional>

// Called on the GUI thread once the application object exists; later calls do nothing.
void InstallGuiPost();
// True on the thread that called InstallGuiPost.
bool OnGuiThread();
// Queues `work` to run on the GUI thread from its event loop. Any thread; returns at once. Dropped
// before InstallGuiPost has run.
void PostToGui(std::function<void()> work);
// Runs `work` at once on the GUI thread, else posts it.
void RunOnGui(std::function<void()> work);
