// The Velto routines, one per type, reached through VeltoRoutines; types whose routine is not built
// yet hold the default entry and are refused before any table is built.
#pragma once
#include <cstdint>

#include "search/velto/velto_lines.h"

using VeltoRoutine = void (*)();
extern const VeltoRoutine VeltoRoutines[kVeltoTypeCount];
bool VeltoRoutineAvailable(int type);

// The routines run the current value (VeltoCurrentValue) against the tables of InitVeltoTables.
void Velto2();   // (6,2,4)
void Velto10();  // (8,3,6)
void Velto20();  // (6,2,3)

// Observation points for tests; nullptr in the program. The level hook sees every entry to a
// counting level with the terms fixed so far (actual values, x1 first); the solution hook sees the
// terms of each solution line.
extern void (*VeltoLevelHook)(int level, const int32_t* terms, int count);
extern void (*VeltoSolutionHook)(const int32_t* terms, int count);

// Runs the right-hand search of `type` on a given left sum (in the width of the type's power table)
// with the given flag counts and left terms, as the routine does after choosing its left terms.
// Tests use it to check that every representation of a sum is found.
void VeltoSearchRightForTesting(int type, const uint32_t* leftSum, uint32_t flagCounts,
                                const int32_t* leftTerms);
