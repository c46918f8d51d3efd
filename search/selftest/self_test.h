// The self-test: known answers of every search family and kernel width, run before the first
// computation of a start and on demand, so that a machine that computes wrong results (overclocked,
// overheated, faulty memory) is caught before it uploads anything.
//
// Every run happens in a child process working in a private temporary folder, with a helper process
// of its own that runs part of the cases at the same time: the caller's queue, results file, outbox,
// checkpoints, settings, output pane and search state are never touched, and a crash of the
// computation is reported as a failure instead of ending the program. The functions may be called
// from any thread, with other threads of the program running; they block until done.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using SelfTestPrinter = std::function<void(const std::string&)>;

// Runs every known answer once (a tenth of a second), printing one line per case ("<case>: OK" or
// "<case>: FAILED, <the difference>") and a closing summary line. True when every case agrees.
bool RunSelfTest(const SelfTestPrinter& printLine);

// Runs the known answers in rounds until one disagrees or `stop` becomes true, printing a line per
// round and the lines of the cases that failed. Returns 1 after a difference, 0 when stopped without
// one.
int RunStressTest(const SelfTestPrinter& printLine, const std::atomic<bool>& stop);

// The check before the first computation of a start: runs every known answer quietly and fills
// `summary` with one line (without a line end) to show in the output pane and the results file: the
// count and time when all agree, else what failed and the first failing case. False when some case
// failed; the caller then refuses to compute and says so.
bool RunStartupSelfTest(std::string* summary);

// RunSelfTest and RunStressTest on a given list of known answers (tests give altered lists).
struct KnownAnswer;
bool RunKnownAnswers(const std::vector<KnownAnswer>& answers, const SelfTestPrinter& printLine);
int RunStressTestOn(const std::vector<KnownAnswer>& answers, const SelfTestPrinter& printLine,
                    const std::atomic<bool>& stop);
