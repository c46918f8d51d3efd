// The Velto search driver: runs a VELTO= item value by value, prints the statistics and "done"
// lines, and keeps the per-value checkpoint file "R<type>-<value>" that lets a long value resume.
// Everything here runs on the compute thread.
#pragma once
#include <cstdint>

#include "core/work_queue.h"

// The driver-table entry for WorkKind Velto; the result is not used (always 0).
int VeltoSearch(WorkItem* item);

// Capacity of the search state: the routines fix at most 15 terms.
constexpr int kVeltoStateCapacity = 16;
constexpr int kVeltoCounterCount = 17;

// State of the running value, shared with the routines.
extern int32_t VeltoCurrentType;
extern int32_t VeltoCurrentValue;
extern int32_t solutionCount;                        // solutions of the current value
extern uint32_t VeltoCounters[kVeltoCounterCount];   // level counters, outermost first
extern bool VeltoResumeFlag;                         // a checkpoint of this value and type was read
extern int32_t VeltoSavedCount;                      // the number of terms it held
extern int32_t VeltoSavedVersion;                    // and its version (VeltoCheckpointVersion)
extern int32_t VeltoSearchState[kVeltoStateCapacity];  // fixed terms, x1 first

// Called by a routine at a level that serves control requests, after it stored `fixedTerms` terms
// in VeltoSearchState: writes the checkpoint on a stop, save or duration request, prints the
// progress line on a display request, and clears the requests (raising CheckpointSaved after a
// save). Returns ControlFlags as it was before that update; the routine abandons the value when
// StopRequested is set in it.
uint32_t VeltoProgress(int fixedTerms);

// Checkpoint file of the current type and value.
void WriteVeltoCheckpoint(int fixedTerms);
void LoadVeltoCheckpoint();
void RemoveVeltoCheckpoint();
