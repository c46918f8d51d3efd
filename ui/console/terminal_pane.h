// The output pane on a terminal: each completed line goes to standard output; a line printed in
// overwrite mode replaces the previous one in place on a terminal, and is an ordinary line otherwise.
#pragma once

void InstallTerminalPane();
void RemoveTerminalPane();
