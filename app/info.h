#pragma once

// The built-in help: 9 pages of 24 lines, each line exactly 80 printable ASCII
// characters and a terminating zero, so that every line fills one screen row.
extern const char chain_info[9][24][81];
