// powerhunt-cli: the headless program.
#include <exception>
#include <cstdio>
#include <string>
#include <vector>

#include "powerhunt_version.h"
#include "ui/console/startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
        std::printf("powerhunt-cli %s\n", kPowerhuntVersion);
        return 0;
    }
    try {
        return ConsoleMain(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "powerhunt-cli: %s\n", e.what());
        return 1;
    }
}
