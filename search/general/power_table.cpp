// The power table buffer, the precision ladder, the per-item storage and the 28 table builders.
#include "search/general/power_table.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "core/compute_thread.h"
#include "core/results.h"
#include "search/general/multiword.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"

PowerTableBuffer PowerTable;
SearchStorageRecord SearchStorage;

bool AllocatePowerTable(size_t bytes) {
    if (PowerTable.start != nullptr) {
        ReportLine("PtrPowers not Null\n");
        FreePowerTable();
    }
    size_t words = (bytes + 3) / 4;
    auto* buffer = static_cast<uint32_t*>(std::calloc(words == 0 ? 1 : words, sizeof(uint32_t)));
    if (buffer == nullptr) return false;
    PowerTable.start = buffer;
    PowerTable.end = buffer + words;
    return true;
}

void FreePowerTable() {
    std::free(PowerTable.start);
    PowerTable.start = nullptr;
    PowerTable.end = nullptr;
}

int PrecisionBand(int bits, int* words) {
    int band;
    if (bits < 0 || bits >= 1024) {
        band = -1;
    } else if (bits < 128) {
        band = bits / 32;
    } else if (bits < 256) {
        band = 4;
    } else if (bits < 512) {
        band = 5;
    } else {
        band = 6;
    }
    if (words != nullptr) *words = band < 0 ? 0 : kBandWords[band];
    return band;
}

int TableLength(uint32_t power, uint32_t leftTerms, int words, uint32_t reserved) {
    double exponent = (32.0 * words - std::log2(static_cast<double>(leftTerms))) / power;
    double length = std::ceil(std::pow(2.0, exponent));
    if (!(length < static_cast<double>(reserved))) return static_cast<int>(reserved);
    return static_cast<int>(length);
}

int SearchedTableLength(uint32_t power, int words, uint32_t reserved) {
    return TableLength(power, 1, words, reserved);
}

uint32_t ReservedEntries(uint32_t power, uint32_t end, uint32_t leftTerms) {
    double x = std::ceil(end * std::pow(static_cast<double>(leftTerms), 1.0 / power));
    if (x >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(x);
}

int AllocateSearchStorage(const WorkItem& item, bool fast, int minWords) {
    const uint32_t k = item.power, m = item.leftTerms, n = item.rightTerms;
    const int current = static_cast<int>(item.current);
    // Positions and solutions are copied into arrays of fixed capacity; an item whose terms cannot fit
    // there (possible only in the exact mode, which the queue checks less) cannot be searched.
    if (m == 0 || m > 255 || uint64_t{m} + n + 1 > kCheckpointTermCapacity) {
        ReportLineF("Unsupported numbers of terms on %d,%d,%d,%d\n", static_cast<int>(k), current,
                    static_cast<int>(m), static_cast<int>(n));
        ComputeError = 100;
        RemoveRunningItem(item);
        return 1;
    }
    uint32_t reserved = ReservedEntries(k, item.end, m);
    double bits = std::ceil((k * std::log(static_cast<double>(reserved)) + std::log(static_cast<double>(m))) /
                            std::log(2.0));
    int maxWords = 0;
    if (bits >= 1024.0 || PrecisionBand(static_cast<int>(bits), &maxWords) < 0) {
        ReportLineF("Overflow maximum precision on %d,%d,%d,%d\n", static_cast<int>(k), current,
                    static_cast<int>(m), static_cast<int>(n));
        ComputeError = 100;
        RemoveRunningItem(item);
        return 1;
    }
    if (maxWords < minWords) maxWords = minWords;
    const size_t entryWords = m == 1 ? static_cast<size_t>(maxWords) + 1 : static_cast<size_t>(maxWords) + 3;
    const size_t frameWords = 2 * static_cast<size_t>(maxWords) + 3;
    const size_t leftCount = (m != 1 || fast) ? m : 0;
    bool ready = AllocatePowerTable(size_t{reserved} * entryWords * 4);
    if (ready) {
        SearchStorage.rightFrames = static_cast<uint32_t*>(std::calloc((n + 1) * frameWords, 4));
        SearchStorage.leftFrames =
            leftCount == 0 ? nullptr : static_cast<uint32_t*>(std::calloc(leftCount * frameWords, 4));
        ready = SearchStorage.rightFrames != nullptr && (leftCount == 0 || SearchStorage.leftFrames != nullptr);
    }
    if (!ready) {
        // The item stays queued: a later run may find the memory.
        FreePowerTable();
        FreeSearchStorage();
        ReportLineF("Not enough memory for the power table on %d,%d,%d,%d\n", static_cast<int>(k), current,
                    static_cast<int>(m), static_cast<int>(n));
        return 1;
    }
    SearchStorage.reserved = reserved;
    SearchStorage.maxWords = maxWords;
    SearchStorage.rightFrameCount = n + 1;
    SearchStorage.leftFrameCount = static_cast<uint32_t>(leftCount);
    return 0;
}

void FreeSearchStorage() {
    std::free(SearchStorage.rightFrames);
    std::free(SearchStorage.leftFrames);
    SearchStorage = SearchStorageRecord{};
}

namespace {

// Builds entries 0 … H − 1 in the layout of `Kind` (0 plain, 1 counted, 2 residue, 3 counted residue)
// at width W.
template <int W, int Kind>
void BuildTable() {
    constexpr int kStride = EntryWords(Kind, W);
    const uint32_t k = SearchPower;
    const int32_t length = SearchTableLength;
    const SieveModuliRecord& sieve = SieveModuli;
    uint32_t* position = PowerTable.start;
    for (int32_t v = 0; v < length; ++v) {
        if (position == nullptr || PowerTable.end - position < kStride) {
            ComputeError = 61;
            return;
        }
        uint32_t* power = position;
        mw::SetSmall<W>(power, static_cast<uint32_t>(v));
        for (uint32_t i = 1; i < k; ++i) {
            if (mw::MultiplySmall<W>(power, static_cast<uint32_t>(v))) {
                ComputeError = 62;
                return;
            }
        }
        if constexpr (Kind == 1 || Kind == 3) position[W] = 0;
        if constexpr (Kind == 2 || Kind == 3) {
            uint32_t residues = 0;
            for (int j = 0; j < kSieveSlots; ++j) {
                if (sieve.prime[j] == 1) continue;
                uint32_t r = mw::ModSmall<W>(power, sieve.prime[j]);
                if (Kind == 2 ? r >= 2 : r >= sieve.prime[j] || r > 0xFF) {
                    ComputeError = 68;
                    return;
                }
                residues |= r << (8 * j);
            }
            position[Kind == 2 ? W : W + 1] = residues;
        }
        if constexpr (Kind == 3) {
            uint32_t r = mw::ModSmall<W>(power, sieve.primePower[0]);
            if (r >= sieve.primePower[0] && sieve.primePower[0] != 1) {
                ComputeError = 921;
                return;
            }
            position[W + 2] = r;
        }
        position += kStride;
    }
}

template <int Kind>
constexpr TableBuilder kBuilderGroup[7] = {BuildTable<1, Kind>, BuildTable<2, Kind>,  BuildTable<3, Kind>,
                                           BuildTable<4, Kind>, BuildTable<8, Kind>,  BuildTable<16, Kind>,
                                           BuildTable<32, Kind>};

constexpr std::array<TableBuilder, kKernelSlots> MakeBuilderTable() {
    std::array<TableBuilder, kKernelSlots> table{};
    for (auto& slot : table) slot = UnimplementedKernel;
    for (int band = 0; band < 7; ++band) {
        table[band] = kBuilderGroup<0>[band];
        table[7 + band] = kBuilderGroup<1>[band];
        table[14 + band] = kBuilderGroup<2>[band];
        table[21 + band] = kBuilderGroup<3>[band];
        table[63 + band] = kBuilderGroup<1>[band];
    }
    return table;
}

}  // namespace

const std::array<TableBuilder, kKernelSlots> TableBuilders = MakeBuilderTable();
