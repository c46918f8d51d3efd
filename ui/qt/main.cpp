// The desktop program's entry point. --version and --help are answered here, before Qt looks for a
// display, so that they also work over ssh and in scripts.
#include <cstdio>
#include <cstdlib>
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
    // Without any display Qt aborts with a core dump; say what to do instead.
    bool platformGiven = std::getenv("QT_QPA_PLATFORM") && *std::getenv("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) platformGiven = true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!platformGiven && !(x11 && *x11) && !(wayland && *wayland)) {
        std::fprintf(stderr, "powerhunt: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                             "Run powerhunt-cli for the same work without a window.\n");
        return 1;
    }
    return GuiMain(argc, argv);
}
