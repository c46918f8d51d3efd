// The sieved kernels can meet one solution in several orders of its right terms: where a sieve level
// has no term prime to its prime left to take, any term may stand there, and the first m right
// levels of the several-left kind may hold different choices of the terms divisible by the first
// prime. The search meets these orders from the largest down; a solution is reported only in the
// first of them, so that each is reported once.
#pragma once
#include <cstdint>

// `terms` are the right terms y1 … yt multiplied back to their real values, in the order the kernel
// holds them; `primes` the `count` sieve primes in use.

// One left term: the sieve levels are levels 1 … count.
bool IsFirstOneLeftOrder(const uint32_t* terms, int t, const uint32_t* primes, int count);

// Several left terms: the first m levels, then one sieve level per further prime. `length` is the
// table length, which bounds every term as the kernel holds it (divided by the primes taken out).
bool IsFirstSeveralLeftOrder(const uint32_t* terms, int t, int m, const uint32_t* primes, int count,
                             uint32_t length);
