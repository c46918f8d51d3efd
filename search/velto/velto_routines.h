// The Velto routines, one per type, reached through VeltoRoutines; each runs the engine of its power
// (velto_engine.cpp) on its type's description.
#pragma once
#include <cstdint>

#include "search/velto/velto_lines.h"

using VeltoRoutine = void (*)();
extern const VeltoRoutine VeltoRoutines[kVeltoTypeCount];

// The routines run the current value (VeltoCurrentValue) against the tables of InitVeltoTables.
void Velto0();   // (6,1,7)
void Velto1();   // (8,1,10)
void Velto2();   // (6,2,4)
void Velto3();   // (6,1,6)
void Velto4();   // (8,2,8)
void Velto5();   // (8,3,7)
void Velto6();   // (6,2,5)
void Velto7();   // (8,1,9)
void Velto8();   // (8,2,7)
void Velto9();   // (10,1,14)
void Velto10();  // (8,3,6)
void Velto11();  // (10,2,13)
void Velto12();  // (10,3,13)
void Velto13();  // (10,4,12)
void Velto14();  // (10,5,13)
void Velto15();  // (10,1,13)
void Velto16();  // (10,2,12)
void Velto17();  // (10,3,12)
void Velto18();  // (10,4,11)
void Velto19();  // (10,5,12)
void Velto20();  // (6,2,3)
void Velto21();  // (10,2,11)
void Velto22();  // (10,3,11)

// The version the type's checkpoints are written with; the routine also resumes every lower one.
int VeltoCheckpointVersion(int type);

// Observation points for tests; nullptr in the program. The level hook sees every entry to a
// counting level with the terms fixed so far (actual values, x1 first); the solution hook sees the
// terms of each solution line.
extern void (*VeltoLevelHook)(int level, const int32_t* terms, int count);
extern void (*VeltoSolutionHook)(const int32_t* terms, int count);

// Runs the right-hand search of `type` on a given left sum (in the width of the type's power table)
// and left terms, as the routine does after choosing its left terms (the flag counts, which the
// search reads from the sum itself, are not used).
// Tests use it to check that every representation of a sum is found.
void VeltoSearchRightForTesting(int type, const uint32_t* leftSum, uint32_t flagCounts,
                                const int32_t* leftTerms);
