// Where the program and its per-user files live.
#pragma once
#include <string>

// Full path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string ProgramPath();

// Folder of the running executable, without a trailing slash.
std::string ProgramFolder();

// The work folder when none is given with -W: the program's folder, as always, when its user may write
// there; for a program installed under /usr, or in a folder its user cannot write,
// $XDG_DATA_HOME/powerhunt (default ~/.local/share/powerhunt), created when missing: settings and
// results do not belong among the system's programs, and could not be written there.
std::string DefaultWorkFolder();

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
