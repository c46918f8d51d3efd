// Descriptions of the Velto routines built on the shared engine (velto_engine.cpp): every member of
// a power runs the same code, and differs only in the data below.
#pragma once
#include <cstdint>

struct VeltoMember {
    uint8_t type;
    uint8_t k, m, n;
    uint8_t words;           // width of the type's power table: 3 (96-bit) or 4 (128-bit)
    uint8_t lastLevelLeft;   // terms left at the innermost counting level: 1, or 2 when that level
                             // also picks the last two terms
    uint32_t progressFixed;  // bit t: the counting level with t fixed terms serves control requests
    uint32_t residueTerms;   // bit r: the residue sets for r terms left are applied
    bool pairTable;          // a table of sums, when the item has one, is consulted at two terms left
    uint32_t x1Flags;        // flag bits that x1 must carry (m = 1); other values return at once
    // Version of the type's checkpoints. It grows when the right terms change order: a checkpoint of
    // an earlier version then resumes at its left terms, whose order never changed.
    uint8_t checkpointVersion = 0;
};

// The counting levels run from the level with 2m - 1 fixed terms (the left terms and m - 1 right
// terms) to the one with lastLevelLeft terms left, one fixed term each.
constexpr int VeltoFirstCountingFixed(const VeltoMember& member) { return 2 * member.m - 1; }
constexpr int VeltoLastCountingFixed(const VeltoMember& member) {
    return member.m + member.n - member.lastLevelLeft;
}
constexpr int VeltoMemberLevels(const VeltoMember& member) {
    return VeltoLastCountingFixed(member) - VeltoFirstCountingFixed(member) + 1;
}

// The description of a type, or nullptr for a type out of range.
const VeltoMember* VeltoMemberOf(int type);

// Runs the right-hand search of an engine type on a given left sum (in the width of its power
// table) and left terms, with every right term up to the table's end; false for other types. Tests
// use it to check that every representation of a sum is found.
bool VeltoMemberRightTermsForTesting(int type, const uint32_t* leftSum, const int32_t* leftTerms);
