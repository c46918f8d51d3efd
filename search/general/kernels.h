// The search kernels: one per kind and width, reached through SearchKernels by kernel slot. A kernel
// searches the value SearchCurrent over the table last built for its slot, reading the shared search
// state and writing ComputeError; it returns at the end of the value, at a stop or duration request
// seen at a check point, or at an internal error.
#pragma once
#include <array>

#include "search/general/power_table.h"

using SearchKernel = void (*)();

// Slots 0 … 6 one left term plain, 7 … 13 several left terms plain, 14 … 27 the sieved kinds,
// 63 … 69 FAST; the band of the width is added to the group's first slot. Empty slots hold
// UnimplementedKernel.
extern const std::array<SearchKernel, kKernelSlots> SearchKernels;

constexpr int kOneLeftPlainSlot = 0;
constexpr int kSeveralLeftPlainSlot = 7;
constexpr int kOneLeftSievedSlot = 14;
constexpr int kSeveralLeftSievedSlot = 21;
constexpr int kFastSlot = 63;
