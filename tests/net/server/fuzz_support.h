// A private working folder for the server's fuzz targets, entered once; each input starts with fresh
// cached text files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

// Makes (once) and enters the folder, forgets cached files, and writes POWERHUNT.INI.
void EnterFuzzFolder(const std::string& settings);
void WriteFuzzFile(const char* name, const std::string& content);
std::string ReadFuzzFile(const char* name);

#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
