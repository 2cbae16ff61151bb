// The terminal front end: shows the PC screen on the user's terminal through
// ncurses and turns what the terminal sends into PC key bytes.
#pragma once

// Whether standard input and output are both a terminal.
bool term_usable();
// False when this terminal cannot show the worksheet (TERM unset or unknown,
// no cursor addressing); nothing has then been written to it.
bool term_start();
// Why term_start failed, in a few words for the user.
const char *term_failure();
// Shows the final screen and gives the terminal back as it was.
void term_end();
