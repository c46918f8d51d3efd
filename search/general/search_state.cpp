// Storage of the running general or FAST search's shared state.
#include "search/general/search_state.h"

uint32_t SearchPower = 0;
uint32_t SearchLeftTerms = 0;
uint32_t SearchRightTerms = 0;
uint32_t SearchRightLevels = 1;
uint32_t SearchMode = 0;
uint32_t SearchCurrent = 0;
uint32_t SearchDepth = 0;
int32_t SearchTableLength = 0;
bool SearchIsFast = false;
bool SearchAbandoned = false;
uint64_t SearchCandidatesTried = 0;

uint32_t checkpointTerms[kCheckpointTermCapacity];
uint32_t solutionTerms[kCheckpointTermCapacity];
int32_t termCount = 0;
bool resumeFromCheckpoint = false;
