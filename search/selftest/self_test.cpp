// Running the known answers in the private child process: once for the self-test and the check
// before the first computation, in rounds for the stress test.
#include "search/selftest/self_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "search/selftest/known_answers.h"
#include "search/selftest/private_run.h"

namespace {

// A child that inherited a lock held by another thread at the fork is killed and tried again after a
// pause that grows, so that a burst of queue or settings rewrites by that thread can end first.
constexpr int kAttempts = 5;
constexpr auto kRetryPause = std::chrono::milliseconds(500);

struct Round {
    int cases = 0;
    int failures = 0;
    std::string firstFailure;  // the line of the first case that failed
    std::string abnormal;      // how the child ended when it did not finish
    bool stopped = false;
    double seconds = 0;
};

// The line of one case: "<name>: OK" or "<name>: FAILED, …".
std::string CaseLine(const KnownAnswer& known) {
    std::string verdict;
    try {
        verdict = CompareKnownAnswer(known, RunKnownAnswer(known));
    } catch (const std::exception& e) {
        verdict = std::string("FAILED, ") + e.what();
    }
    return known.name + ": " + verdict;
}

// In the child: the cases of each lane above 0 run at the same time in a helper process of their own.
// The lines go out in the order of the list; those of the child's own cases as soon as the cases
// before them are done.
void RunCases(const std::vector<KnownAnswer>& answers, const LineSender& send) {
    int lanes = 1;
    for (const KnownAnswer& known : answers) lanes = std::max(lanes, known.lane + 1);
    std::vector<HelperProcess> helpers(static_cast<size_t>(lanes));
    for (int lane = 1; lane < lanes; ++lane) {
        helpers[static_cast<size_t>(lane)] =
            StartHelperProcess(lane, [&answers, lane](const LineSender& helperSend) {
                for (const KnownAnswer& known : answers)
                    if (known.lane == lane) helperSend(CaseLine(known));
            });
    }
    size_t sent = 0;
    std::vector<std::string> held;  // lines of this process's cases that follow one of a helper
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].lane != 0) continue;
        std::string line = CaseLine(answers[i]);
        if (i == sent) {
            send(line);
            ++sent;
        } else {
            held.push_back(std::move(line));
        }
    }
    size_t nextHeld = 0;
    int failedLane = 0;
    for (size_t i = sent; i < answers.size(); ++i) {
        const int lane = answers[i].lane;
        std::string line;
        if (lane == 0) {
            send(held[nextHeld++]);
        } else if (NextHelperLine(&helpers[static_cast<size_t>(lane)], &line)) {
            send(line);
        } else {
            failedLane = lane;  // it ended early; how is told by FinishHelperProcess
            break;
        }
    }
    // The helper that ended early first, so that its own end is the one reported and not that of
    // another one cut off by it.
    if (failedLane != 0) FinishHelperProcess(&helpers[static_cast<size_t>(failedLane)]);
    for (HelperProcess& helper : helpers) FinishHelperProcess(&helper);
}

// One pass over every case in a private child. The child sends one line per case, "<name>: OK" or
// "<name>: FAILED, …"; `printCase` (may be empty) gets the lines chosen by `everyCase`.
Round RunRound(const std::vector<KnownAnswer>& answers, const SelfTestPrinter& printCase, bool everyCase,
               const std::atomic<bool>* stop) {
    Round round;
    const auto began = std::chrono::steady_clock::now();
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        round = Round{};
        std::vector<std::string> lines;
        auto body = [&answers](const LineSender& send) { RunCases(answers, send); };
        auto onLine = [&](const std::string& line) {
            ++round.cases;
            const bool ok = line.size() >= 4 && line.compare(line.size() - 4, 4, ": OK") == 0;
            if (!ok && round.failures++ == 0) round.firstFailure = line;
            lines.push_back(line);
        };
        PrivateRunResult run = RunInPrivateProcess(body, onLine, stop);
        if (run.stuck && attempt < kAttempts) {
            std::this_thread::sleep_for(kRetryPause * attempt);
            if (stop != nullptr && stop->load()) {
                round.stopped = true;
                break;
            }
            continue;
        }
        for (const std::string& line : lines) {
            const bool ok = line.size() >= 4 && line.compare(line.size() - 4, 4, ": OK") == 0;
            if (printCase && (everyCase || !ok)) printCase(line);
        }
        round.stopped = run.stopped;
        const bool missing = round.cases < static_cast<int>(answers.size());
        if (!run.stopped && (!run.completed || missing)) {
            round.abnormal = run.completed ? "the self-test process ended early" : run.failure;
            if (missing)
                round.abnormal += " after " + std::to_string(round.cases) + " of " +
                                  std::to_string(answers.size()) + " known answers";
        }
        break;
    }
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return round;
}

bool Passed(const Round& round, size_t expectedCases) {
    return round.abnormal.empty() && round.failures == 0 && round.cases == static_cast<int>(expectedCases);
}

std::string Summary(const Round& round, size_t total) {
    char text[160];
    if (!round.abnormal.empty()) return "Self-test FAILED: " + round.abnormal;
    if (round.failures == 0) {
        std::snprintf(text, sizeof text, "Self-test: %d known answers OK in %.2f seconds", round.cases,
                      round.seconds);
        return text;
    }
    std::snprintf(text, sizeof text, "Self-test FAILED: %d of %zu known answers differ", round.failures,
                  total);
    return text;
}

}  // namespace

bool RunKnownAnswers(const std::vector<KnownAnswer>& answers, const SelfTestPrinter& printLine) {
    Round round = RunRound(answers, printLine, true, nullptr);
    printLine(Summary(round, answers.size()));
    return Passed(round, answers.size());
}

bool RunSelfTest(const SelfTestPrinter& printLine) { return RunKnownAnswers(KnownAnswers(), printLine); }

int RunStressTest(const SelfTestPrinter& printLine, const std::atomic<bool>& stop) {
    return RunStressTestOn(KnownAnswers(), printLine, stop);
}

int RunStressTestOn(const std::vector<KnownAnswer>& answers, const SelfTestPrinter& printLine,
                    const std::atomic<bool>& stop) {
    char text[160];
    for (int number = 1;; ++number) {
        Round round = RunRound(answers, printLine, false, &stop);
        if (round.stopped) {
            std::snprintf(text, sizeof text, "Stress test stopped after %d rounds without a difference",
                          number - 1);
            printLine(text);
            return 0;
        }
        if (!Passed(round, answers.size())) {
            printLine("Stress test round " + std::to_string(number) + ": " + Summary(round, answers.size()));
            return 1;
        }
        std::snprintf(text, sizeof text, "Stress test round %d: %d known answers OK (%.2f seconds)", number,
                      round.cases, round.seconds);
        printLine(text);
        if (stop.load()) {
            std::snprintf(text, sizeof text, "Stress test stopped after %d rounds without a difference",
                          number);
            printLine(text);
            return 0;
        }
    }
}

bool RunStartupSelfTest(std::string* summary) {
    const std::vector<KnownAnswer>& answers = KnownAnswers();
    Round round = RunRound(answers, nullptr, false, nullptr);
    const bool passed = Passed(round, answers.size());
    *summary = Summary(round, answers.size());
    if (!passed && !round.firstFailure.empty()) *summary += " (first: " + round.firstFailure + ")";
    return passed;
}
