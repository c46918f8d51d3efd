// A child process that works in a private temporary folder: the self-test's searches write their
// results, queue and checkpoint files there and change only the child's copy of the program's
// state, so nothing of the running program is disturbed, and a crash ends only the child.
#pragma once
#include <atomic>
#include <functional>
#include <string>

using LineSender = std::function<void(const std::string&)>;

struct PrivateRunResult {
    bool completed = false;  // the body ran to its end
    bool stopped = false;    // ended early because `stop` became true
    bool stuck = false;      // killed after sleeping silently (see below); worth another try
    std::string failure;     // when neither: how the child ended ("ended by signal 11", …)
};

// Forks a child that makes a fresh temporary folder its current folder, starts with empty settings,
// queue and outbox, prints nothing to the output pane, ignores the terminal's interrupt and runs
// `body`. Every line the body sends reaches `onLine` in the calling process as it arrives. When
// `stop` (may be null) becomes true the child is killed. A child that waits forever for a lock that
// another thread held at the moment of the fork (asleep without a word for long, or spinning through
// many seconds of processor time since its last line) is killed and reported as stuck. The folder is
// removed afterwards.
PrivateRunResult RunInPrivateProcess(const std::function<void(const LineSender& send)>& body,
                                     const std::function<void(const std::string& line)>& onLine,
                                     const std::atomic<bool>* stop);

// Shorter limits for the stuck child (tests): processor seconds since the last line, and seconds
// asleep without a word.
void SetStuckLimitsForTesting(double busyCpuSeconds, int silentSleepSeconds);
