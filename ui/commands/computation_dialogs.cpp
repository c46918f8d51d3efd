// Checks and queue lines of the computation dialogs.
#include "ui/commands/computation_dialogs.h"

#include <cstdio>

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
