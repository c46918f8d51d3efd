// Where the program and its per-user files live.
#pragma once
#include <string>

// Full path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string ProgramPath();

// Folder of the running executable, without a trailing slash.
std::string ProgramFolder();

// $XDG_CONFIG_HOME/powerhunt (default ~/.config/powerhunt): the per-user key file lives here.
std::string UserConfigFolder();

// $XDG_CONFIG_HOME (default ~/.config).
std::string XdgConfigHome();

// $XDG_RUNTIME_DIR, else the temporary folder: lock files and control sockets of running copies.
std::string RuntimeFolder();

// The current working folder as a full path.
std::string CurrentFolder();
