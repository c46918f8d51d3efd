// The self-test: every known answer agrees on this machine and leaves the program's folder and state
// alone; a changed answer, a crash or a stop is reported as such; and every expected line is a fact
// about integers, not merely what the program happened to print.
#include "search/selftest/self_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "search/selftest/known_answers.h"
#include "search/selftest/private_run.h"
#include "tests/search/quarn/quarn_reference.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

// The length is checked first; otherwise the unsigned subtraction would wrap for a text shorter
// than its tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The result includes "." and "..", so an empty folder gives those two names, while one that
// cannot be opened gives an empty set.
std::set<std::string> FolderEntries(const std::string& path) {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

// A folder of the program's files, loaded into memory as a running copy would have them, with a
// private TMPDIR so that a leftover child folder would show.
struct UserFolder {
    TempWorkFolder folder;
    std::string tmp;
    // Compared byte for byte after the self-test, line ends included.
    std::map<std::string, std::string> files = {
        {"POWERHUNT.INI", "DIALUP=1\r\nUserName=tester\r\n"},
        {"WORKSUM.INI", "QUARN=5,131,136,2\r\n"},
        {"SOLUTION.TXT", "an earlier result\r\n"},
        {"LOG.TXT", "an earlier outbox line\r\n"},
    };
    // The order matters: the files are written first, reading a setting and the queue then loads
    // them, and the list of entries is taken last so that it covers whatever the loading itself
    // left in the folder.
    UserFolder() {
        for (const auto& [name, content] : files) folder.Write(name, content);
        tmp = folder.File("tmp");
        mkdir(tmp.c_str(), 0700);
        // Folders created under TMPDIR now land inside this user folder, where ExpectUntouched can
        // list them.
        setenv("TMPDIR", tmp.c_str(), 1);
        // A non-fatal check, since a fatal one cannot be used in a constructor.
        EXPECT_EQ(GetSettingInt("DIALUP"), 1);
        EXPECT_EQ(GetQueueCount(), 1);
        entries = FolderEntries(folder.path());
    }
    std::set<std::string> entries;
    ~UserFolder() { unsetenv("TMPDIR"); }
    // Checks three things: the content of the four files, the names in the folder, and that the
    // private TMPDIR is empty again.
    void ExpectUntouched() const {
        for (const auto& [name, content] : files) EXPECT_EQ(folder.Read(name), content) << name;
        EXPECT_EQ(FolderEntries(folder.path()), entries);
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ(FolderEntries(tmp), (std::set<std::string>{".", ".."})) << "the private folder is removed";
    }
};

// Runs a self-test with a printer that stores each line. The verdict goes out through the pointer
// because the lines are the return value.
Lines Collect(const std::function<bool(const SelfTestPrinter&)>& run, bool* result) {
    Lines lines;
    *result = run([&lines](const std::string& line) { lines.push_back(line); });
    return lines;
}

TEST(SelfTest, EveryKnownAnswerAgreesAndNothingOfTheProgramIsTouched) {
    UserFolder user;
    PaneCapture pane;
    // A stop is already pending here. The self-test must run to its end all the same and leave
    // both bits as it found them.
    ControlFlags.store(StopRequested | DisplayRequested);
    bool passed = false;
    Lines lines = Collect(RunSelfTest, &passed);
    EXPECT_TRUE(passed);
    const std::vector<KnownAnswer>& answers = KnownAnswers();
    // One line per answer in list order, then the summary.
    ASSERT_EQ(lines.size(), answers.size() + 1);
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(lines[i], answers[i].name + ": OK");
    // rfind with position 0 tests for a prefix, which leaves the varying time at the end of the
    // line unchecked.
    EXPECT_EQ(lines.back().rfind("Self-test: " + std::to_string(answers.size()) + " known answers OK in ", 0),
              0u)
        << lines.back();
    // Every family and every width of every general kernel kind is there.
    for (const char* name : {"Plain one-left kernel, width 32", "Sieved several-left kernel, width 1",
                             "FAST kernel, width 16", "AVL search", "Quarn", "Velto"}) {
        bool seen = false;
        for (const KnownAnswer& a : answers) seen = seen || a.name.find(name) != std::string::npos;
        EXPECT_TRUE(seen) << name;
    }
    user.ExpectUntouched();
    EXPECT_TRUE(pane.Lines().empty());
    EXPECT_EQ(ControlFlags.load(), uint32_t{StopRequested | DisplayRequested});
    EXPECT_EQ(GetQueueCount(), 1);
}

TEST(SelfTest, StartupCheckGivesOneSummaryLine) {
    UserFolder user;
    std::string summary;
    EXPECT_TRUE(RunStartupSelfTest(&summary));
    EXPECT_EQ(summary.rfind("Self-test: ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" known answers OK in "), std::string::npos) << summary;
    // The summary has to be a single line without a line end.
    EXPECT_EQ(summary.find('\n'), std::string::npos);
    user.ExpectUntouched();
}

// A copy killed during its self-test leaves its private folder; the next self-test removes the
// folders of processes that have ended and keeps those of running ones.
TEST(SelfTest, FoldersLeftByKilledCopiesAreRemoved) {
    UserFolder user;
    pid_t ended = fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its process number still
    // exists; after this the number belongs to no process.
    waitpid(ended, nullptr, 0);
    // The number in the folder's name tells whose folder it is. The first belongs to the child
    // that has ended, the second to this test, which is still running.
    const std::string left = user.tmp + "/powerhunt-selftest-" + std::to_string(ended) + "-AbC123";
    const std::string running = user.tmp + "/powerhunt-selftest-" + std::to_string(getpid()) + "-XyZ789";
    for (const std::string& folder : {left, running}) {
        mkdir(folder.c_str(), 0700);
        // A file inside makes the removal deal with a folder that is not empty.
        FILE* file = std::fopen((folder + "/SOLUTION.TXT").c_str(), "w");
        std::fputs("(3,2) 2 done in 0 seconds\r\n", file);
        std::fclose(file);
    }
    std::string summary;
    EXPECT_TRUE(RunStartupSelfTest(&summary));
    EXPECT_EQ(
        FolderEntries(user.tmp),
        (std::set<std::string>{".", "..", "powerhunt-selftest-" + std::to_string(getpid()) + "-XyZ789"}));
}

// A copy of the known answers with one case of each kind of difference: a changed line, a line
// written but not expected, and a line expected but not written.
std::vector<KnownAnswer> Altered() {
    std::vector<KnownAnswer> answers = KnownAnswers();
    for (KnownAnswer& a : answers) {
        // The true line is 41^3 = 40^3 + 17^3 + 2^3, that is 68921 = 64000 + 4913 + 8; ending in 3
        // would give 68940.
        if (a.name == "Plain one-left kernel, width 1") a.expected[0] = "(3,1,3) 41=40+17+3";
        if (a.name == "AVL search, plain table") a.expected.pop_back();
        if (a.name == "Velto20 right search") a.expected.push_back("(6,2,3) 100000+99999-10-5-1");
    }
    return answers;
}

TEST(SelfTest, ChangedAnswersAreReportedWithTheirDifference) {
    UserFolder user;
    std::vector<KnownAnswer> answers = Altered();
    bool passed = true;
    Lines lines = Collect([&](const SelfTestPrinter& p) { return RunKnownAnswers(answers, p); }, &passed);
    EXPECT_FALSE(passed);
    // A difference does not end the round: each case still gets its line, and the summary comes
    // last.
    ASSERT_EQ(lines.size(), answers.size() + 1);
    std::map<std::string, std::string> verdicts;
    for (size_t i = 0; i < answers.size(); ++i) {
        ASSERT_EQ(lines[i].rfind(answers[i].name + ": ", 0), 0u) << lines[i];
        // The 2 skips the colon and space after the name.
        verdicts[answers[i].name] = lines[i].substr(answers[i].name.size() + 2);
    }
    EXPECT_EQ(verdicts["Plain one-left kernel, width 1"],
              "FAILED, line 1: expected \"(3,1,3) 41=40+17+3\", got \"(3,1,3) 41=40+17+2\"");
    EXPECT_EQ(verdicts["AVL search, plain table"],
              "FAILED, line 5: expected nothing, got \"(3,2,2) 12+1=10+9\" (4 lines expected, 5 written)");
    EXPECT_EQ(verdicts["Velto20 right search"],
              "FAILED, line 2: expected \"(6,2,3) 100000+99999-10-5-1\", got nothing (2 lines expected, 1 "
              "written)");
    int failed = 0;
    // Each comparison counts as 0 or 1, so this is the number of cases whose verdict is not OK.
    for (const auto& entry : verdicts) failed += entry.second != "OK";
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(lines.back(),
              "Self-test FAILED: 3 of " + std::to_string(answers.size()) + " known answers differ");
    user.ExpectUntouched();
}

// A case that dies from a signal while computing. It expects no lines, and the return is there
// only to give the lambda its type.
KnownAnswer Crash() {
    return {"crash",
            [] {
                // The computation runs in a child process, so this setting does not reach the test
                // program.
                prctl(PR_SET_DUMPABLE, 0);  // no core file
                raise(SIGSEGV);
                return std::string();
            },
            {}};
}

// Works on its own copy, so the same answer can be placed in several lanes of one list.
KnownAnswer InLane(KnownAnswer known, int lane = 1) {
    known.lane = lane;
    return known;
}

TEST(SelfTest, ACrashOfTheComputationIsAFailureNotTheProgramsEnd) {
    UserFolder user;
    std::vector<KnownAnswer> answers = {KnownAnswers().front(), Crash(), KnownAnswers().back()};
    bool passed = true;
    Lines lines = Collect([&](const SelfTestPrinter& p) { return RunKnownAnswers(answers, p); }, &passed);
    EXPECT_FALSE(passed);
    // The crash ends the round: one line for the first case, none for the crash or for the third
    // case, then the closing line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], ": OK")) << lines[0];
    // Signal 11, or an abort or exit status where a sanitizer catches the fault first.
    EXPECT_EQ(lines[1].rfind("Self-test FAILED: the self-test process ended with ", 0), 0u) << lines[1];
    EXPECT_TRUE(EndsWith(lines[1], "after 1 of 3 known answers")) << lines[1];
    user.ExpectUntouched();
}

// Cases of the helper processes report in their place in the list, and a helper's crash ends the
// round as a crash of the child would, after the lines of the cases before it, even where a helper
// after it is still computing or done.
TEST(SelfTest, CasesOfTheHelpersKeepTheirPlaceAndACrashEndsTheRound) {
    UserFolder user;
    const KnownAnswer fast = KnownAnswers().front();
    KnownAnswer other = fast;
    // The second name makes a swapped order visible, since the computation is the same as that of
    // the first answer.
    other.name = "again";
    const KnownAnswer velto = KnownAnswers().back();
    const KnownAnswer slowOK = {"slow",
                                [] {
                                    // Long enough that this helper is probably still busy when
                                    // another one crashes.
                                    usleep(200 * 1000);
                                    return std::string();
                                },
                                {}};
    // The lists differ in which helper takes which case and where the crash stands, including a
    // crash as the very first case.
    struct Case {
        std::vector<KnownAnswer> answers;
        Lines cases;          // the case lines that arrive
        std::string summary;  // the start of the closing line
    } cases[] = {
        {{InLane(velto), fast, InLane(other), other},
         {velto.name + ": OK", fast.name + ": OK", "again: OK", "again: OK"},
         "Self-test: 4 known answers OK in "},
        {{InLane(velto, 3), InLane(fast, 2), InLane(other, 3), other, InLane(fast, 2)},
         {velto.name + ": OK", fast.name + ": OK", "again: OK", "again: OK", fast.name + ": OK"},
         "Self-test: 5 known answers OK in "},
        {{fast, InLane(Crash()), InLane(velto)},
         {fast.name + ": OK"},
         "Self-test FAILED: the self-test process ended with "},
        {{InLane(Crash()), fast}, {}, "Self-test FAILED: the self-test process ended with "},
        {{InLane(fast, 2), InLane(Crash(), 3), InLane(velto, 2), InLane(slowOK, 1)},
         {fast.name + ": OK"},
         "Self-test FAILED: the self-test process ended with "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front().name + " first, " + std::to_string(c.answers.size()) + " cases");
        bool passed = false;
        Lines lines =
            Collect([&](const SelfTestPrinter& p) { return RunKnownAnswers(c.answers, p); }, &passed);
        // The expected verdict follows from the expected summary: "Self-test: " means passed,
        // "Self-test FAILED" does not match that prefix.
        EXPECT_EQ(passed, c.summary.rfind("Self-test: ", 0) == 0);
        // Fatal, because the next check forms a range that ends one before the last line and needs
        // at least one line.
        ASSERT_EQ(lines.size(), c.cases.size() + 1);
        // Compares the order too: with lanes 3, 2, 3 and 2 in one list, the lines must still
        // arrive in the order of the list.
        EXPECT_EQ(Lines(lines.begin(), lines.end() - 1), c.cases);
        EXPECT_EQ(lines.back().rfind(c.summary, 0), 0u) << lines.back();
        if (!passed) {
            // Counts the lines reported before the crash, not the cases computed. In the last list
            // the third case may be finished in its helper, yet the line says "after 1 of 4".
            EXPECT_TRUE(EndsWith(lines.back(), "after " + std::to_string(c.cases.size()) + " of " +
                                                   std::to_string(c.answers.size()) + " known answers"))
                << lines.back();
        }
    }
    user.ExpectUntouched();
}

// A program that ignores SIGCHLD cannot learn how its children ended; the lines that arrived decide.
TEST(SelfTest, WithChildrenIgnoredTheLinesThatArrivedDecide) {
    UserFolder user;
    // With SIGCHLD ignored the system discards the children's exit status and waiting for them
    // gives an error, so neither success nor a signal can be read from it.
    signal(SIGCHLD, SIG_IGN);
    bool passed = false;
    Lines lines = Collect(RunSelfTest, &passed);
    EXPECT_TRUE(passed) << lines.back();
    std::vector<KnownAnswer> answers = {KnownAnswers().front(), Crash()};
    lines = Collect([&](const SelfTestPrinter& p) { return RunKnownAnswers(answers, p); }, &passed);
    EXPECT_FALSE(passed);
    // Without a status the message cannot name the signal; one line arrived where two were due,
    // and that alone makes the round fail.
    EXPECT_EQ(lines.back(), "Self-test FAILED: the self-test process ended early after 1 of 2 known answers");
    // The setting is process-wide, and the other tests need the status of their children.
    signal(SIGCHLD, SIG_DFL);
}

// A child forked while another thread held a lock of the program waits for it forever, asleep (a
// mutex) or spinning (a busy-wait lock). Such a child is killed and the round is run again.
TEST(SelfTest, AChildStuckOnAnInheritedLockIsKilledAndTriedAgain) {
    UserFolder user;
    // Much smaller than the 15 and 20 set at the end of the test, so that the stuck child is given
    // up quickly.
    SetStuckLimitsForTesting(1.0, 1);
    // The first attempt has to leave its trace on disk, because changes a child makes in its
    // memory are lost when it is killed.
    const std::string marker = user.folder.path() + "/first-attempt";
    for (bool spin : {true, false}) {
        SCOPED_TRACE(spin ? "spinning" : "asleep");
        // Removed before each variant, so that the first attempt gets stuck both times.
        unlink(marker.c_str());
        std::vector<KnownAnswer> answers = {{"stuck once",
                                             [marker, spin] {
                                                 if (access(marker.c_str(), F_OK) != 0) {
                                                     // The marker is created before the endless loop; the
                                                     // second attempt finds it and returns at once.
                                                     close(open(marker.c_str(), O_CREAT | O_WRONLY, 0600));
                                                     // Yielding keeps using the processor while pausing
                                                     // sleeps, so the two variants cover a child that
                                                     // looks busy and one that looks idle.
                                                     for (;;) spin ? sched_yield() : pause();
                                                 }
                                                 return std::string();
                                             },
                                             {}},
                                            KnownAnswers().front()};
        bool passed = false;
        Lines lines = Collect([&](const SelfTestPrinter& p) { return RunKnownAnswers(answers, p); }, &passed);
        EXPECT_TRUE(passed);
        // Two cases and the summary: the abandoned attempt leaves no line of its own.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "stuck once: OK");
    }
    // The marker lies in the user's folder and would count as a stray entry in the final check.
    unlink(marker.c_str());
    SetStuckLimitsForTesting(15, 20);
    user.ExpectUntouched();
}

// The stop is raised from inside the printer when round 2 reports, which fixes the number of
// rounds at two however fast the machine is.
TEST(SelfTest, StressTestRunsRoundsUntilStoppedOrUntilADifference) {
    UserFolder user;
    std::atomic<bool> stop{false};
    Lines lines;
    auto print = [&](const std::string& line) {
        lines.push_back(line);
        if (line.rfind("Stress test round 2:", 0) == 0) stop = true;
    };
    // The return value is 0 after a stop and 1 after a difference.
    EXPECT_EQ(RunStressTest(print, stop), 0);
    const std::string count = std::to_string(KnownAnswers().size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Stress test round 1: " + count + " known answers OK (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Stress test round 2: " + count + " known answers OK (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Stress test stopped after 2 rounds without a difference");

    lines.clear();
    // Still set from the first run; left so, it would ask the second run to stop from the outset.
    stop = false;
    EXPECT_EQ(RunStressTestOn(Altered(), print, stop), 1);
    ASSERT_EQ(lines.size(), 4u);  // the three failed cases, then the round
    EXPECT_EQ(lines[0].rfind("Plain one-left kernel, width 1: FAILED, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[3], "Stress test round 1: Self-test FAILED: 3 of " + count + " known answers differ");
    user.ExpectUntouched();
}

// In the child or in its helper: a stop kills both, and their folders go.
TEST(SelfTest, AStopEndsARoundThatIsStillComputing) {
    UserFolder user;
    // Sleeps 60 seconds, well past the 20 allowed below, so the test passes only if the computing
    // process is ended and not waited for.
    const KnownAnswer slow = {"slow",
                              [] {
                                  sleep(60);
                                  return std::string();
                              },
                              {}};
    for (bool alongside : {false, true}) {
        SCOPED_TRACE(alongside ? "in the helper" : "in the child");
        // The list holds one case, computed either by the child itself or, with a lane, by its
        // helper.
        std::vector<KnownAnswer> answers = {alongside ? InLane(slow) : slow};
        std::atomic<bool> stop{false};
        // The stop comes from another thread, because RunStressTestOn does not return until the
        // round is over.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        Lines lines;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(RunStressTestOn(
                      answers, [&](const std::string& l) { lines.push_back(l); }, stop),
                  0);
        // Must come before the thread object goes out of scope: destroying a thread that has not
        // been joined ends the program.
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
        // The interrupted round is not counted, and its case gets no line.
        EXPECT_EQ(lines, Lines{"Stress test stopped after 0 rounds without a difference"});
        user.ExpectUntouched();
    }
}

// ---- The expected lines are true ----

__int128 Power(int64_t v, int k) {
    // Integer arithmetic in 128 bits keeps the powers exact where a double would round them.
    // Nothing checks for overflow, so the result has to stay below 2^127.
    __int128 p = 1;
    for (int i = 0; i < k; ++i) p *= v;
    return p;
}

// "a+b*3+c" as the sum of the k-th powers of its terms, and the number of terms.
__int128 RunsSum(const std::string& text, int k, int* count) {
    // The text is split at each plus sign. The number after a star is a repeat count, applied
    // after the power: with k = 2, "5+2*3" is 25 + 3*4 = 37 and counts 4 terms.
    __int128 sum = 0;
    *count = 0;
    std::stringstream in(text);
    for (std::string run; std::getline(in, run, '+');) {
        size_t star = run.find('*');
        int repeat = star == std::string::npos ? 1 : std::stoi(run.substr(star + 1));
        sum += repeat * Power(std::stoll(run.substr(0, star)), k);
        *count += repeat;
    }
    return sum;
}

// The standard streams cannot print a 128-bit integer, so the digits are built from the last to
// the first. The do loop makes 0 come out as "0"; the value must not be negative.
std::string Decimal(__int128 v) {
    std::string s;
    do {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// "(k,m,n) left=right": both sides have the named numbers of terms and equal sums of k-th powers.
void ExpectIdentity(const std::string& line) {
    int k = 0, m = 0, n = 0, used = 0;
    // %n stores how many characters were read and is not included in the return value, hence 3.
    // For "(3,1,3) 41=40+17+2" it stores 8, and the body starts at 41.
    ASSERT_EQ(std::sscanf(line.c_str(), "(%d,%d,%d) %n", &k, &m, &n, &used), 3) << line;
    std::string body = line.substr(static_cast<size_t>(used));
    size_t eq = body.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    int left = 0, right = 0;
    // The term counts are filled in by the same calls that form the sums, then compared with m and
    // n below.
    EXPECT_EQ(RunsSum(body.substr(0, eq), k, &left), RunsSum(body.substr(eq + 1), k, &right)) << line;
    EXPECT_EQ(left, m) << line;
    EXPECT_EQ(right, n) << line;
}

TEST(SelfTest, ExpectedLinesOfTheGeneralAndAvlSearchesAreIdentities) {
    // Counts the lines looked at, so that the test cannot pass merely because the name filter
    // matched nothing.
    int checked = 0;
    for (const KnownAnswer& a : KnownAnswers()) {
        if (a.name.find("kernel") == std::string::npos && a.name.find("AVL") == std::string::npos) continue;
        SCOPED_TRACE(a.name);
        // k and value live outside the loop over the lines: an "at" line sets them, and the lines
        // after it are checked against them.
        int k = 0;
        std::string value;
        for (const std::string& line : a.expected) {
            char at[64];
            // The starred fields are read but not stored, so a full match returns 2. This test has
            // to come first, because such a line also starts with a parenthesis.
            if (std::sscanf(line.c_str(), "(%d,%*d,%*d) at %63s", &k, at) == 2) {
                value = at;  // the coincidence; the representations of it follow
            } else if (line[0] == '(') {
                ExpectIdentity(line);
            } else if (line.rfind(value + "=", 0) == 0) {
                int terms = 0;
                // Compared as decimal text, since the value was read from the line as text.
                EXPECT_EQ(Decimal(RunsSum(line.substr(value.size() + 1), k, &terms)), value) << line;
            } else {
                EXPECT_EQ(line, "Found 2 sums of " + value + " with 2 terms");
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

TEST(SelfTest, ExpectedQuarnCandidatesAreThoseOfTheReferenceEnumeration) {
    struct Case {
        // The last field is handed on as the prime limit, where 0 means the whole list and a
        // positive number only the first primes of each pass.
        const char* name;
        int type;
        int64_t n, tableSize;
        int primes;
    };
    const Case cases[] = {{"Quarn2 (class A)", 2, 133, 2000, 0},
                          {"Quarn23 (class A, root table)", 23, 133, 2000, 0},
                          {"Quarn26 (class B)", 26, 1001, 2000, 4},
                          {"Quarn14 (k a multiple of 5)", 14, 1002, 2000, 6},
                          {"Quarn33 (primes to 401, two passes)", 33, 1002, 2000, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KnownAnswer* known = nullptr;
        // Keeps the pointer to the matching entry, or null if no answer has that name.
        for (const KnownAnswer& a : KnownAnswers()) known = a.name == c.name ? &a : known;
        ASSERT_NE(known, nullptr);
        // The order of the candidates has to agree as well as their content.
        EXPECT_EQ(known->expected, ReferenceCandidates(c.type, c.n, c.tableSize, c.primes));
    }
}

// "(k,m,n) x1+…+xm-y1-…-yn" of a whole value: the left and the right terms have equal sums.
TEST(SelfTest, ExpectedVeltoValuesAreIdentities) {
    int checked = 0;
    for (const KnownAnswer& a : KnownAnswers()) {
        if (a.name.rfind("Velto", 0) != 0 || a.name.find(" on ") == std::string::npos) continue;
        for (const std::string& line : a.expected) {
            int k = 0, m = 0, n = 0, used = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "(%d,%d,%d) %n", &k, &m, &n, &used), 3) << line;
            std::string body = line.substr(static_cast<size_t>(used));
            // Dropping the signs leaves plain numbers, so position alone tells the sides apart:
            // the first m terms are the left ones.
            std::replace(body.begin(), body.end(), '-', ' ');
            std::replace(body.begin(), body.end(), '+', ' ');
            std::stringstream in(body);
            std::vector<int64_t> terms;
            for (int64_t t; in >> t;) terms.push_back(t);
            // Fatal, because the loop below indexes m + n terms.
            ASSERT_EQ(terms.size(), static_cast<size_t>(m + n)) << line;
            __int128 left = 0, right = 0;
            // The conditional yields the variable itself, so each power is added to the side it
            // belongs to.
            for (int i = 0; i < m + n; ++i) (i < m ? left : right) += Power(terms[static_cast<size_t>(i)], k);
            EXPECT_EQ(left, right) << line;
            ++checked;
        }
    }
    // An exact count: if the names no longer matched, the loop would check nothing.
    EXPECT_EQ(checked, 1);
}

TEST(SelfTest, ExpectedVeltoLinesHoldTheChosenRightTermsOnly) {
    // For each search, the exponent and the right-hand terms that its single expected line has to
    // contain.
    const std::map<std::string, std::pair<int, std::set<int64_t>>> chosen = {
        {"Velto20 right search", {6, {7, 8, 9}}},
        {"Velto2 right search", {6, {3, 6, 7, 14}}},
        {"Velto10 right search", {8, {1, 2, 3, 4, 5, 6}}},
        {"Velto1 right search", {8, {5, 48, 44, 32, 24, 22, 20, 16, 8, 4}}},
    };
    for (const auto& [name, power] : chosen) {
        SCOPED_TRACE(name);
        const KnownAnswer* known = nullptr;
        for (const KnownAnswer& a : KnownAnswers()) known = a.name == name ? &a : known;
        ASSERT_NE(known, nullptr);
        ASSERT_EQ(known->expected.size(), 1u);
        // The left terms are joined by plus signs, so the first minus begins the right side:
        // "(6,2,3) 100000+99999-10-5-1" leaves "10-5-1".
        std::string right = known->expected[0].substr(known->expected[0].find('-') + 1);
        std::set<int64_t> terms;
        std::stringstream in(right);
        for (std::string t; std::getline(in, t, '-');) terms.insert(std::stoll(t));
        EXPECT_EQ(terms, power.second);
        // No other choice of as many terms, repeats allowed, has the same sum (small enough to search).
        const int k = power.first;
        __int128 target = 0;
        for (int64_t t : power.second) target += Power(t, k);
        const int count = static_cast<int>(power.second.size());
        int representations = 0;
        // Counts the ways to write rest as a sum of exactly left powers, with values below the
        // given bound. A std::function is used so that the lambda can call itself by name.
        std::function<void(int, int64_t, __int128)> walk = [&](int left, int64_t below, __int128 rest) {
            if (left == 0) {
                representations += rest == 0;
                return;
            }
            for (int64_t v = below - 1; v >= 1; --v) {
                __int128 p = Power(v, k);
                if (p > rest) continue;
                // Values only fall from here, so if left copies of this power are too small,
                // nothing further down can reach rest. For 7, 8, 9 with k = 6 the target is
                // 911234: 10 is too large, 9 is tried, and at 8 the loop ends, since 3 * 262144 =
                // 786432.
                if (p * left < rest) break;
                // Passing v + 1 as the exclusive bound allows v again but nothing larger, so terms
                // never increase and each choice is counted once, not once per ordering.
                walk(left - 1, v + 1, rest - p);
            }
        };
        // Values up to 63 are enough: the largest chosen term is 48, and 64 to the power in
        // question already exceeds each target.
        walk(count, 64, target);
        // The single representation found is the chosen one, so a search that reports these terms
        // has no other right answer to give.
        EXPECT_EQ(representations, 1);
    }
}

}  // namespace
