// The lines of the results file of a test folder, without the time stamp lines and line ends.
#pragma once
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

inline std::vector<std::string> ResultLines(const TempWorkFolder& folder) {
    std::vector<std::string> lines;
    std::string text = folder.Read("SOLUTION.TXT"), line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!(line.size() > 1 && line.front() == '[' && line.back() == ']')) lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
