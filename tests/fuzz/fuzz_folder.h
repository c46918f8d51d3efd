// A private working folder for a fuzz target, made current once; each input starts with fresh caches.
#pragma once
#include <string>

// Makes (once) and enters the folder, and forgets every cached file of the previous input.
void EnterFreshFuzzFolder();
// Writes a file of the folder.
void WriteFuzzFile(const char* name, const void* data, size_t size);
// Reads a file of the folder ("" when missing).
std::string ReadFuzzFile(const char* name);

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)
