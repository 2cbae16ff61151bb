// The built-in help: its pages of text, and the drawing of a page for the pager.
#pragma once

// Pages of lines, each line exactly a screen row of printable ASCII
// characters and a terminating zero, so that every line fills one row; the
// last row of the screen is the pager's footer.
constexpr int info_pages = 9, info_lines = 24, info_width = 80;
extern const char chain_info[info_pages][info_lines][info_width + 1];

// Draws page pg of the help text with its footer: the pager's page routine.
void page(const char *msg, int pg, int n);
