// The Velto types' signatures and the text of the Velto "done" result lines. Kept apart so that the
// work server, which books those lines, needs nothing else of the search.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kVeltoTypeCount = 23;

// Power-table layouts: wide entries hold 128-bit powers, narrow entries 96-bit powers.
enum VeltoLayout : uint8_t { VeltoWide = 0, VeltoNarrow = 1 };

// x1^k + ... + xm^k = y1^k + ... + yn^k for each type; pairWords is the width of a table-of-sums entry
// in 32-bit words (0: the type has no table of sums), levels the number of counting levels, which is
// also the number of counters on the statistics line.
struct VeltoSignature {
    uint8_t k, m, n;
    uint8_t layout;
    uint8_t pairWords;
    uint8_t levels;
};

inline constexpr VeltoSignature kVeltoSignatures[kVeltoTypeCount] = {
    {6, 1, 7, VeltoWide, 4, 7},     {8, 1, 10, VeltoNarrow, 3, 10}, {6, 2, 4, VeltoWide, 4, 3},
    {6, 1, 6, VeltoWide, 4, 6},     {8, 2, 8, VeltoNarrow, 3, 7},   {8, 3, 7, VeltoNarrow, 3, 5},
    {6, 2, 5, VeltoNarrow, 3, 4},   {8, 1, 9, VeltoNarrow, 3, 9},   {8, 2, 7, VeltoNarrow, 3, 6},
    {10, 1, 14, VeltoNarrow, 0, 14}, {8, 3, 6, VeltoNarrow, 3, 4},  {10, 2, 13, VeltoNarrow, 0, 12},
    {10, 3, 13, VeltoNarrow, 0, 11}, {10, 4, 12, VeltoNarrow, 0, 9}, {10, 5, 13, VeltoNarrow, 0, 8},
    {10, 1, 13, VeltoNarrow, 0, 13}, {10, 2, 12, VeltoNarrow, 0, 11}, {10, 3, 12, VeltoNarrow, 0, 10},
    {10, 4, 11, VeltoNarrow, 0, 8}, {10, 5, 12, VeltoNarrow, 0, 7}, {6, 2, 3, VeltoNarrow, 3, 2},
    {10, 2, 11, VeltoNarrow, 0, 10}, {10, 3, 11, VeltoNarrow, 0, 9},
};

// The "done" line of a block of finished values: "Velto%d %d-%d" (or "Velto%d %d" for one value),
// " done in %d seconds", and " (%d solutions)" when solutions were found. The server reads the type
// after "Velto", the first value, and the seconds after " done in ".
constexpr const char* kVeltoDoneRange = "Velto%d %d-%d";
constexpr const char* kVeltoDoneValue = "Velto%d %d";
constexpr const char* kVeltoDoneSeconds = " done in %d seconds";
constexpr const char* kVeltoDoneSolutions = " (%d solutions)";

inline void FormatVeltoDoneLine(char* buffer, size_t size, int type, int first, int last, int seconds,
                                int solutions) {
    int used = first == last ? std::snprintf(buffer, size, kVeltoDoneValue, type, first)
                             : std::snprintf(buffer, size, kVeltoDoneRange, type, first, last);
    if (used < 0 || static_cast<size_t>(used) >= size) return;
    used += std::snprintf(buffer + used, size - used, kVeltoDoneSeconds, seconds);
    if (solutions != 0 && used >= 0 && static_cast<size_t>(used) < size)
        std::snprintf(buffer + used, size - used, kVeltoDoneSolutions, solutions);
}
