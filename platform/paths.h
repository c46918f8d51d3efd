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

// $XDG_RUNTIME_DIR, else /run/user/<uid> when it exists, else the temporary folder.
std::string RuntimeFolder();

// "<RuntimeFolder>/powerhunt-<uid>", created when missing: the control sockets of running copies.
// Under a shared temporary folder another user could have made it first, so it is checked with
// lstat (a folder, not a link; owned by this user; mode 0700) and refused otherwise: false, with
// `error` saying which folder and why.
bool PrivateRuntimeFolder(std::string* folder, std::string* error);

// The current working folder as a full path.
std::string CurrentFolder();
