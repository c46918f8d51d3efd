// A stand-in for libFuzzer where the compiler has none (g++): runs every corpus file once, then random
// mutations of them for a fixed time, with a seed that is printed so that a failure can be replayed.
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Protocol and record tokens that random bytes would rarely spell.
const char* const kTokens[] = {"ID=",       "ID=0",     "ID=1",    "ID=2",   "PASS=",   "PASS=1234abcd",
                               "INFO=",     "USER=",    "MAIL=",   "TEAM=",  "END",     "GETWORK=",
                               "GETWORK=0", "CONFIRM=", "RESULT=", "VELTO=", "Velto2 ", " done in ",
                               " S3:",      ",",        "\n",      "\r",     "0",       "9"};

void AddFile(const std::string& path, std::vector<std::string>* corpus) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    corpus->push_back(content.str());
}

void AddPath(const std::string& path, std::vector<std::string>* corpus) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) return AddFile(path, corpus);
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) AddFile(name, corpus);
}

std::string Mutate(const std::vector<std::string>& corpus, std::mt19937_64& random) {
    std::string input = corpus.empty() ? std::string() : corpus[random() % corpus.size()];
    int steps = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < steps; ++i) {
        size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 7) {
            case 0:
                if (at < input.size()) input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8)));
                break;
            case 1:
                if (at < input.size()) input[at] = static_cast<char>(random());
                break;
            case 2:
                input.insert(at, 1, static_cast<char>(random()));
                break;
            case 3:
                if (at < input.size())
                    input.erase(at, 1 + random() % std::min<size_t>(64, input.size() - at));
                break;
            case 4:
                input.insert(at, kTokens[random() % (sizeof kTokens / sizeof kTokens[0])]);
                break;
            case 5:
                if (at < input.size()) input.insert(at, input.substr(at, 1 + random() % 32));
                break;
            default:
                if (!corpus.empty()) {
                    const std::string& other = corpus[random() % corpus.size()];
                    size_t from = other.empty() ? 0 : random() % other.size();
                    input.insert(at, other.substr(from, random() % 256));
                }
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            AddPath(arg, &corpus);
    }
    std::printf("seed %llu, %zu corpus inputs, %.1f seconds\n", static_cast<unsigned long long>(seed),
                corpus.size(), seconds);
    std::fflush(stdout);
    for (const std::string& input : corpus)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    std::mt19937_64 random(seed);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::string input = Mutate(corpus, random);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        ++runs;
    }
    std::printf("%ld mutated inputs, no failure\n", runs);
    return 0;
}
