// Building and releasing the Quarn tables: residue tables, filter sets and the fifth-root table.
#include "search/quarn/quarn_tables.h"

#include <cstdlib>
#include <cstring>

int32_t* QuarnResidues[kQuarnPrimeCount] = {};
int32_t* QuarnResidues3125 = nullptr;
int32_t* QuarnFifthRoot = nullptr;
int32_t QuarnN = 0;
int32_t QuarnTablesType = -1;
uint8_t QuarnPartialFlags[kPartialPrimeCount][kPartialPeriods * 101];
uint8_t QuarnFifthFlags[kQuarnPrimeCount][kFifthPeriods * 401];
void* (*QuarnTableAlloc)(size_t bytes) = std::malloc;
int QuarnFinalPrimeLimit = 0;

namespace {

int32_t testTableSize = 0;

// Rejected partial sums n^5 ± i^5 ± j^5: for 11, 31, 61 and for 41 in types 21 … 38 the residues that
// are no sum of two fifth-power residues; for 71 and 101 the non-zero fifth-power residues; for 41 in
// types 0 … 20 both kinds together.
constexpr int32_t kReject11[] = {3, 8};
constexpr int32_t kReject31[] = {3, 8, 9, 13, 14, 15, 16, 17, 18, 22, 23, 28};
constexpr int32_t kReject41Wide[] = {7, 16, 19, 20, 21, 22, 25, 34};
constexpr int32_t kReject41Narrow[] = {1, 3, 7, 9, 14, 16, 19, 20, 21, 22, 25, 27, 32, 34, 38, 40};
constexpr int32_t kReject61[] = {4, 5, 6, 9, 17, 23, 38, 44, 52, 55, 56, 57};
constexpr int32_t kReject71[] = {1, 20, 23, 26, 30, 32, 34, 37, 39, 41, 45, 48, 51, 70};
constexpr int32_t kReject101[] = {1,  6,  10, 14, 17, 32, 36, 39, 41, 44,
                                  57, 60, 62, 65, 69, 84, 87, 91, 95, 100};

template <size_t C>
RejectedResidues Rejected(int32_t prime, const int32_t (&list)[C]) {
    return {prime, list, static_cast<int>(C)};
}

int32_t FifthPowerMod(int64_t x, int64_t m) {
    return static_cast<int32_t>(x * ((x * x % m) * (x * x % m) % m) % m);
}

bool UsesRoot(uint32_t type) { return type <= 11 || (type >= 21 && type <= 38); }
bool UsesWidePrimes(uint32_t type) { return type >= 31 && type <= 38; }

// x^5 mod m for x < size: the first period computed, every later entry a copy of the one m before.
void FillResidues(int32_t* table, int32_t size, int32_t m) {
    int32_t first = size < m ? size : m;
    for (int32_t x = 0; x < first; ++x) table[x] = FifthPowerMod(x, m);
    for (int32_t x = m; x < size; ++x) table[x] = table[x - m];
}

int32_t* AllocTable(int32_t entries) {
    return static_cast<int32_t*>(QuarnTableAlloc(static_cast<size_t>(entries) * sizeof(int32_t)));
}

}  // namespace

int32_t QuarnTableSize(uint32_t type) { return type >= 21 && type <= 30 ? 200000 : 100000; }

RejectedResidues QuarnRejectedResidues(int partialSlot, uint32_t type) {
    switch (partialSlot) {
        case 0:
            return Rejected(101, kReject101);
        case 1:
            return Rejected(71, kReject71);
        case 2:
            return Rejected(61, kReject61);
        case 3:
            return type >= 21 ? Rejected(41, kReject41Wide) : Rejected(41, kReject41Narrow);
        case 4:
            return Rejected(31, kReject31);
        default:
            return Rejected(11, kReject11);
    }
}

void SetQuarnTestLimits(int32_t tableSize, int finalPrimeCount) {
    testTableSize = tableSize;
    QuarnFinalPrimeLimit = finalPrimeCount;
}

bool BuildQuarnTables(uint32_t type) {
    ReleaseQuarnTables();
    if (type >= kQuarnTypeCount) return true;  // no kernel, nothing to build
    int32_t size = QuarnTableSize(type);
    if (testTableSize > 0 && testTableSize < size) size = testTableSize;

    for (int slot = UsesWidePrimes(type) ? 0 : kSlotP16; slot < kQuarnPrimeCount; ++slot) {
        if (!(QuarnResidues[slot] = AllocTable(size))) return ReleaseQuarnTables(), false;
        FillResidues(QuarnResidues[slot], size, kQuarnPrimes[slot]);
    }
    if (UsesRoot(type)) {
        if (!(QuarnResidues3125 = AllocTable(size))) return ReleaseQuarnTables(), false;
        FillResidues(QuarnResidues3125, size, 3125);
        if (!(QuarnFifthRoot = AllocTable(3 * 3125))) return ReleaseQuarnTables(), false;
        for (int32_t s = 0; s < 3125; ++s) QuarnFifthRoot[s] = kNoFifthRoot;
        for (int32_t r = 0; r < 3125; ++r) {
            int32_t s = FifthPowerMod(r, 3125);
            if (r < QuarnFifthRoot[s]) QuarnFifthRoot[s] = r;
        }
        std::memcpy(QuarnFifthRoot + 3125, QuarnFifthRoot, 3125 * sizeof(int32_t));
        std::memcpy(QuarnFifthRoot + 6250, QuarnFifthRoot, 3125 * sizeof(int32_t));
    }

    for (int q = 0; q < kPartialPrimeCount; ++q) {
        RejectedResidues rejected = QuarnRejectedResidues(q, type);
        uint8_t* flags = QuarnPartialFlags[q];
        std::memset(flags, 0, sizeof QuarnPartialFlags[q]);
        for (int c = 0; c < rejected.count; ++c)
            for (int period = 0; period < kPartialPeriods; ++period)
                flags[period * rejected.prime + rejected.residues[c]] = 1;
    }
    for (int slot = 0; slot < kQuarnPrimeCount; ++slot) {
        int32_t p = kQuarnPrimes[slot];
        uint8_t* flags = QuarnFifthFlags[slot];
        std::memset(flags, 0, sizeof QuarnFifthFlags[slot]);
        for (int32_t x = 0; x < p; ++x) {
            int32_t s = FifthPowerMod(x, p);
            for (int period = 0; period < kFifthPeriods; ++period) flags[period * p + s] = 1;
        }
    }
    QuarnN = size;
    QuarnTablesType = static_cast<int32_t>(type);
    return true;
}

void ReleaseQuarnTables() {
    for (int32_t*& table : QuarnResidues) {
        std::free(table);
        table = nullptr;
    }
    std::free(QuarnResidues3125);
    QuarnResidues3125 = nullptr;
    std::free(QuarnFifthRoot);
    QuarnFifthRoot = nullptr;
    QuarnN = 0;
    QuarnTablesType = -1;
}
