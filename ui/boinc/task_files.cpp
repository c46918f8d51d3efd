// The task's files: input lines, settings, progress and the output file.
#include "ui/boinc/task_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "core/results.h"
#include "core/signature.h"
#include "core/work_queue.h"

namespace {

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// A time stamp line of the results file: "[Fri Dec 25 21:20:21 2026]".
bool IsStampLine(const std::string& line) {
    return line.size() == 26 && line.front() == '[' && line.back() == ']';
}

}  // namespace

std::vector<std::string> InputQueueLines(const std::string& inputText) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(inputText)) {
        std::string trimmed = Trimmed(line);
        if (!trimmed.empty()) lines.push_back(trimmed);
    }
    return lines;
}

std::string CheckInputLines(const std::vector<std::string>& lines, size_t maxLines) {
    if (lines.empty()) return "The input holds no work-queue line.\n";
    if (lines.size() > maxLines) return "The input holds more than " + std::to_string(maxLines) + " lines.\n";
    for (const std::string& line : lines) {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) == NoWork)
            return "The input line " + line + " is not a work item: " + (message.empty() ? "\n" : message);
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> TaskSettings(const std::string& userName) {
    return {
        {"UserName", userName.empty() ? "boinc" : userName.substr(0, 255)},
        {"DIALUP", "0"},  // the client uploads the output file; nothing is queued for a server
        {"Server", "0"},
        {"WorkPower", "0"},  // no "send the solution.txt file" advice: the output goes back by itself
        {"CpuType", "1"},    // known, so nothing probes or measures the processor
        {"CpuSpeed", "1"},
        {"CpuNumber", "0"},           // the client decides where tasks run: no affinity
        {"SaveFrequency", "100000"},  // checkpoints come when the client asks for them
    };
}

double TaskFraction(const std::vector<std::string>& inputLines, const std::vector<std::string>& queueLines) {
    if (inputLines.empty()) return 1.0;
    size_t left = std::min(queueLines.size(), inputLines.size());
    double done = static_cast<double>(inputLines.size() - left);
    if (left > 0) {
        WorkItem first, now;
        std::string message;
        const std::string& original = inputLines[inputLines.size() - left];
        if (ParseWorkLine(original, &first, &message) != NoWork &&
            ParseWorkLine(queueLines.front(), &now, &message) != NoWork && first.end > first.start &&
            now.start >= first.start) {
            double span = static_cast<double>(first.end - first.start);
            done += std::min(1.0, static_cast<double>(now.start - first.start) / span);
        }
    }
    return std::clamp(done / static_cast<double>(inputLines.size()), 0.0, 1.0);
}

std::string TaskOutputText(const std::string& resultsText, const std::string& userName) {
    std::string out;
    for (const std::string& line : Lines(resultsText)) {
        if (line.empty() || IsStampLine(line)) continue;
        if (CheckSignature(line.c_str()) == 0)
            out += line + "\n";
        else
            out += BuildSignedResult(line.c_str(), userName, "");
    }
    return out;
}

