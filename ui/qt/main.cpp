// The desktop program's entry point.
#include "ui/qt/startup.h"

int main(int argc, char** argv) { return GuiMain(argc, argv); }
