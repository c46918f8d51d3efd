// A child process that works in a private temporary folder: the self-test's searches write their
// results, queue and checkpoint files there and change only the child's copy of the program's
// state, so nothing of the running program is disturbed, and a crash ends only the child.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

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

// Inside the body of a private child: a helper process that runs part of the work at the same time,
// in a folder of its own below the child's, while the child relays its lines. It ends with the child.
struct HelperProcess {
    std::string folder;  // below the child's
    pid_t pid = -1;
    int lines = -1;  // read end of its pipe
    std::string pending;
    std::vector<std::string> ranHere;  // when no process could be started: the lines of `body` run here
    size_t nextRanHere = 0;
};
// Starts `body` in the helper of that number (several may run at once); when no process can be
// started, runs it here at once instead.
HelperProcess StartHelperProcess(int number, const std::function<void(const LineSender& send)>& body);
// The helper's next line; false when it has ended.
bool NextHelperLine(HelperProcess* helper, std::string* line);
// Waits for the helper and removes its folder (nothing when it has been waited for already). A helper that
// crashed ends the calling child the same way, so that the crash is reported as the child's own.
void FinishHelperProcess(HelperProcess* helper);

// Shorter limits for the stuck child (tests): processor seconds since the last line, and seconds
// asleep without a word.
void SetStuckLimitsForTesting(double busyCpuSeconds, int silentSleepSeconds);
