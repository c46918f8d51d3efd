// The modular sieve set-up shared by the general search and the AVL search: up to four primes p, each
// with a modulus M, such that every k-th power is 0 or 1 modulo M.
#pragma once
#include <cstdint>

#include "core/work_queue.h"

constexpr int kSieveSlots = 4;

// Slot j is in use for j < count. A slot not in use holds 1 in every array.
struct SieveModuliRecord {
    int32_t count = 0;
    uint32_t prime[kSieveSlots] = {1, 1, 1, 1};
    uint32_t modulus[kSieveSlots] = {1, 1, 1, 1};
    uint32_t primePower[kSieveSlots] = {1, 1, 1, 1};  // p^e for the largest divisor e of k with p^e < 2^32
    uint32_t powerSteps[kSieveSlots] = {1, 1, 1, 1};  // k / e: p^k = primePower^powerSteps
    uint32_t vacantMask = 0xFFFFFFFF;                 // byte j is 0xFF when slot j is not in use
};

// Written by SieveSetup on the compute thread and read by the kernels and builders of the running
// search; nothing else touches it, so it is not locked.
extern SieveModuliRecord SieveModuli;

// Fills SieveModuli for the item's power, leftTerms and rightTerms.
void SieveSetup(const WorkItem& item);
