// What the computation dialogs do, without a toolkit: their fields, their checks with the messages,
// and the queue line each builds. The desktop dialogs and the console subcommands both use these.
#pragma once
#include <cstdint>
#include <string>

// "General computation" and "FAST computation": the same fields; `limit` is the duration or depth.
struct ComputationFields {
    uint32_t power = 0, start = 0, end = 0, leftTerms = 0, rightTerms = 0, limit = 0;
    uint32_t mode = 0;  // 0 Best, 1 Same, 2 Exact
};

// The message of the first failing check, or nullptr. Values compare as signed 32-bit integers.
const char* CheckComputation(const ComputationFields& fields, bool fast);
// "SUM=…" or "FAST=…" with `start` again as the current value.
std::string ComputationLine(const ComputationFields& fields, bool fast);

// The check of a line before it is queued, with the queue's own rules (the line as the queue would
// parse it) and its message, so that a line the queue would drop is refused where the user is. Also
// refused: a line holding a line break or another control character (it would become several lines,
// or a line the file cannot hold), a line longer than the queue reads back whole, and an ADD= item
// whose range is empty. Returns the message (without a final line feed), or an empty text.
std::string CheckQueueLine(const std::string& line);

std::string AvlLine(uint32_t power, uint32_t start, uint32_t end, uint32_t terms, uint32_t memoryMB);
std::string QuarnLine(uint32_t power, uint32_t start, uint32_t end, uint32_t type);
std::string VeltoLine(uint32_t type, uint32_t start, uint32_t end, uint32_t memoryMB);

// Caption and icon of a refused check.
constexpr const char* kDialogCaption = "Powerhunt";
