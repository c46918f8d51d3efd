// The output pane on a terminal: each completed line goes to standard output; a line printed in
// overwrite mode replaces the previous one in place on a terminal, and is an ordinary line otherwise.
// Lines for a file or a pipe are held briefly (see terminal_pane.cpp).
#pragma once

void InstallTerminalPane();
// Writes out the lines held for a file or a pipe (the main loop, every fifth of a second).
void FlushTerminalPane();
void RemoveTerminalPane();

// Rows a line of `characters` takes on a terminal `columns` wide (0: unknown, one row); a line that
// fills the last column exactly takes no extra row.
int TerminalRowsTaken(int characters, int columns);
