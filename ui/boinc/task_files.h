// The files of one BOINC task inside its slot folder: the private work folder the engine runs in,
// the queue made from the task's input once, the progress the client is told, and the output file.
// Pure text and file handling, without the BOINC API, so that the tests can run it directly.
#pragma once
#include <string>
#include <vector>

// The engine's folder inside the slot folder: its settings, queue, results and checkpoints. Kept
// apart from the slot's own files (input links, the API's files) and never a user's Powerhunt folder.
constexpr const char* kTaskFolderName = "powerhunt";
// Written once the queue holds the input's lines: from then on the queue, not the input, says what
// is left, so a restarted task resumes instead of starting over.
constexpr const char* kTaskStartedMarker = "STARTED";

// The queue lines of an input file: every line that is not empty, line ends and spaces trimmed.
std::vector<std::string> InputQueueLines(const std::string& inputText);

// Checks every line with the queue's own parser: "" when all are valid work items (and at least one,
// at most `maxLines`), else the message for the first that is not.
std::string CheckInputLines(const std::vector<std::string>& lines, size_t maxLines);

// The settings a task runs with: results signed with `userName`, nothing uploaded, no work server,
// no processor of its own (the client places the task), checkpoints only when the client asks.
std::vector<std::pair<std::string, std::string>> TaskSettings(const std::string& userName);

// The fraction of the task done, 0 … 1: whole lines finished count one each, the running line by the
// share of its range behind its start. `inputLines` are the task's lines, `queueLines` what is left.
double TaskFraction(const std::vector<std::string>& inputLines, const std::vector<std::string>& queueLines);

// The output file made from the results file: every line but the time stamps, line ends made "\n",
// and a signature with `userName` added to the lines the searches write unsigned (the findings of
// the general and AVL searches), so that the project can check every line it receives.
std::string TaskOutputText(const std::string& resultsText, const std::string& userName);

