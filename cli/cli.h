// The command line: what the program is asked to do, and everything it can
// do without a terminal.
#pragma once

#include "chain/chain.h"

// What command_line gives back when the worksheet is to run in the terminal.
constexpr int run_worksheet = -1;

// Parses argv and does what it asks. Returns the exit status (0, 1 or 2),
// or run_worksheet with has_chain set when chain holds a chain to open.
int command_line(int argc, char **argv, chain &c, bool &has_chain);
