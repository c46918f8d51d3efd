// powerhunt-cli: the headless program.
#include <exception>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/console/startup.h"

int main(int argc, char** argv) {
    try {
        return ConsoleMain(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "powerhunt-cli: %s\n", e.what());
        return 1;
    }
}
