// Checks and queue lines of the computation dialogs.
#include "ui/commands/computation_dialogs.h"

#include <cstdio>

#include "core/text_file_cache.h"
#include "core/work_queue.h"

namespace {
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }
unsigned long U(uint32_t v) { return v; }
}  // namespace

const char* CheckComputation(const ComputationFields& f, bool fast) {
    if (Signed(f.power) < 2 || Signed(f.power) > 256) return "Please enter a power between 2 and 256";
    if (Signed(f.start) >= Signed(f.end)) return "Please enter a start lower than an end";
    if (Signed(f.leftTerms) > Signed(f.rightTerms)) return "Number of left terms must be lower than number of right terms";
    if (fast && f.limit == 0) return "Depth must be greater than 0";
    return nullptr;
}

std::string ComputationLine(const ComputationFields& f, bool fast) {
    char line[200];
    std::snprintf(line, sizeof line, fast ? "FAST=%lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu" : "SUM=%lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu",
                  U(f.power), U(f.start), U(f.end), U(f.leftTerms), U(f.rightTerms), U(f.mode), U(f.start), U(f.limit));
    return line;
}

std::string CheckQueueLine(const std::string& line) {
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "A work line is one line of text, without line breaks or control characters";
    // The queue file reads back lines of at most this many characters; a longer one would come back
    // split into pieces.
    constexpr size_t kLongestLine = kMaxTextLineLength - 1;
    if (line.size() > kLongestLine) return "A work line holds at most 254 characters";
    WorkItem item;
    std::string message;
    if (ParseWorkLine(line, &item, &message) == NoWork) {
        if (!message.empty() && message.back() == '\n') message.pop_back();
        return message;
    }
    // The queue takes such an item and the search drops it at once, without a word.
    if (item.kind == Add && item.start >= item.end) return "No range in INI file: " + line;
    return {};
}

std::string AvlLine(uint32_t power, uint32_t start, uint32_t end, uint32_t terms, uint32_t memoryMB) {
    char line[160];
    std::snprintf(line, sizeof line, "ADD=%lu,%lu,%lu,%lu,%lu", U(power), U(start), U(end), U(terms), U(memoryMB));
    return line;
}

std::string QuarnLine(uint32_t power, uint32_t start, uint32_t end, uint32_t type) {
    char line[160];
    std::snprintf(line, sizeof line, "QUARN=%lu,%lu,%lu,%lu", U(power), U(start), U(end), U(type));
    return line;
}

std::string VeltoLine(uint32_t type, uint32_t start, uint32_t end, uint32_t memoryMB) {
    char line[160];
    std::snprintf(line, sizeof line, "VELTO=%lu,%lu,%lu,%lu", U(type), U(start), U(end), U(memoryMB));
    return line;
}
