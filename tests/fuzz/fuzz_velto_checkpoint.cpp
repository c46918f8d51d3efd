// Velto checkpoint files "R<type>-<value>" of any bytes. The first input byte picks the running
// type (one whose checkpoints are at version 1, or one still at version 0), the rest is the file. A
// file is resumed only when its header is sound (a version from 0 to the type's, the running type,
// seconds not below 0, a count from 1 to what the state can hold, the words it announces, and those
// words positions of the power table with the value first); any other file changes nothing: neither
// the search state, nor the seconds, nor the file. The routine then runs on the loaded state and
// either searches the value or refuses the position with its resume error, without reading outside
// its tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr int kTypes[] = {20, 2, 10, 18};
constexpr int32_t kValue = 12;
constexpr int32_t kSentinel = 0x5A5A5A5A;

int32_t Word(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Tables for the value, rebuilt only when the type changes.
void TablesFor(int type) {
    if (VeltoTables.type == type) return;
    ReleaseVeltoTables();
    WorkItem item{};
    item.kind = Velto;
    item.variant = uint32_t(type);
    item.start = uint32_t(kValue);
    item.end = uint32_t(kValue + 1);
    ComputeError = 0;
    InitVeltoTables(&item);
    FUZZ_CHECK(ComputeError == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    EnterFreshFuzzFolder();
    const int type = kTypes[data[0] % 4];
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    char name[32];
    std::snprintf(name, sizeof name, "R%d-%d", type, kValue);
    WriteFuzzFile(name, file, fileSize);
    TablesFor(type);

    VeltoCurrentType = type;
    VeltoCurrentValue = kValue;
    VeltoSavedCount = -7;
    for (int32_t& w : VeltoSearchState) w = kSentinel;
    elapsedSeconds.store(100);
    LoadVeltoCheckpoint();

    // The loader's verdict, from the header alone.
    bool sound = fileSize >= 16;
    int32_t version = 0, storedType = 0, seconds = 0, count = 0;
    if (sound) {
        version = Word(file);
        storedType = Word(file + 4);
        seconds = Word(file + 8);
        count = Word(file + 12);
        sound = version >= 0 && version <= VeltoCheckpointVersion(type) && storedType == type && count >= 1 && count <= kVeltoStateCapacity &&
                seconds >= 0 && fileSize >= 16 + 4 * size_t(count);
        // Terms are positions of the power table, the first one the value itself.
        for (int i = 0; sound && i < count; ++i) {
            const int32_t term = Word(file + 16 + 4 * i);
            sound = term >= 1 && term < VeltoTables.h && (i > 0 || term == kValue);
        }
    }
    FUZZ_CHECK(VeltoResumeFlag == sound);
    if (sound) {
        FUZZ_CHECK(VeltoSavedCount == count);
        for (int i = 0; i < count; ++i) FUZZ_CHECK(VeltoSearchState[i] == Word(file + 16 + 4 * i));
        for (int i = count; i < kVeltoStateCapacity; ++i) FUZZ_CHECK(VeltoSearchState[i] == kSentinel);
        FUZZ_CHECK(elapsedSeconds.load() == int32_t(uint32_t(100) + uint32_t(seconds)));
    } else {
        // Refused before a state word is read: nothing moves.
        FUZZ_CHECK(VeltoSavedCount == -7);
        for (int32_t w : VeltoSearchState) FUZZ_CHECK(w == kSentinel);
        FUZZ_CHECK(elapsedSeconds.load() == 100);
    }
    FUZZ_CHECK(ReadFuzzFile(name) == std::string(reinterpret_cast<const char*>(file), fileSize));

    // The routine on that state: it searches the value, or refuses the position it cannot rebuild.
    ComputeError = 0;
    ControlFlags.store(0);
    VeltoRoutines[type]();
    FUZZ_CHECK(ComputeError == 0 || (VeltoResumeFlag && ComputeError == 1402));
    std::remove(name);
    return 0;
}
