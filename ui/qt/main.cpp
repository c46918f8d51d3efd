// The desktop program's entry point. --version and --help are answered here, before Qt looks for a
// display, so that they also work over ssh and in scripts.
#include <cstdio>
#include <cstring>

#include "powerhunt_version.h"
#include "ui/qt/startup.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("powerhunt %s\n", kPowerhuntVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: powerhunt [-W DIR]\n"
                    "The desktop program: continues the queued work in DIR (default: the program's folder,\n"
                    "or ~/.local/share/powerhunt for a program installed under /usr) with a window and a\n"
                    "tray icon.\n"
                    "Qt's own options (-platform, -display ...) are accepted as well.\n"
                    "powerhunt-cli is the same program without a window; see powerhunt(1).\n");
        return 0;
    }
    return GuiMain(argc, argv);
}
