// What the project checks in a task's output file: the signature of every line, that the done lines
// cover the unit's range exactly, and what two results must agree on. Pure functions on texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TaskOutput {
    std::vector<std::string> findings;  // every line that is not a done line, signature and user removed
    std::vector<std::string> doneKeys;  // each done line without its signature, user and times
    std::vector<std::pair<uint32_t, uint32_t>> covered;  // the values of each done line, first … last
};

// Parses an output file for the unit `unitLine`. False, with the reason in `why`, when a line is not
// signed or its signature does not verify, a done line belongs to another search, or the done lines
// leave a value of the unit out or name one outside it. A value done twice (a task killed between
// writing a done line and recording it in its queue) is allowed.
bool ParseTaskOutput(const std::string& unitLine, const std::string& outputText, TaskOutput* out,
                     std::string* why);

// Two valid results agree when they report the same findings and the same done values, time fields
// aside. Blocks of Quarn and Velto done lines end where a task happened to save, so for those the
// covered values are compared, which validity already fixed to the unit.
bool SameTaskResults(const TaskOutput& a, const TaskOutput& b);

// The name of the results-store file for the search a unit belongs to: the kind and every field but
// the range and the value in progress, such as "SUM-5-1-4-0-0".
std::string SearchKey(const std::string& unitLine);

// The store file's text after adding the findings of unit `unitName` to `storeText`: lines
// "<finding> # <unit>", the unit's earlier lines (from a run cut short or a second run) replaced, so
// that each finding is in the store once however often a unit is assimilated.
std::string StoreWithUnit(const std::string& storeText, const std::string& unitName,
                          const std::vector<std::string>& findings);

// The work unit's name from a result's output file name: "<unit>_<replica>[_r<random>]_<file>".
std::string UnitNameFromOutputFile(const std::string& path);
