// The terminal front end: shows the PC screen on the user's terminal through
// ncurses and turns what the terminal sends into PC key bytes.
#pragma once

// Whether standard input and output are both a terminal.
bool term_usable();
// False when ncurses cannot drive this terminal.
bool term_start();
// Shows the final screen and gives the terminal back as it was.
void term_end();
